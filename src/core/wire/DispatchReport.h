// Routes one report byte from the board to the handler that owns its code,
// in the fixed order and with the gates of the report table.
#pragma once

#include <cstdint>

namespace fretlox {

struct ControllerState;

class ReportHandlers {
public:
    virtual ~ReportHandlers() = default;
    virtual void OnTick(int motor) = 0;            // 1..4
    virtual void HomingStage(int code) = 0;        // 100, 120, 140
    virtual void OnMoveReport(int code) = 0;       // 127, 255 while initialised
    virtual void OnHomingComplete() = 0;           // 127 while homing awaits it
    virtual void OnLiftDone() = 0;                 // 200
    virtual void OnPressDone() = 0;                // 220
    virtual void OnPickerHome() = 0;               // 112
};

// Which handler a report reached, or why it was dropped.
enum class ReportRoute {
    Tick,
    HomingStage,
    MoveDone,
    HomingComplete,
    LiftDone,
    PressDone,
    PickerHome,
    DroppedUnknown,          // not a code the program acts on
    DroppedNotInitialised,   // needs a completed homing
    DroppedInitialised,      // homing stages count only before homing completes
    DroppedNotArmed,         // the handler's own flags are not set
};

ReportRoute DispatchReport(uint8_t code, const ControllerState& state, ReportHandlers& handlers);

}  // namespace fretlox
