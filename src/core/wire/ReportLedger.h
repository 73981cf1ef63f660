// The end and stage reports the board owes for the frames sent to it, motor
// by motor and in the order it will send them. A report that settles no
// debt is a stray (a duplicate, or one of a run the console has given up
// on) and must not be taken for the answer to a later frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/wire/CommandFrame.h"

namespace fretlox {

// Names one owed report, so that a behaviour can tell its own answer from an
// earlier frame's report with the same code. 0 names nothing.
using ReportTicket = uint64_t;

class ReportLedger {
public:
    // The frame as it leaves. Returns the ticket of the report it makes owed,
    // or 0 when it brings none (ticks never count).
    ReportTicket frameSent(const CommandFrame& frame);
    // A report came in: the ticket of the oldest debt with that code, or
    // nothing when none is owed. Ticks and unknown codes are nobody's debt.
    std::optional<ReportTicket> settle(uint8_t code);

    bool empty() const;
    bool owes(ReportTicket ticket) const;
    // The board will not send what is owed (it was stopped, or the console
    // stops waiting for it).
    void forgive();

private:
    struct Debt {
        uint8_t code;
        ReportTicket ticket;
    };
    // A motor runs one move and holds at most one more; a later frame for it
    // replaces the one held, so two debts a motor at most.
    std::array<std::vector<Debt>, kPresserMotor + 1> owed_{};
    ReportTicket nextTicket_ = 1;
    bool driversOn_ = false;
};

// The report a frame brings from a board at rest, or 0: a homing run's stage
// report, a move's end report, a pick home's 112.
uint8_t ReportOwedFor(const CommandFrame& frame);

}  // namespace fretlox
