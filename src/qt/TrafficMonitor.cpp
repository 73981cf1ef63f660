#include "qt/TrafficMonitor.h"

#include "qt/Access.h"

#include <QAbstractListModel>
#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextStream>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/wire/ReportRoute.h"
#include "qt/TrafficLineDelegate.h"
#include "qt/TypedFrame.h"
#include "core/wire/Traffic.h"

namespace fretlox {

// The drawn lines as a list model: the view paints only the rows on screen,
// so a redraw costs the same whether a hundred or ten thousand lines are held.
class TrafficMonitor::Lines : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A list has no children, so a valid parent must answer 0.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Line& line = lines_[static_cast<size_t>(index.row())];
        if (role == Qt::DisplayRole) return textOf(line);
        if (role == Qt::ForegroundRole) {
            // Indexed by Kind, so the order must follow the enum: Frame, Report, Dropped, NotSent,
            // Waiting. A new Kind needs its colour in the same position, or the lookup runs past
            // the end.
            static const QColor colours[] = {QColor(20, 60, 170), QColor(0, 120, 40), QColor(130, 130, 130),
                                             QColor(170, 0, 0), QColor(160, 100, 0)};
            return colours[static_cast<int>(line.kind)];
        }
        return {};
    }

    // A wait's line counts its seconds in place.
    bool replaceLastWait(const Line& line) {
        // False tells the caller that the newest drawn line is no wait and that a new line is
        // needed.
        if (lines_.empty() || lines_.back().kind != Kind::Waiting) return false;
        lines_.back() = line;
        const QModelIndex last = index(rowCount() - 1, 0);
        emit dataChanged(last, last);
        return true;
    }

    // Appends the waiting lines and lets the oldest go beyond kMaxLines.
    void take(std::deque<Line>& waiting) {
        // An empty batch would announce a row range that ends before it begins.
        if (waiting.empty()) return;
        // With 9,990 lines held and 50 waiting, keep is 9,950, so the oldest 40 go and the model
        // ends at 10,000. The subtraction is unsigned and would wrap if more than kMaxLines were
        // waiting.
        const size_t keep = static_cast<size_t>(kMaxLines) - waiting.size();  // waiting never exceeds kMaxLines
        if (lines_.size() > keep) {
            const int drop = static_cast<int>(lines_.size() - keep);
            beginRemoveRows({}, 0, drop - 1);
            lines_.erase(lines_.begin(), lines_.begin() + drop);
            endRemoveRows();
        }
        // Counted after the trim, since the removal has shifted the row numbers.
        const int first = rowCount();
        beginInsertRows({}, first, first + static_cast<int>(waiting.size()) - 1);
        std::move(waiting.begin(), waiting.end(), std::back_inserter(lines_));
        endInsertRows();
        waiting.clear();
    }

    void clear() {
        beginResetModel();
        lines_.clear();
        endResetModel();
    }

private:
    std::deque<Line> lines_;
};

namespace {

QString formatBytes(const CommandFrame& f) {
    QString out;
    // The first number takes 3 characters and the others 4, each with its leading space: 3 + 7 * 4
    // = 31 for eight bytes, which is kBytesChars.
    for (size_t i = 0; i < f.size(); ++i) out += QString("%1").arg(f[i], i ? 4 : 3);
    return out;
}

// The columns: time, way (out, in, not sent), bytes, description.
constexpr int kTimeChars = 10;
constexpr int kWayChars = 8;
constexpr int kBytesChars = 31;  // eight numbers of up to three digits, spaced

// 1,234,567,890 ns comes out as "1234.6 ms", the number right-aligned in its ten characters and
// the way padded on its right to eight, so the columns line up in a fixed face.
QString linePrefix(qint64 atNs, const char* way) {
    return QString("%1 ms  %2 ").arg(atNs / 1e6, kTimeChars, 'f', 1).arg(QString(way), -kWayChars);
}

// The longest description the program can give: every origin with each
// motor's largest move, and every report code on every route.
int longestDescription() {
    size_t longest = 0;
    const Origin origins[] = {Origin::StartUp,        Origin::EnableMotors, Origin::ResetPulse, Origin::HomingButton,
                              Origin::HomingStage1,   Origin::Report,       Origin::FretboardClick,
                              Origin::ManualMove,     Origin::ManualPick,   Origin::SongStep,
                              Origin::MotorOn,        Origin::MotorOff,     Origin::ByHand,
                              Origin::LineError,
                              Origin::Other};
    const ReportRoute routes[] = {ReportRoute::HomingStage, ReportRoute::PickerHome, ReportRoute::MoveDone};
    for (Origin origin : origins)
        for (ReportRoute route : routes)
            for (uint8_t lead : {0, 1, 7, 27, 29, 31, 63})
                for (uint8_t select : {1, 2, 3, 5, 9, 16, 17})
                    for (uint8_t direction : {1, 30}) {
                        const CommandFrame f{lead, 255, select, 255, 255, direction, 1, 0};
                        longest = std::max(longest, DescribeFrame(f, {origin, 4, route}).size());
                    }
    for (int code = 0; code < 256; ++code)
        for (int route = 0; route <= static_cast<int>(kLastRoute); ++route)
            longest = std::max(longest, DescribeReport(static_cast<uint8_t>(code), ReportRoute(route)).size());
    return static_cast<int>(longest) + QString(" (65024 ticks)").size();
}

}  // namespace

