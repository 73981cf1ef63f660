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
    explicit Wire(FrameSink& sink) : sink_(sink) {}

    FrameFields fields;
    ReportLedger ledger;

    // The one way a frame leaves the program: the seven fields as they are
    // now. Returns the ticket of the report it makes owed (0: none).
    ReportTicket SendFrame() {
        const CommandFrame frame = BuildFrame(fields);
        const ReportTicket ticket = ledger.frameSent(frame);
        sink_.write(frame);
        return ticket;
    }
    void setSteps(int n) { EncodeSteps(fields, n); }
    // No motor and no steps, as a stroke leaves the line for the next sender.
    void rest() {
        fields.motorSelect = kSelectNone;
        setSteps(0);
    }

private:
    FrameSink& sink_;
};

}  // namespace fretlox
