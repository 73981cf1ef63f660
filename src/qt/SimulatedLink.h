// The simulated board inside the console process, in real time: frames go
// to the model, its reports come back through the event loop in order, in
// batches: the link wakes when a report that something waits on arrives (a
// move's end, a homing stage), and the step ticks before it, which nothing
// waits on, come with it, or at most a frame of the robot view after the
// first of them.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/wire/Ports.h"
#include "qt/ReportQueue.h"
#include "qt/WakeClock.h"
#include "sim/SimulatedBoard.h"

namespace fretlox {

class SimulatedLink : public QObject, public FrameSink {
    Q_OBJECT
public:
    explicit SimulatedLink(QObject* parent = nullptr)
        : SimulatedLink(SimulatedBoard::Rates{}, WakeClock::system(), parent) {}
    explicit SimulatedLink(SimulatedBoard::Rates rates, WakeClock& clock = WakeClock::system(),
                           QObject* parent = nullptr);

    void write(const CommandFrame& frame) override;
    // Hears each report, and (the serial line) the line's failure.
    void setListener(LinkListener* listener) { reports_.setListener(listener); }
    // Hears the strings' plucks and damps, stamped in the link's time, as the
    // board makes them: the link then wakes for each one, not only for reports.
    void setStringHandler(std::function<void(const std::vector<StringEvent>&)> onStrings);

    const SimulatedBoard& board() const { return board_; }
    // How the board answers the moves that start from now on.
    void setAnswers(SimulatedBoard::Answers answers);
    int64_t nowUs() const;

signals:
    // A frame went in or a report came out: the robot may have moved.
    void changed();

private:
    void deliverDue();
    void schedule();
    struct Wake {
        int64_t atUs;
        bool exact;  // something waits on it; ticks alone may come a little late
    };
    std::optional<Wake> nextWake() const;
    void handOnStrings();

    SimulatedBoard board_;
    WakeClock& clock_;
    WakeClock::time_point start_;
    std::unique_ptr<WakeClock::Alarm> next_;  // sleeps until the board's next report or string event
    std::unique_ptr<WakeClock::Alarm> batch_;  // or, when only ticks are due, until they have waited their longest
    ReportQueue reports_;
    std::function<void(const std::vector<StringEvent>&)> onStrings_;
};

}  // namespace fretlox
