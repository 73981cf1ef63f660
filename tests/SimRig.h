// The controller against the simulated board, both on one virtual clock:
// whatever is due next (a timer or a board report) happens next.
#pragma once

#include <functional>

#include "Rig.h"
#include "sim/SimulatedBoard.h"

namespace fretlox::testing {

class BoardSink : public FrameSink {
public:
    BoardSink(const ManualTimers& clock, SimulatedBoard& board) : clock_(clock), board_(board) {}
    void write(const CommandFrame& frame) override {
        sent.push_back({clock_.nowMs(), bytesOf(frame)});
        board_.receive(frame, clock_.nowMs() * 1000);
        if (onFrame) onFrame(frame);
    }
    std::vector<Sent> sent;
    // Sees each frame as it goes out, with the board as it stands then.
    std::function<void(const CommandFrame&)> onFrame;

private:
    const ManualTimers& clock_;
    SimulatedBoard& board_;
};

struct SimRig {
    SimRig() { timers.setExpiry([this](TimerId id) { controller.onTimer(id); }); }

    // Runs timers and board reports in time order up to limitMs, or until
    // done() holds after an event. Reports land on the next whole millisecond.
    bool runUntil(int64_t limitMs, const std::function<bool()>& done = nullptr) {
        for (;;) {
            if (done && done()) return true;
            const auto timer = timers.nextDueMs();
            std::optional<int64_t> report;
            if (const auto us = board.nextReportUs()) report = (*us + 999) / 1000;
            if (report && *report < timers.nowMs()) report = timers.nowMs();
            const bool reportFirst = report && (!timer || *report <= *timer);
            const std::optional<int64_t> next = reportFirst ? report : timer;
            if (!next || *next > limitMs) break;
            if (reportFirst) {
                timers.setNow(*report);
                for (const BoardReport& r : board.advanceTo(*report * 1000)) {
                    reports.push_back({timers.nowMs(), r.code});
                    controller.onReport(r.code);
                }
            } else {
                timers.fireNext(*next);
            }
        }
        timers.advanceTo(limitMs);
        board.advanceTo(limitMs * 1000);
        return done ? done() : true;
    }
    bool runFor(int64_t ms, const std::function<bool()>& done = nullptr) {
        return runUntil(timers.nowMs() + ms, done);
    }
    void home() {
        controller.startHoming();
        runFor(20000, [&] { return controller.snapshot().initialised; });
    }
    std::vector<Sent> framesFrom(int64_t ms) const {
        std::vector<Sent> out;
        for (const Sent& s : sink.sent)
            if (s.atMs >= ms) out.push_back(s);
        return out;
    }
    ControllerSnapshot state() const { return controller.snapshot(); }

    struct Received {
        int64_t atMs;
        int code;
    };
    RecordingConsole console;
    ManualTimers timers;
    SimulatedBoard board;
    BoardSink sink{timers, board};
    Controller controller{sink, timers, console};
    std::vector<Received> reports;
};

}  // namespace fretlox::testing
