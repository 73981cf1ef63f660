#include "core/motion/MovePlanner.h"

#include <cstdlib>

#include "core/motion/Positions.h"
#include "core/motion/Strokes.h"

namespace fretlox {
namespace {

// The four position fields of one mode, and what it arms when ready to pick.
struct Axes {
    int16_t& currentFret;
    int16_t& targetFret;
    int16_t& currentString;
    int16_t& targetString;
    TimerId readyTimer;
    int noMoveDelayMs;    // nothing had to move
    int afterJoinDelayMs;  // the join found the fret unchanged
};

Axes songAxes(ControllerState& s) {
    const int noteMs = NoteAt(s.noteLength, s.noteIndex);
    return {s.songCurrentFret, s.songTargetFret, s.songCurrentString, s.songTargetString,
            TimerId::NoteLength, noteMs, noteMs};
}

Axes manualAxes(ControllerState& s) {
    return {s.manualCurrentFret, s.manualTargetFret, s.manualCurrentString,
            s.manualTargetString, TimerId::ManualPick, 100, 1};
}

// The mechanism stands where it was sent: press when the fret changed,
// otherwise go straight on to the pick.
void completeJoin(Context& ctx, Axes axes, bool manual) {
    const bool fretUnchanged = axes.targetFret == axes.currentFret;
    axes.currentFret = axes.targetFret;
    axes.currentString = axes.targetString;
    if (manual) ctx.console.showManualPosition(axes.currentFret, axes.currentString);
    if (fretUnchanged)
        ctx.timers.arm(axes.readyTimer, axes.afterJoinDelayMs);
    else
        PressStroke(ctx);
}

void PlanMove(Context& ctx, Axes axes, bool manual) {
    ControllerState& s = ctx.state;
    const int fretDelta = FretPosition(axes.targetFret) - FretPosition(axes.currentFret);
    const int stringDelta = StringPosition(axes.targetString) - StringPosition(axes.currentString);
    const bool fretSame = axes.targetFret == axes.currentFret;
    const bool stringSame = axes.targetString == axes.currentString;

    // A change of number with no steps to make (0 and 1 share a position)
    // gets no report from the board, so that axis counts as finished now.
    if (fretSame || fretDelta == 0) s.fretDone = true;
    if (stringSame || stringDelta == 0) s.stringDone = true;
    if (fretSame && stringSame) ctx.timers.arm(axes.readyTimer, axes.noMoveDelayMs);

    s.motorSelect = kSelectCarriage;
    s.directionByte = fretDelta < 0 ? 1 : 4;
    EncodeSteps(s, std::abs(fretDelta));
    if (fretDelta != 0) SendFrame(ctx);

    s.motorSelect = kSelectSelector;
    s.directionByte = stringDelta < 0 ? 2 : 1;
    EncodeSteps(s, std::abs(stringDelta));
    if (stringDelta != 0) SendFrame(ctx);

    EncodeSteps(s, 0);

    // A number changed but nothing was sent: no report will complete the pair.
    if (!(fretSame && stringSame) && fretDelta == 0 && stringDelta == 0)
        completeJoin(ctx, axes, manual);
}

}  // namespace

void PlanSongMove(Context& ctx, int n) {
    ctx.state.songTargetString = NoteAt(ctx.state.noteString, n);
    PlanMove(ctx, songAxes(ctx.state), false);
}

void PlanManualMove(Context& ctx) { PlanMove(ctx, manualAxes(ctx.state), true); }

void OnMoveReport(Context& ctx, int code) {
    ControllerState& s = ctx.state;
    auto setFlagAndCheckPartner = [&] {
        if (code == 255) {
            s.stringDone = true;
            return s.fretDone;
        }
        s.fretDone = true;
        return s.stringDone;
    };
    if (s.manualMode && setFlagAndCheckPartner()) completeJoin(ctx, manualAxes(s), true);
    if (s.automaticMode && setFlagAndCheckPartner()) completeJoin(ctx, songAxes(s), false);
}

}  // namespace fretlox
