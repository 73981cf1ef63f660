// "Fretlox traffic": every frame out and report in, with its time, bytes and
// meaning, from the start of the program whether the window is open or not.
// It keeps the last 10,000 lines and draws at most 10 times a second, and
// only while open: a redraw that follows a flood repaints every row in sight,
// and nobody reads lines faster. A line is kept as its bytes, time and route
// and put into words only when it is on screen, copied or saved, so a flood of
// reports costs the link and the event thread next to nothing.
// With a log file (--log-traffic) each line also goes to the file as it is
// made, whether the window is open, paused or cleared.
#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core/ViewState.h"
#include "core/wire/Ports.h"
#include "output/AppendFile.h"
#include "qt/WakeClock.h"

namespace fretlox {

class TrafficMonitor : public QWidget, public TrafficObserver {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 10000;
    static constexpr int kRedrawIntervalMs = 100;

    explicit TrafficMonitor(WakeClock& clock = WakeClock::system(), QWidget* parent = nullptr);
    ~TrafficMonitor() override;

    void frameSent(const CommandFrame& frame, const FrameContext& context) override;
    void reportReceived(uint8_t code, ReportRoute route) override;
    void waitingForRobot(const std::string& text) override;

    // Whether a frame written now reaches the line; frames dropped while it
    // is closed show as "not sent".
    void setLineOpen(std::function<bool()> lineOpen) { lineOpen_ = std::move(lineOpen); }
    // Wide enough for the time, the bytes and the longest description.
    static int widestLineChars();
    // The fixed face and the width of the longest line. The font database
    // this loads takes longer than the rest of start-up, and the monitor
    // records from the very start, so it waits until the window is first
    // wanted; a first show does it too.
    void fitToLines();

    // The send line: a frame typed by hand goes to `send`, which says why
    // it refused one (empty when it went out). It is offered in motor
    // testing mode only, as the console tells the monitor its mode.
    using SendByHand = std::function<std::string(const CommandFrame&)>;
    void setHandSender(SendByHand send);
    void setMode(Mode mode);

    // From now on every line is appended to the file at `path` too, after a
    // heading that names the program and the time. A run of ticks is written
    // once it ends, or each tenth of a second while it goes on, as the open
    // window draws it; a wait when it begins and, counted, when it ends.
    // False, and why, when the file cannot be appended to; that, and a
    // write that fails later and ends the log, are said on standard error,
    // where the command line said what was wrong with it.
    bool logTo(const QString& path, QString* whyNot = nullptr);

    // The lines as the window shows them.
    QStringList shownLines() const;
    bool saveTo(const QString& path, QString* whyNot = nullptr) const;
    void setPaused(bool paused);
    void clear();

    QPushButton *pauseButton, *clearButton, *saveButton;
    QListView* view;
    QLineEdit* sendEntry;
    QPushButton* sendButton;
    QLabel* sendProblem;  // what is wrong with the typed frame, or why it was refused

private:
    bool fitted_ = false;
    enum class Kind { Frame, Report, Dropped, NotSent, Waiting };
    struct Line {
        Kind kind;
        qint64 atNs;  // on the monitor's clock; for a run of ticks, the last one's
        CommandFrame frame{};
        FrameContext context{};
        uint8_t code = 0;
        ReportRoute route = ReportRoute::DroppedUnknown;
        int tickMotor = 0;  // a run of one motor's ticks is one line
        int repeat = 1;
        QString waitingFor{};  // for Waiting: what, and for how long
    };
    class Lines;
    static QString textOf(const Line& line);

    void addLine(Line line);
    void redraw();
    int64_t elapsedNs() const;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void copySelection();
    void saveWithDialog();
    void sendTyped();
    void offerSending();
    void sayAboutSending(const QString& text);
    void logLine(const Line& line);
    void logHold(const Line& line);
    void logHeldLine();

    WakeClock& clock_;
    WakeClock::time_point start_;
    Lines* shown_;
    std::deque<Line> waiting_;  // recorded, not yet drawn; the newest kMaxLines at most
    bool paused_ = false;
    bool waitOpen_ = false;  // the newest line is a wait that has not ended
    bool following_ = true;  // the view keeps the newest line in sight
    std::function<bool()> lineOpen_;
    std::unique_ptr<WakeClock::Alarm> redraw_;
    SendByHand sendByHand_;
    bool motorTesting_ = false;
    QHBoxLayout* buttonRow_;
    QHBoxLayout* problemRow_;  // the words about a typed frame, in a narrow window
    bool problemInline_ = true;
    static constexpr int kProblemChars = 40;  // the room the words want beside the field
    AppendFile log_;
    std::optional<Line> logHeld_;  // a run of ticks, or a wait's later count, not yet written
    std::unique_ptr<WakeClock::Alarm> logAlarm_;
};

}  // namespace fretlox
