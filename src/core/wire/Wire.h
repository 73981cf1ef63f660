// The one object every sender shares: the seven frame fields that persist
// between frames (the next frame carries what the last one left), the line
// they go out on, and the reports the board owes for them.
#pragma once

#include "core/wire/CommandFrame.h"
#include "core/wire/Ports.h"
#include "core/wire/ReportLedger.h"

namespace fretlox {

class Wire {
public:
    // The clock times what the board owes: a debt falls due when its move must be over.
    Wire(FrameSink& sink, const Timers& clock) : sink_(sink), clock_(clock) {}

    FrameFields fields;
    ReportLedger ledger;

    // The one way a frame leaves the program: the seven fields as they are
    // now. Returns the ticket of the report it makes owed (0: none).
    ReportTicket SendFrame() {
        const CommandFrame frame = BuildFrame(fields);
        lastEffect_ = ledger.frameSent(frame, clock_.nowMs());
        sink_.write(frame);
        return lastEffect_.ticket;
    }
    // What the frame going out now (or last) did to the motors.
    const FrameEffect& lastEffect() const { return lastEffect_; }
    int64_t nowMs() const { return clock_.nowMs(); }
    // A frame made elsewhere (typed by the operator): owed and noted like
    // any other; the fields the next frame carries stay the console's own.
    ReportTicket SendAsIs(const CommandFrame& frame) {
        lastEffect_ = ledger.frameSent(frame, clock_.nowMs());
        sink_.write(frame);
        return lastEffect_.ticket;
    }
    void setSteps(int n) { EncodeSteps(fields, n); }
    // No motor and no steps, as a stroke leaves the line for the next sender.
    void rest() {
        fields.motorSelect = kSelectNone;
        setSteps(0);
    }

private:
    FrameSink& sink_;
    const Timers& clock_;
    FrameEffect lastEffect_;
};

}  // namespace fretlox