TrafficMonitor::TrafficMonitor(WakeClock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window),
      clock_(clock),
      start_(clock.now()),
      redraw_(clock.alarm(WakeClock::Precision::Plain, [this] { redraw(); })),
      logAlarm_(clock.alarm(WakeClock::Precision::Plain, [this] { logHeldLine(); })) {
    setObjectName("TrafficMonitor");
    setWindowTitle("Fretlox traffic");
    SetAccessibleRole(*this, QAccessible::Window);

    shown_ = new Lines(this);
    view = new QListView(this);
    view->setObjectName("TrafficView");
    view->setModel(shown_);
    view->setUniformItemSizes(true);
    view->setItemDelegate(new TrafficLineDelegate(view));
    view->setAccessibleName("Traffic");
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* copy = new QAction("&Copy", view);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(copy);
    connect(copy, &QAction::triggered, this, &TrafficMonitor::copySelection);

    pauseButton = new QPushButton("&Pause", this);
    pauseButton->setCheckable(true);
    clearButton = new QPushButton("&Clear", this);
    saveButton = new QPushButton("&Save...", this);
    // The send line shares the buttons' row: on a small screen the monitor
    // gets a short strip below the console, and every row it has is a row of
    // traffic less. Nor does it make the window's smallest width larger: a
    // narrow strip beside the console is the other place it may have, and
    // there the send line gives up its room first. What is said of a typed
    // frame stands beside it in a wide window, and under it in a narrow one
    // (which is a tall one), where the field needs the row.
    sendEntry = new QLineEdit(this);
    sendEntry->setObjectName("SendEntry");
    sendEntry->setAccessibleName("Frame to send by hand");
    sendEntry->setMinimumWidth(1);
    sendButton = new QPushButton("Sen&d", this);
    sendButton->setObjectName("SendButton");
    sendButton->setMinimumWidth(1);
    sendProblem = new QLabel(this);
    sendProblem->setObjectName("SendProblem");
    sendProblem->setWordWrap(true);
    sendProblem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette red = sendProblem->palette();
    red.setColor(QPalette::WindowText, QColor(170, 0, 0));
    sendProblem->setPalette(red);
    buttonRow_ = new QHBoxLayout;
    buttonRow_->addWidget(pauseButton);
    buttonRow_->addWidget(clearButton);
    buttonRow_->addWidget(sendEntry, 1);
    buttonRow_->addWidget(sendButton);
    buttonRow_->addWidget(sendProblem, 2);
    buttonRow_->addWidget(saveButton);
    problemRow_ = new QHBoxLayout;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view);
    layout->addLayout(buttonRow_);
    layout->addLayout(problemRow_);

    // Following is the operator's choice, made by scrolling: a window made
    // shorter leaves the newest line below the view without anyone having
    // scrolled back, so a change of the range alone keeps the view following.
    QScrollBar* bar = view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { following_ = value == bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (following_) bar->setValue(maximum);
    });

    connect(pauseButton, &QPushButton::toggled, this, &TrafficMonitor::setPaused);
    connect(clearButton, &QPushButton::clicked, this, &TrafficMonitor::clear);
    connect(saveButton, &QPushButton::clicked, this, &TrafficMonitor::saveWithDialog);
    connect(sendButton, &QPushButton::clicked, this, &TrafficMonitor::sendTyped);
    connect(sendEntry, &QLineEdit::returnPressed, this, &TrafficMonitor::sendTyped);
    connect(sendEntry, &QLineEdit::textEdited, this, [this] { sayAboutSending({}); });
    offerSending();
    // Esc closes this window only; in the console it stays Exit. Recording goes on.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    resize(760, 420);
}

