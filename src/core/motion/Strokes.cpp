#include "core/motion/Strokes.h"

namespace fretlox {
namespace {

void restMotorAndSteps(ControllerState& s) {
    s.motorSelect = kSelectNone;
    EncodeSteps(s, 0);
}

void presserStroke(Context& ctx, int steps, int16_t direction) {
    ControllerState& s = ctx.state;
    s.motorSelect = kSelectPresser;
    EncodeSteps(s, steps);
    s.directionByte = direction;
    SendFrame(ctx);
    restMotorAndSteps(s);
}

}  // namespace

void PressStroke(Context& ctx) { presserStroke(ctx, kPressSteps, 17); }

void LiftStroke(Context& ctx) { presserStroke(ctx, kLiftSteps, 1); }

void PickRight(Context& ctx) {
    ControllerState& s = ctx.state;
    s.leadByte = 63;
    s.motorSelect = kSelectPicker;
    EncodeSteps(s, kPickRightSteps);
    s.directionByte = 9;
    SendFrame(ctx);
    restMotorAndSteps(s);
    s.leadByte = 31;
    s.pickSide = "right";
    ctx.timers.arm(TimerId::PickHomeArm, kPickHomeArmDelayMs);
    if (s.automaticMode) ctx.timers.arm(TimerId::NextNote, kNextNoteAfterPickMs);
}

void PickLeft(Context& ctx) {
    ControllerState& s = ctx.state;
    s.pickHomeArmed = true;
    s.leadByte = 63;
    s.motorSelect = kSelectPicker;
    EncodeSteps(s, kPickLeftSteps);
    s.directionByte = 1;
    SendFrame(ctx);
    s.leadByte = 31;
    restMotorAndSteps(s);
    s.pickSide = "left";
}

void DoPick(Context& ctx) {
    if (ctx.state.pickSide == "right")
        PickLeft(ctx);
    else
        PickRight(ctx);
}

void OnTimer3(Context& ctx) {
    ctx.timers.stop(TimerId::ManualPick);
    DoPick(ctx);
}

void OnTimer5(Context& ctx) {
    ctx.timers.stop(TimerId::PickHomeArm);
    ctx.state.pickHomeArmed = true;
}

void OnPickerHome(Context& ctx) {
    ControllerState& s = ctx.state;
    s.motorSelect = kSelectPicker;
    EncodeSteps(s, 1);
    SendFrame(ctx);
    s.pickHomeArmed = false;
    if (s.automaticMode) ctx.timers.arm(TimerId::NextNote, kNextNoteAfterPickMs);
}

void OnLiftDone(Context& ctx) {
    ctx.state.stringDone = false;
    ctx.state.fretDone = false;
}

void OnPressDone(Context& ctx) {
    ControllerState& s = ctx.state;
    if (s.manualMode) ctx.timers.arm(TimerId::ManualPick, 1);
    if (s.automaticMode) ctx.timers.arm(TimerId::NoteLength, NoteAt(s.noteLength, s.noteIndex));
}

}  // namespace fretlox
