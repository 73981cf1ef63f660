// The end and stage reports the board owes for the frames sent to it, motor
// by motor and in the order it will send them. A report that settles no
// debt is a stray (a duplicate, or one of a run the console has given up
// on) and must not be taken for the answer to a later frame.
//
// Boards differ in what they answer: ours ends every move with its report,
// the smallest board the protocol allows answers only moves of more than
// one step. So no debt is held for ever: each falls due when its move must
// be over (its steps at the robot's slowest rates, after the move it waits
// behind, and the report's way back), and a report that has not come by
// then never will. A one-step move falls due within a few tens of
// milliseconds, so a board that leaves it unanswered holds nothing up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/motion/RobotSettings.h"
#include "core/wire/CommandFrame.h"

namespace fretlox {

// Names one owed report, so that a behaviour can tell its own answer from an
// earlier frame's report with the same code. 0 names nothing.
using ReportTicket = uint64_t;

// What one frame did to the motors, as far as the console can tell from the
// frames alone: what the belief of where they stand needs.
struct FrameEffect {
    ReportTicket ticket = 0;  // the report it made owed; 0: none
    // Motors (bit 2^m) whose move it stopped before its end: a one-step frame
    // for a running motor, the reset line low or the drivers switched off.
    int stopped = 0;
    // It waits behind a move still running on its motor.
    bool queued = false;
};

// How a report was taken.
struct Settlement {
    std::optional<ReportTicket> ticket;  // the debt it settled
    // It settled nothing, but a debt with its code fell due unanswered: the
    // move must be over, and this is its report come too late.
    bool expired = false;
};

class ReportLedger {
public:
    // Steps a second of motors 1..4 at their slowest.
    void setSlowestRates(const std::array<int, 5>& stepsPerSecond) { slowest_ = stepsPerSecond; }

    // The frame as it leaves, at nowMs.
    FrameEffect frameSent(const CommandFrame& frame, int64_t nowMs);
    // A report came in at nowMs: the oldest debt with that code still due
    // settles. Ticks and unknown codes are nobody's debt. A homing run that
    // found no switch answers with its fault instead of its stage, and the
    // board has switched the drivers off: nothing else owed will come.
    Settlement settle(uint8_t code, int64_t nowMs);

    // Nothing is owed that is still due at nowMs.
    bool empty(int64_t nowMs);
    bool owes(ReportTicket ticket) const;
    // Nothing is owed any more, and a debt fell due unanswered since: what
    // the console still waits for will not come.
    bool nothingDue() const;
    // When the last debt still due at nowMs falls due; nothing when none is.
    std::optional<int64_t> allDueAtMs(int64_t nowMs);
    // The motor whose debt falls due last, for saying what is waited for.
    int lastDueMotor(int64_t nowMs);
    // The board will not send what is owed (it was stopped, or the console
    // stops waiting for it).
    void forgive();
    // The board has just reset: every motor stands, nothing it was asked
    // will be done, its report queue is empty and its drivers are off.
    void restarted();

private:
    struct Debt {
        uint8_t code;
        ReportTicket ticket;
        int64_t endMs;    // its move must be over by then
        int64_t dueMs;    // and its report in by then
        int64_t moveMs;   // how long the move takes at the slowest
        int64_t wayMs;    // and the report's way back
    };
    void expire(int64_t nowMs);
    int64_t moveMs(int motor, int count) const;
    bool running(int motor, int64_t nowMs) const;

    // A motor runs one move and holds at most one more; a later frame for it
    // replaces the one held, so two debts a motor at most.
    std::array<std::vector<Debt>, kPresserMotor + 1> owed_{};
    // When each motor's last move sent must be over, reporting or not.
    std::array<int64_t, kPresserMotor + 1> busyUntilMs_{};
    // The codes of debts that fell due unanswered, oldest first, a few only.
    std::vector<uint8_t> lapsed_;
    // The line to the board is free from then on.
    double lineFreeMs_ = 0;
    // Ticks of lead-31 moves may fill the board's report queue until then.
    int64_t ticksUntilMs_ = 0;
    std::array<int, 5> slowest_ = kDefaultSlowestStepsPerSecond;
    ReportTicket nextTicket_ = 1;
    bool driversOn_ = false;
};

// The report a frame brings from a board at rest, or 0: a homing run's stage
// report, a move's end report, a pick home's 112, as the stroke table has them.
uint8_t ReportOwedFor(const CommandFrame& frame);

// A homing run that reached its motor's travel without its switch ends on a
// code of its own, one above its stage's: 101, 121, 141. The stage it stands
// for, or 0 for any other code.
constexpr uint8_t StageOfSeekFault(uint8_t code) {
    return code == 101 || code == 121 || code == 141 ? static_cast<uint8_t>(code - 1) : 0;
}

}  // namespace fretlox
