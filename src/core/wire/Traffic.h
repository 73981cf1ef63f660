// Names frames and reports in the program's own words, for the traffic
// monitor. The controller says what it was doing when a frame went out and
// which handler a report reached, so the names are the truth, not a guess.
#pragma once

#include <cstdint>
#include <string>

#include "core/wire/CommandFrame.h"
#include "core/wire/ReportRoute.h"

namespace fretlox {

// What the controller was handling when it sent a frame.
enum class Origin {
    StartUp,
    EnableMotors,
    ResetPulse,
    HomingButton,
    HomingStage1,  // its timer
    Report,        // a report handler; the frame says which stage or stroke
    FretboardClick,
    ManualMove,  // the move after the lift
    ManualPick,  // its timer
    SongStep,    // the song timers and the song buttons
    MotorOn,
    MotorOff,
    ByHand,  // typed in the traffic monitor's send line
    LineError,  // the board dropped a frame: what the console last set is said again
    LiveNote,  // a live MIDI message, or its picker's swing
    Other,
};

struct FrameContext {
    Origin origin = Origin::Other;
    int motor = 0;                    // for MotorOn and MotorOff
    ReportRoute route = ReportRoute::DroppedUnknown;  // for Origin::Report
};

std::string DescribeFrame(const CommandFrame& frame, const FrameContext& context);
std::string DescribeReport(uint8_t code, ReportRoute route);

}  // namespace fretlox
