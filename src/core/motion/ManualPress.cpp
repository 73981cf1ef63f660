/*
 * Turns a fretboard click into target numbers and starts the move to them. A click on another fret
 * waits for a timer, whose handler plans the move; the same fret is planned at once. The targets
 * live in the shared state, so a click during the wait replaces them.
 */
#include "core/motion/ManualPress.h"

#include "core/motion/MovePlanner.h"
#include "core/motion/Strokes.h"

namespace fretlox {

void FretboardClick(Context& ctx, int column, int element) {
    if (column < 1 || column > kFretColumns || element < 0 || element >= kStringRows) return;
    if (!ctx.state.initialised) {
        ctx.console.warn(kInitialiseFirstText, kInitialiseFirstTitle);
        return;
    }
    ctx.state.manualTargetFret = static_cast<int16_t>(column);
    ctx.state.manualTargetString = static_cast<int16_t>(kStringRows - element);
    ManualPress(ctx);
}

void ManualPress(Context& ctx) {
    ControllerState& s = ctx.state;
    if (s.manualTargetFret == 1 && s.firstManualPress) PressStroke(ctx);
    s.firstManualPress = false;
    if (s.manualTargetFret == s.manualCurrentFret) {
        PlanManualMove(ctx);
        return;
    }
    // At fret 0 no lift goes out, but the timer still runs and the move starts from it.
    if (s.manualCurrentFret != 0) LiftStroke(ctx);
    ctx.timers.arm(TimerId::ManualMoveAfterLift, kLiftSettleMs);
}

void OnTimer7(Context& ctx) {
    ctx.timers.stop(TimerId::ManualMoveAfterLift);
    PlanManualMove(ctx);
}

}  // namespace fretlox
