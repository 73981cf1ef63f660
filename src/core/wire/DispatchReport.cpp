/*
 * Maps one report byte to at most one handler call and returns the route taken. The flags are read
 * before the handler runs, so whatever it changes affects only later reports. A dropped report
 * calls no handler, and the returned route names the gate that stopped it.
 */
#include "core/wire/DispatchReport.h"

#include "core/wire/ControllerState.h"

namespace fretlox {

ReportRoute DispatchReport(uint8_t code, const ControllerState& s, ReportHandlers& h) {
    if (code == 112 && s.pickHomeArmed) {
        h.OnPickerHome();
        return ReportRoute::PickerHome;
    }
    switch (code) {
        case 1:
        case 2:
        case 3:
        case 4:
            h.OnTick(code);
            return ReportRoute::Tick;
        case 100:
        case 120:
        case 140:
            if (s.initialised) return ReportRoute::DroppedInitialised;
            h.HomingStage(code);
            return ReportRoute::HomingStage;
        case 255:
            if (!s.initialised) return ReportRoute::DroppedNotInitialised;
            h.OnMoveReport(code);
            return ReportRoute::MoveDone;
        case 127:
            // 127 has two meanings: once initialised it ends a move, before that it ends homing,
            // and then only if homingAwaitingFinal is set.
            if (s.initialised) {
                h.OnMoveReport(code);
                return ReportRoute::MoveDone;
            }
            if (!s.homingAwaitingFinal) return ReportRoute::DroppedNotArmed;
            h.OnHomingComplete();
            return ReportRoute::HomingComplete;
        case 200:
            if (!s.initialised) return ReportRoute::DroppedNotInitialised;
            if (!s.stringDone) return ReportRoute::DroppedNotArmed;
            h.OnLiftDone();
            return ReportRoute::LiftDone;
        case 220:
            if (!s.initialised) return ReportRoute::DroppedNotInitialised;
            // A press counts only after both string and fret are done, while the lift above needs
            // the string alone.
            if (!s.stringDone || !s.fretDone) return ReportRoute::DroppedNotArmed;
            h.OnPressDone();
            return ReportRoute::PressDone;
        // Reached only with the picker unarmed; without this case 112 would be reported as an
        // unknown code.
        case 112:
            return ReportRoute::DroppedNotArmed;
        default:
            return ReportRoute::DroppedUnknown;
    }
}

}  // namespace fretlox
