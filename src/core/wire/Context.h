// What every handler works on: the state record and the three ports.
#pragma once

#include "core/wire/CommandFrame.h"
#include "core/wire/ControllerState.h"
#include "core/wire/Ports.h"

namespace fretlox {

struct Context {
    ControllerState& state;
    FrameSink& sink;
    Timers& timers;
    Console& console;
};

// The one way a frame leaves the program: the seven fields as they are now.
inline void SendFrame(Context& ctx) { ctx.sink.write(BuildFrame(ctx.state)); }

}  // namespace fretlox
