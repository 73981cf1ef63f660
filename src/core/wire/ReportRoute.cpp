#include "core/wire/ReportRoute.h"

namespace fretlox {

ReportRoute RouteOf(uint8_t code, const RouteGates& g) {
    // An armed picker claims 112 before anything else looks at it.
    if (code == 112 && g.pickHomeArmed) return ReportRoute::PickerHome;
    switch (code) {
        case 1:
        case 2:
        case 3:
        case 4:
            return ReportRoute::Tick;
        case 100:
        case 120:
        case 140:
            return g.initialised ? ReportRoute::DroppedInitialised : ReportRoute::HomingStage;
        case 255:
            return g.initialised ? ReportRoute::MoveDone : ReportRoute::DroppedNotInitialised;
        case 127:
            if (g.initialised) return ReportRoute::MoveDone;
            return g.homingAwaitingFinal ? ReportRoute::HomingComplete : ReportRoute::DroppedNotArmed;
        case 200:
            if (!g.initialised) return ReportRoute::DroppedNotInitialised;
            return g.stringDone ? ReportRoute::LiftDone : ReportRoute::DroppedNotArmed;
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
