// Where one report byte from the board goes: the fixed order and the gates of
// the report table, as a pure function of the code and the flags that gate it.
#pragma once

#include <cstdint>

namespace fretlox {

// Which handler a report reaches, or why it is dropped.
enum class ReportRoute {
    Tick,            // 1..4, a step of a test move
    HomingStage,     // 100, 120, 140
    MoveDone,        // 127 or 255 while initialised
    HomingComplete,  // 127 while homing awaits it
    HomingSwitchMissing,  // 101, 121, 141: a homing run found no switch
    LiftDone,        // 200
    PressDone,       // 220
    PickerHome,      // 112
    Hello,           // 230: the board has just reset
    FirmwareVersion, // the byte right after 230
    LineError,       // 240: the board dropped a frame it could not read
    PressRefused,    // 150: a press before the first lift since a reset
    DroppedUnknown,          // not a code the program acts on
    DroppedNotInitialised,   // needs a completed homing
    DroppedInitialised,      // homing stages count only before homing completes
    DroppedNotArmed,         // the handler's own flags are not set
    DroppedNotOwed,          // no frame sent owes it: a duplicate or a stray
    DroppedExpired,          // its move must be over: it came too late to be taken
};
inline constexpr ReportRoute kLastRoute = ReportRoute::DroppedExpired;

// A step report of a test move: the motor's number, 1 to 4.
constexpr bool IsTick(uint8_t code) { return code >= 1 && code <= 4; }

// A board announces itself after a reset with these two bytes: 230, then
// its firmware's version as 10 x major + minor (20: 2.0). A version byte is
// one only right after 230, and lies between the ticks and the first stage
// report, so a console that knows neither reads it as nothing.
inline constexpr uint8_t kHelloCode = 230;
constexpr bool IsVersionByte(uint8_t code) { return code >= 5 && code <= 99; }
// The board dropped a frame holding a byte that came with a framing or
// overrun error: what that frame asked for never happened.
inline constexpr uint8_t kLineErrorCode = 240;
// The board refused a press: it has reset and does not yet know where the
// presser stands. Only a reset whose hello went unheard brings it, since
// every homing lifts first.
inline constexpr uint8_t kPressRefusedCode = 150;

constexpr bool IsDropped(ReportRoute route) {
    return route == ReportRoute::DroppedUnknown || route == ReportRoute::DroppedNotInitialised ||
           route == ReportRoute::DroppedInitialised || route == ReportRoute::DroppedNotArmed ||
           route == ReportRoute::DroppedNotOwed || route == ReportRoute::DroppedExpired;
}

// The flags the report table reads, each owned by one behaviour.
struct RouteGates {
    // The report settles a debt of a frame sent (ticks are never owed).
    bool owed = true;
    // It settles nothing, and a debt with its code fell due unanswered.
    bool lapsed = false;
    // It is the one the homing run under way awaits: its stage's report, or
    // the end of its last carriage move.
    bool homingsOwn = false;
    bool initialised = false;         // homing
    bool pickHomeArmed = false;        // the picker
    bool stringDone = false;           // the join
    bool fretDone = false;             // the join
    bool pressAwaited = false;         // a press is out and the player waits for it
    bool liftAwaited = false;          // a quick-stroke note waits for its lift to move
    bool versionDue = false;           // the byte before was a hello, a moment ago
};

ReportRoute RouteOf(uint8_t code, const RouteGates& gates);

}  // namespace fretlox