TrafficMonitor::~TrafficMonitor() { logHeldLine(); }

int64_t TrafficMonitor::elapsedNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.now() - start_).count();
}

// The selected lines in the order shown, whichever order they were picked in.
void TrafficMonitor::copySelection() {
    QModelIndexList rows = view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    QStringList text;
    for (const QModelIndex& row : rows) text << row.data().toString();
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text.join('\n') + '\n');
}

void TrafficMonitor::saveWithDialog() {
    const QString path = QFileDialog::getSaveFileName(this, "Save the traffic", "fretlox-traffic.txt",
                                                      "Text files (*.txt);;All files (*)");
    QString whyNot;
    // An empty path means the dialog was cancelled, which is no failure to report.
    if (!path.isEmpty() && !saveTo(path, &whyNot))
        QMessageBox::warning(this, "Traffic not saved", QString("Could not write %1: %2").arg(path, whyNot));
}

void TrafficMonitor::setHandSender(SendByHand send) {
    sendByHand_ = std::move(send);
    offerSending();
}

void TrafficMonitor::setMode(Mode mode) {
    if (motorTesting_ == (mode == Mode::MotorTesting)) return;
    motorTesting_ = mode == Mode::MotorTesting;
    offerSending();
}

// Elsewhere the core would refuse it: the field says so before anyone types.
void TrafficMonitor::offerSending() {
    const bool may = sendByHand_ && motorTesting_;
    sendEntry->setEnabled(may);
    sendButton->setEnabled(may);
    sendEntry->setPlaceholderText(may ? "8 numbers, e.g. 31 6 5 2 46 4 1 0" : "Motor Testing Mode only");
    const QString tip = may ? "A frame to send as it stands: 8 whole numbers from 0 to 255, spaces or commas "
                              "between them; Enter sends it"
                            : "Frames are sent by hand in Motor Testing Mode only";
    sendEntry->setToolTip(tip);
    sendButton->setToolTip(tip);
    if (!may) sayAboutSending({});
}

// Nothing goes out unless the whole line reads as one frame; the core then
// says whether it may go. The frame shows in the list as it is sent.
void TrafficMonitor::sendTyped() {
    if (!sendByHand_ || !motorTesting_) return;
    QString whyNot;
    const std::optional<CommandFrame> frame = ReadTypedFrame(sendEntry->text(), &whyNot);
    if (frame) whyNot = QString::fromStdString(sendByHand_(*frame));
    sayAboutSending(whyNot);
    if (whyNot.isEmpty()) sendEntry->selectAll();  // Enter sends it again, typing replaces it
}

void TrafficMonitor::sayAboutSending(const QString& text) {
    sendProblem->setText(text);
    sendProblem->setToolTip(text);
    sendProblem->setVisible(problemInline_ || !text.isEmpty());  // under the row only while it says something
}

// Beside the field while the row leaves it room for a line of words and
// the field a whole frame; else under the row.
void TrafficMonitor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QMargins margins = layout()->contentsMargins();
    int taken = margins.left() + margins.right() + 5 * buttonRow_->spacing() + kProblemChars * fontMetrics().averageCharWidth() +
                sendEntry->fontMetrics().horizontalAdvance(QStringLiteral("255 255 255 255 255 255 255 0")) + 16;
    for (const QPushButton* button : {pauseButton, clearButton, sendButton, saveButton}) taken += button->sizeHint().width();
    const bool beside = width() >= taken;
    if (beside == problemInline_) return;
    problemInline_ = beside;
    if (beside) {
        problemRow_->removeWidget(sendProblem);
        buttonRow_->insertWidget(buttonRow_->indexOf(sendButton) + 1, sendProblem, 2);
    } else {
        buttonRow_->removeWidget(sendProblem);
        problemRow_->addWidget(sendProblem);
    }
    sayAboutSending(sendProblem->text());
}

