// The controller against a board, both on one virtual clock: whatever is
// due next (a timer or a report reaching the console) happens next, so
// minutes of robot time pass in a moment. The board is its own model unless
// it is given another (the firmware in the emulator).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/Controller.h"
#include "core/wire/ReportRoute.h"
#include "sim/Board.h"
#include "sim/SimulatedBoard.h"
#include "timeline/ManualTimers.h"

namespace fretlox {

// The slowest rates a console may allow a board of these rates: half of
// each, so that a move is taken to last at most twice its time.
std::array<int, 5> SlowestRatesOf(const SimulatedBoard::Rates& rates);

struct SentFrame {
    int64_t atMs;
    CommandFrame frame;
};

class VirtualRobot {
    // Before board, which may be bound to it.
    std::optional<SimulatedBoard> model_;

public:
    // Against its own model of a board of these rates.
    explicit VirtualRobot(Console& console, SimulatedBoard::Rates rates = {});
    // Against another board, which outlives the robot; rates: the steps per
    // second it moves at, for how slow the console lets a move be.
    VirtualRobot(Console& console, Board& board, const SimulatedBoard::Rates& rates = {});
    VirtualRobot(const VirtualRobot&) = delete;
    VirtualRobot& operator=(const VirtualRobot&) = delete;

    // Runs timers and board reports in time order up to limitMs, or until
    // done() holds after an event. Reports land on the next whole millisecond,
    // as the console's event loop would take them.
    bool runUntil(int64_t limitMs, const std::function<bool()>& done = nullptr);
    bool runFor(int64_t ms, const std::function<bool()>& done = nullptr) {
        return runUntil(timers.nowMs() + ms, done);
    }
    // Start-up, "Enable Motors" ticked and a completed homing, as an operator
    // brings the robot to where it can play; false if homing never completed.
    bool startAndHome(int64_t limitMs = 20000);

    // Sees each frame as it goes out, with the board as it stands then.
    std::function<void(const CommandFrame&)> onFrame;
    // Sees each report as the console receives it.
    std::function<void(int64_t atMs, uint8_t code)> onReport;

    // Step ticks reach the controller, whose motor panel counts them; a play
    // that shows no panel leaves them out: nothing else hears a tick, so no
    // frame and no time changes.
    bool countTicks = true;

    ManualTimers timers;
    // The board it talks to.
    Board& board;
    std::vector<SentFrame> sent;

    // Its own model, for what only a model shows (faults, string events,
    // frames still on the line); a logic error when it talks to another board.
    SimulatedBoard& model();

private:
    void setUp(const SimulatedBoard::Rates& rates);

    class Sink : public FrameSink {
    public:
        explicit Sink(VirtualRobot& robot) : robot_(robot) {}
        void write(const CommandFrame& frame) override;

    private:
        VirtualRobot& robot_;
    };

    Sink sink_{*this};

public:
    Controller controller;
};

}  // namespace fretlox
