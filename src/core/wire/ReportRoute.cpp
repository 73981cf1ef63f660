#include "core/wire/ReportRoute.h"

namespace fretlox {

namespace {

bool isOwedCode(uint8_t code) {
    switch (code) {
        case 100: case 112: case 120: case 127: case 140: case 200: case 220: case 255: return true;
        case 101: case 121: case 141: return true;
        default: return false;
    }
}

}  // namespace

ReportRoute RouteOf(uint8_t code, const RouteGates& g) {
    if (IsTick(code)) return ReportRoute::Tick;
    // Neither is any frame's answer: each says what became of the board or the line.
    if (code == kHelloCode) return ReportRoute::Hello;
    if (code == kLineErrorCode) return ReportRoute::LineError;
    if (code == kPressRefusedCode) return ReportRoute::PressRefused;
    if (g.versionDue && IsVersionByte(code)) return ReportRoute::FirmwareVersion;
    if (!isOwedCode(code)) return ReportRoute::DroppedUnknown;
    // Taken for the answer to a later frame, a stray report starts a chain
    // step while the move it stands for still runs.
    if (!g.owed) return g.lapsed ? ReportRoute::DroppedExpired : ReportRoute::DroppedNotOwed;
    // An armed picker claims 112 before anything else looks at it.
    if (code == 112 && g.pickHomeArmed) return ReportRoute::PickerHome;
    switch (code) {
        case 100:
        case 120:
        case 140:
            if (g.initialised) return ReportRoute::DroppedInitialised;
            return g.homingsOwn ? ReportRoute::HomingStage : ReportRoute::DroppedNotArmed;
        case 101:
        case 121:
        case 141:
            if (g.initialised) return ReportRoute::DroppedInitialised;
            return g.homingsOwn ? ReportRoute::HomingSwitchMissing : ReportRoute::DroppedNotArmed;
        case 255:
            return g.initialised ? ReportRoute::MoveDone : ReportRoute::DroppedNotInitialised;
        case 127:
            if (g.initialised) return ReportRoute::MoveDone;
            return g.homingsOwn ? ReportRoute::HomingComplete : ReportRoute::DroppedNotArmed;
        case 200:
            if (!g.initialised) return ReportRoute::DroppedNotInitialised;
            return g.stringDone || g.liftAwaited ? ReportRoute::LiftDone : ReportRoute::DroppedNotArmed;
        case 220:
            if (!g.initialised) return ReportRoute::DroppedNotInitialised;
            // A press sent with the move (the first note or click on fret 1)
            // may land before the move's reports; the player keeps it.
            if (g.pressAwaited) return ReportRoute::PressDone;
            return g.stringDone && g.fretDone ? ReportRoute::PressDone : ReportRoute::DroppedNotArmed;
        case 112:
            return ReportRoute::DroppedNotArmed;
        default:
            return ReportRoute::DroppedUnknown;
    }
}

}  // namespace fretlox
