/*
 * Keeps a running text log of the frames sent to the robot and the reports received. Both entry
 * points format a line and hand it to add, which queues it and starts a one-shot timer; redraw
 * then moves queued lines into the view in slices. The lines not yet shown are the tail of the
 * queue, a rule that add, redraw and clear keep together. Pausing holds back only the drawing,
 * while the queue goes on filling and shedding its oldest lines. Saving writes the view's text,
 * not the queue.
 */
#include "console/TrafficMonitor.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextStream>
#include <QVBoxLayout>

#include "link/Traffic.h"

namespace fretlox {
namespace {

QString bytesText(const CommandFrame& f) {
    // The first number is padded to three places and each later one to four, so 31 and 6 give " 31
    // 6" and the columns line up.
    QString out;
    for (size_t i = 0; i < f.size(); ++i) out += QString("%1").arg(f[i], i ? 4 : 3);
    return out;
}

}  // namespace

TrafficMonitor::TrafficMonitor(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("TrafficMonitor");
    setWindowTitle("Fretlox traffic");
    resize(760, 420);
    clock_.start();

    view = new QPlainTextEdit(this);
    view->setObjectName("TrafficView");
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setMaximumBlockCount(kMaxLines);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setUndoRedoEnabled(false);

    pauseButton = new QPushButton("&Pause", this);
    pauseButton->setCheckable(true);
    clearButton = new QPushButton("&Clear", this);
    saveButton = new QPushButton("&Save...", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pauseButton);
    buttons->addWidget(clearButton);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view);
    layout->addLayout(buttons);

    // setPaused sets the button's checked state itself; that emits toggled again only on a change,
    // so the two calling each other soon ends.
    connect(pauseButton, &QPushButton::toggled, this, &TrafficMonitor::setPaused);
    connect(clearButton, &QPushButton::clicked, this, &TrafficMonitor::clear);
    connect(saveButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, "Save the traffic", "fretlox-traffic.txt",
                                                          "Text files (*.txt);;All files (*)");
        QString whyNot;
        if (!path.isEmpty() && !saveTo(path, &whyNot))
            QMessageBox::warning(this, "Traffic not saved", QString("Could not write %1: %2").arg(path, whyNot));
    });

    redraw_.setSingleShot(true);
    redraw_.setInterval(kRedrawIntervalMs);
    connect(&redraw_, &QTimer::timeout, this, &TrafficMonitor::redraw);
}

void TrafficMonitor::frameSent(const CommandFrame& frame, const FrameContext& context) {
    add(Kind::Frame, QString("%1 ms  out %2   %3")
                         .arg(clock_.nsecsElapsed() / 1e6, 10, 'f', 1)
                         .arg(bytesText(frame), QString::fromStdString(DescribeFrame(frame, context))));
}

void TrafficMonitor::reportReceived(uint8_t code, ReportRoute route) {
    const bool dropped = route == ReportRoute::DroppedUnknown || route == ReportRoute::DroppedNotArmed ||
                         route == ReportRoute::DroppedNotInitialised || route == ReportRoute::DroppedInitialised;
    // The code's 3 places and 28 spaces make 31 columns, the width bytesText gives eight bytes (3
    // + 7 x 4).
    add(dropped ? Kind::Dropped : Kind::Report,
        QString("%1 ms  in  %2%3   %4")
            .arg(clock_.nsecsElapsed() / 1e6, 10, 'f', 1)
            .arg(code, 3)
            .arg(QString(28, ' '), QString::fromStdString(DescribeReport(code, route))),
        route == ReportRoute::Tick ? code : 0);
}

void TrafficMonitor::add(Kind kind, QString text, int tickMotor) {
    // A moving motor ticks once a step; a run not yet drawn becomes one line.
    if (tickMotor != 0 && unshown_ > 0 && lines_.back().tickMotor == tickMotor) {
        // With anything unshown, the last line is unshown too, so it can still be rewritten. It
        // takes the newest tick's time. Once it is drawn, the next tick starts a new line.
        Line& last = lines_.back();
        ++last.repeat;
        last.text = text + QString(" (%1 ticks)").arg(last.repeat);
        return;
    }
    lines_.push_back({kind, std::move(text), tickMotor});
    ++unshown_;
    if (lines_.size() > static_cast<size_t>(kMaxLines)) lines_.pop_front();
    // Lines can be shed before they are drawn, as in a long pause. Without this cap the
    // subtraction in redraw would wrap below zero.
    unshown_ = std::min(unshown_, lines_.size());
    // A timer already running is not restarted, or a steady flow of lines would keep putting the
    // redraw off.
    if (!paused_ && !redraw_.isActive()) redraw_.start();
}

void TrafficMonitor::redraw() {
    if (paused_ || unshown_ == 0) return;
    if (unshown_ >= static_cast<size_t>(kMaxLines)) view->clear();  // everything shown has scrolled out
    // A flood is drawn a slice per redraw, so no redraw holds up the event thread.
    const size_t from = lines_.size() - unshown_;
    const size_t count = std::min(unshown_, static_cast<size_t>(kLinesPerRedraw));
    appendToView(lines_, from, from + count);
    unshown_ -= count;
    // The rest waits for another interval, which lets other events run between slices.
    if (unshown_ > 0) redraw_.start();
}

void TrafficMonitor::appendToView(const std::deque<Line>& lines, size_t from, size_t to) {
    // Indexed by the value of Kind, so the order here must follow that enum.
    static const QColor colours[] = {QColor(20, 60, 170), QColor(0, 120, 40), QColor(130, 130, 130)};
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // One insertion per run of lines of one kind keeps a flood cheap to draw.
    for (size_t i = from; i < to;) {
        const Kind kind = lines[i].kind;
        QString run;
        for (; i < to && lines[i].kind == kind; ++i) {
            // The line break goes in front of a line, not after it, so the view never ends in an
            // empty line. Only the very first line of an empty view goes without one.
            if (!run.isEmpty() || !view->document()->isEmpty()) run += '\n';
            run += lines[i].text;
        }
        QTextCharFormat format;
        format.setForeground(colours[static_cast<int>(kind)]);
        cursor.insertText(run, format);
    }
    cursor.endEditBlock();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

QStringList TrafficMonitor::shownLines() const {
    // An empty document still holds one empty block, which must not count as a line; an empty
    // block among others does.
    QStringList out;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        if (!(b == view->document()->begin() && b.text().isEmpty() && !b.next().isValid())) out << b.text();
    return out;
}

bool TrafficMonitor::saveTo(const QString& path, QString* whyNot) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        if (whyNot) *whyNot = file.errorString();
        return false;
    }
    QTextStream out(&file);
    for (const QString& line : shownLines()) out << line << '\n';
    // The stream buffers its text, so a failed write, such as on a full disk, may show in the
    // file's error only after the flush.
    out.flush();
    if (file.error() != QFileDevice::NoError) {
        if (whyNot) *whyNot = file.errorString();
        return false;
    }
    return true;
}

void TrafficMonitor::setPaused(bool paused) {
    paused_ = paused;
    pauseButton->setChecked(paused);
    pauseButton->setText(paused ? "&Resume" : "&Pause");
    // Draws at once what gathered during the pause; redraw starts the timer itself if more than
    // one slice is waiting.
    if (!paused) redraw();
}

void TrafficMonitor::clear() {
    lines_.clear();
    // Must go to zero along with the queue: a redraw timer still running then finds nothing to
    // draw and returns.
    unshown_ = 0;
    view->clear();
}

}  // namespace fretlox
