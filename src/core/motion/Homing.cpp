#include "core/motion/Homing.h"

#include "core/motion/Strokes.h"

namespace fretlox {
namespace {

void send(Context& ctx, int16_t select, int steps, int16_t direction) {
    ctx.state.motorSelect = select;
    EncodeSteps(ctx.state, steps);
    ctx.state.directionByte = direction;
    SendFrame(ctx);
}

}  // namespace

void StartHoming(Context& ctx) {
    ControllerState& s = ctx.state;
    s.initialised = false;
    LiftStroke(ctx);
    s.stringDone = false;
    s.fretDone = false;
    s.manualCurrentFret = 1;
    s.manualCurrentString = 1;
    s.homingAwaitingFinal = false;
    ctx.timers.arm(TimerId::HomingStage1, kHomingStartDelayMs);
}

void OnTimer4(Context& ctx) {
    ctx.timers.stop(TimerId::HomingStage1);
    ctx.state.leadByte = 29;
    ctx.state.pickSide = "left";
    send(ctx, kSelectSelector, kHomingRunSteps, 3);
}

void HomingStage(Context& ctx, int code) {
    ControllerState& s = ctx.state;
    switch (code) {
        case 100:  // selector at its switch: one step back, then the carriage
            s.leadByte = 27;
            send(ctx, kSelectSelector, 1, 5);
            send(ctx, kSelectCarriage, kHomingRunSteps, 5);
            break;
        case 120:  // carriage at its switch: one step back, then the picker
            s.leadByte = 7;
            send(ctx, kSelectCarriage, 1, 1);
            send(ctx, kSelectPicker, kHomingRunSteps, 1);
            break;
        case 140:  // picker home: one step, then the carriage out to fret 1
            s.leadByte = 31;
            send(ctx, kSelectPicker, 1, s.directionByte);
            send(ctx, kSelectCarriage, 318, 1);
            send(ctx, 2, 141, 1);
            s.homingAwaitingFinal = true;
            break;
        default:
            break;
    }
}

void HomingCompletion::onFinalReport(Context& ctx) {
    if (boxOpen_) return;
    boxOpen_ = true;
    ctx.console.inform(kHomingDoneText, kHomingDoneTitle);
    boxOpen_ = false;
    ctx.state.initialised = true;
    ctx.state.homingAwaitingFinal = false;
    ctx.console.showManualPosition(ctx.state.manualCurrentFret, ctx.state.manualCurrentString);
}

}  // namespace fretlox
