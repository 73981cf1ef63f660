// The one object every sender shares: the seven frame fields that persist
// between frames (the next frame carries what the last one left) and the
// line they go out on.
#pragma once

#include "core/wire/CommandFrame.h"
#include "core/wire/Ports.h"

namespace fretlox {

class Wire {
public:
    explicit Wire(FrameSink& sink) : sink_(sink) {}

    FrameFields fields;

    // The one way a frame leaves the program: the seven fields as they are now.
    void SendFrame() { sink_.write(BuildFrame(fields)); }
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