int TrafficMonitor::widestLineChars() {
    // The fixed part is 10 + 5 + 8 + 1 + 31 + 3 = 58 characters: 5 for " ms  ", 1 for the space
    // after the way and 3 for the gap before the description. It is worked out once, because
    // longestDescription() tries thousands of combinations.
    static const int chars = kTimeChars + 5 + kWayChars + 1 + kBytesChars + 3 + longestDescription();
    return chars;
}

void TrafficMonitor::frameSent(const CommandFrame& frame, const FrameContext& context) {
    // Asked at the moment of recording, so a line opened later does not change old entries.
    // Without a callback, frames count as sent.
    const bool sent = !lineOpen_ || lineOpen_();
    addLine({sent ? Kind::Frame : Kind::NotSent, elapsedNs(), frame, context});
}

void TrafficMonitor::waitingForRobot(const std::string& text) {
    if (text.empty()) {  // the report came, or the wait was given up
        waitOpen_ = false;
        logHeldLine();
        return;
    }
    Line line{Kind::Waiting, elapsedNs()};
    line.waitingFor = QString::fromStdString(text);
    const QString said = QStringLiteral("Waiting for the robot: ");
    if (line.waitingFor.startsWith(said)) line.waitingFor.remove(0, said.size());
    if (waitOpen_) {
        if (!waiting_.empty() && waiting_.back().kind == Kind::Waiting) {
            waiting_.back() = line;
            logHold(line);
            return;
        }
        if (waiting_.empty() && shown_->replaceLastWait(line)) {
            logHold(line);
            return;
        }
    }
    addLine(line);
    waitOpen_ = true;
}

void TrafficMonitor::reportReceived(uint8_t code, ReportRoute route) {
    Line line{IsDropped(route) ? Kind::Dropped : Kind::Report, elapsedNs()};
    line.code = code;
    line.route = route;
    // 0 marks a line that is not a tick, which addLine() never merges.
    line.tickMotor = route == ReportRoute::Tick ? code : 0;
    addLine(line);
}

QString TrafficMonitor::textOf(const Line& line) {
    if (line.kind == Kind::Frame || line.kind == Kind::NotSent)
        return linePrefix(line.atNs, line.kind == Kind::Frame ? "out" : "not sent") +
               QString("%1   %2").arg(formatBytes(line.frame),
                                      QString::fromStdString(DescribeFrame(line.frame, line.context)));
    // 31 + 3 blanks stand in for the bytes and their gap, so the words start in the description
    // column.
    if (line.kind == Kind::Waiting)
        return linePrefix(line.atNs, "") + QString(kBytesChars + 3, ' ') + "waiting: " + line.waitingFor;
    // The code's 3 characters and 28 blanks fill the same 31-character column as a frame's bytes.
    QString text = linePrefix(line.atNs, "in") +
                   QString("%1%2   %3")
                       .arg(line.code, 3)
                       .arg(QString(kBytesChars - 3, ' '), QString::fromStdString(DescribeReport(line.code, line.route)));
    if (line.repeat > 1) text += QString(" (%1 ticks)").arg(line.repeat);
    return text;
}

void TrafficMonitor::addLine(Line line) {
    if (line.tickMotor != 0)
        logHold(line);
    else
        logLine(line);
    // A moving motor ticks once a step; a run not yet drawn becomes one line.
    if (line.tickMotor != 0 && !waiting_.empty() && waiting_.back().tickMotor == line.tickMotor) {
        Line& last = waiting_.back();
        ++last.repeat;
        last.atNs = line.atNs;
        return;
    }
    waitOpen_ = false;
    waiting_.push_back(std::move(line));
    if (waiting_.size() > static_cast<size_t>(kMaxLines)) waiting_.pop_front();
    if (!paused_ && isVisible() && !redraw_->armed())
        redraw_->wakeAt(clock_.now() + std::chrono::milliseconds(kRedrawIntervalMs));
}

bool TrafficMonitor::logTo(const QString& path, QString* whyNot) {
    logHeldLine();
    // A file kept from run to run says where each run begins; the times
    // on its lines count from there.
    const QString heading = QString("# fretlox %1 traffic, started %2; times are from the start\n")
                                .arg(FRETLOX_VERSION, QDateTime::currentDateTime().toString(Qt::ISODate));
    std::string why;
    if (log_.open(path.toStdString(), &why) && log_.append(heading.toStdString(), &why)) return true;
    log_.close();
    std::fprintf(stderr, "fretlox: the traffic is not logged to %s: %s.\n", qPrintable(path), why.c_str());
    if (whyNot) *whyNot = QString::fromStdString(why);
    return false;
}

