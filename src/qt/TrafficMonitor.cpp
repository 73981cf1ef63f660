#include "qt/TrafficMonitor.h"

#include <QAbstractListModel>
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextStream>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "core/wire/ReportRoute.h"
#include "core/wire/Traffic.h"

namespace fretlox {

// The drawn lines as a list model: the view paints only the rows on screen,
// so a redraw costs the same whether a hundred or ten thousand lines are held.
class TrafficMonitor::Lines : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Line& line = lines_[static_cast<size_t>(index.row())];
        if (role == Qt::DisplayRole) return textOf(line);
        if (role == Qt::ForegroundRole) {
            static const QColor colours[] = {QColor(20, 60, 170), QColor(0, 120, 40), QColor(130, 130, 130)};
            return colours[static_cast<int>(line.kind)];
        }
        return {};
    }

    // Appends the waiting lines and lets the oldest go beyond kMaxLines.
    void take(std::deque<Line>& waiting) {
        if (waiting.empty()) return;
        const size_t keep = static_cast<size_t>(kMaxLines) - waiting.size();  // waiting never exceeds kMaxLines
        if (lines_.size() > keep) {
            const int drop = static_cast<int>(lines_.size() - keep);
            beginRemoveRows({}, 0, drop - 1);
            lines_.erase(lines_.begin(), lines_.begin() + drop);
            endRemoveRows();
        }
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
    for (size_t i = 0; i < f.size(); ++i) out += QString("%1").arg(f[i], i ? 4 : 3);
    return out;
}

}  // namespace

TrafficMonitor::TrafficMonitor(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("TrafficMonitor");
    setWindowTitle("Fretlox traffic");
    resize(760, 420);
    clock_.start();

    shown_ = new Lines(this);
    view = new QListView(this);
    view->setObjectName("TrafficView");
    view->setModel(shown_);
    view->setUniformItemSizes(true);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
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
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pauseButton);
    buttons->addWidget(clearButton);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view);
    layout->addLayout(buttons);

    connect(pauseButton, &QPushButton::toggled, this, &TrafficMonitor::setPaused);
    connect(clearButton, &QPushButton::clicked, this, &TrafficMonitor::clear);
    connect(saveButton, &QPushButton::clicked, this, &TrafficMonitor::saveWithDialog);

    redraw_.setSingleShot(true);
    redraw_.setInterval(kRedrawIntervalMs);
    connect(&redraw_, &QTimer::timeout, this, &TrafficMonitor::redraw);
}

// The selected lines in the order shown, whichever order they were picked in.
void TrafficMonitor::copySelection() {
    QModelIndexList rows = view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    QStringList text;
    for (const QModelIndex& row : rows) text << row.data().toString();
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text.join('\n') + '\n');
}

void TrafficMonitor::saveWithDialog() {
    const QString path = QFileDialog::getSaveFileName(this, "Save the traffic", "fretlox-traffic.txt",
                                                      "Text files (*.txt);;All files (*)");
    QString whyNot;
    if (!path.isEmpty() && !saveTo(path, &whyNot))
        QMessageBox::warning(this, "Traffic not saved", QString("Could not write %1: %2").arg(path, whyNot));
}

void TrafficMonitor::frameSent(const CommandFrame& frame, const FrameContext& context) {
    addLine({Kind::Frame, clock_.nsecsElapsed(), frame, context});
}

void TrafficMonitor::reportReceived(uint8_t code, ReportRoute route) {
    Line line{IsDropped(route) ? Kind::Dropped : Kind::Report, clock_.nsecsElapsed()};
    line.code = code;
    line.route = route;
    line.tickMotor = route == ReportRoute::Tick ? code : 0;
    addLine(line);
}

QString TrafficMonitor::textOf(const Line& line) {
    const QString at = QString("%1 ms").arg(line.atNs / 1e6, 10, 'f', 1);
    if (line.kind == Kind::Frame)
        return QString("%1  out %2   %3")
            .arg(at, formatBytes(line.frame), QString::fromStdString(DescribeFrame(line.frame, line.context)));
    QString text = QString("%1  in  %2%3   %4")
                       .arg(at)
                       .arg(line.code, 3)
                       .arg(QString(28, ' '), QString::fromStdString(DescribeReport(line.code, line.route)));
    if (line.repeat > 1) text += QString(" (%1 ticks)").arg(line.repeat);
    return text;
}

void TrafficMonitor::addLine(Line line) {
    // A moving motor ticks once a step; a run not yet drawn becomes one line.
    if (line.tickMotor != 0 && !waiting_.empty() && waiting_.back().tickMotor == line.tickMotor) {
        Line& last = waiting_.back();
        ++last.repeat;
        last.atNs = line.atNs;
        return;
    }
    waiting_.push_back(line);
    if (waiting_.size() > static_cast<size_t>(kMaxLines)) waiting_.pop_front();
    if (!paused_ && !redraw_.isActive()) redraw_.start();
}

void TrafficMonitor::redraw() {
    if (paused_ || waiting_.empty()) return;
    const bool following = view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum();
    shown_->take(waiting_);
    // Reading back through the lines stays put; at the end, the view follows.
    if (following) view->scrollToBottom();
}

QStringList TrafficMonitor::shownLines() const {
    QStringList out;
    for (int row = 0; row < view->model()->rowCount(); ++row) out << view->model()->index(row, 0).data().toString();
    return out;
}

bool TrafficMonitor::saveTo(const QString& path, QString* whyNot) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        if (whyNot) *whyNot = file.errorString();
        return false;
    }
    QTextStream out(&file);
    for (int row = 0; row < view->model()->rowCount(); ++row)
        out << view->model()->index(row, 0).data().toString() << '\n';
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
    if (!paused) redraw();
}

void TrafficMonitor::clear() {
    waiting_.clear();
    shown_->clear();
}

}  // namespace fretlox