// A line that is complete goes to the file at once; whatever was held is
// older, and goes first.
void TrafficMonitor::logLine(const Line& line) {
    logHeldLine();
    if (!log_.isOpen()) return;
    const std::string place = log_.place();
    std::string why;
    if (log_.append((textOf(line) + '\n').toStdString(), &why)) return;
    log_.close();
    std::fprintf(stderr, "fretlox: the traffic is no longer logged to %s: %s.\n", place.c_str(), why.c_str());
}

// A line that may still grow waits: the next tick of the same run adds to
// it, a wait counts on in it. A run of ticks is written a tenth of a second
// after it began at the latest, so the file keeps up with a long move.
void TrafficMonitor::logHold(const Line& line) {
    if (!log_.isOpen()) return;
    if (line.tickMotor != 0 && logHeld_ && logHeld_->tickMotor == line.tickMotor) {
        ++logHeld_->repeat;
        logHeld_->atNs = line.atNs;
        return;
    }
    const bool laterCount = line.kind == Kind::Waiting && logHeld_ && logHeld_->kind == Kind::Waiting;
    if (!laterCount) logHeldLine();
    logHeld_ = line;
    if (line.tickMotor != 0) logAlarm_->wakeAt(clock_.now() + std::chrono::milliseconds(kRedrawIntervalMs));
}

void TrafficMonitor::logHeldLine() {
    logAlarm_->cancel();
    if (!logHeld_) return;
    const Line held = *logHeld_;
    logHeld_.reset();
    logLine(held);
}

void TrafficMonitor::fitToLines() {
    // Done once, so that showing the window again does not undo a size the user gave it.
    if (fitted_) return;
    fitted_ = true;
    // Set before the measuring below, which uses the view's font.
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // As wide as the longest line the program can write, or as the screen.
    const int lineWidth = view->fontMetrics().horizontalAdvance(QString(widestLineChars(), '0'));
    const QMargins margins = layout()->contentsMargins();
    int width = lineWidth + margins.left() + margins.right() + view->verticalScrollBar()->sizeHint().width() + 16;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() - 16);
    // The lower limit is applied last, so the window stays at least 760 wide even on a narrower
    // screen.
    resize(std::max(width, 760), 420);
}

// What happened while the window was closed is drawn when it opens.
void TrafficMonitor::showEvent(QShowEvent* event) {
    fitToLines();
    QWidget::showEvent(event);
    // addLine() sets no alarm while the window is hidden, so the backlog is drawn directly.
    redraw();
}

void TrafficMonitor::redraw() {
    if (paused_ || waiting_.empty()) return;
    shown_->take(waiting_);
    // Reading back through the lines stays put; at the end, the view follows.
    if (following_) view->scrollToBottom();
}

QStringList TrafficMonitor::shownLines() const {
    QStringList out;
    for (int row = 0; row < view->model()->rowCount(); ++row) out << view->model()->index(row, 0).data().toString();
    return out;
}

// Opening truncates an existing file, so its old content is gone even if a later write fails.
bool TrafficMonitor::saveTo(const QString& path, QString* whyNot) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        if (whyNot) *whyNot = file.errorString();
        return false;
    }
    QTextStream out(&file);
    for (int row = 0; row < view->model()->rowCount(); ++row)
        out << view->model()->index(row, 0).data().toString() << '\n';
    // Pushes the buffered text out first; a full disk, for one, may show only then.
    out.flush();
    if (file.error() != QFileDevice::NoError) {
        if (whyNot) *whyNot = file.errorString();
        return false;
    }
    return true;
}

void TrafficMonitor::setPaused(bool paused) {
    paused_ = paused;
    // Keeps the button right when called from code. For a click the state already matches, so
    // `toggled` is not emitted again and there is no loop.
    pauseButton->setChecked(paused);
    pauseButton->setText(paused ? "&Resume" : "&Pause");
    // Lines recorded during the pause appear at once, not at the next report.
    if (!paused) redraw();
}

void TrafficMonitor::clear() {
    // Undrawn lines go too, or the next redraw would bring them back. A wait still open finds no
    // line to replace and gets a new one at its next update.
    waiting_.clear();
    shown_->clear();
}

}  // namespace fretlox
