#include "core/motion/Homing.h"

#include "core/motion/Strokes.h"

namespace fretlox {

ReportTicket Homing::send(int16_t select, int steps, int16_t direction) {
    wire_.fields.motorSelect = select;
    wire_.setSteps(steps);
    wire_.fields.directionByte = direction;
    return wire_.SendFrame();
}

void Homing::request() {
    giveUpRun();
    // With the drivers off nothing moves and nothing will report.
    if ((wire_.fields.controlByte & kMotorsEnabledBit) == 0) wire_.ledger.forgive();
    if (wire_.ledger.empty()) {
        waiting_ = false;
        timers_.stop(TimerId::HomingAfterMoves);
        StartHoming();
        return;
    }
    view_.say(kHomingWaitsText);
    // Pressed again while waiting: the first press's deadline stands.
    if (!waiting_) timers_.arm(TimerId::HomingAfterMoves, kHomingWaitForMovesMs);
    waiting_ = true;
}

void Homing::startOnceStill() {
    if (!waiting_ || !wire_.ledger.empty()) return;
    waiting_ = false;
    timers_.stop(TimerId::HomingAfterMoves);
    view_.clear();  // the wait is over: its text would outlive it
    StartHoming();
}

void Homing::waitedTooLong() {
    timers_.stop(TimerId::HomingAfterMoves);
    if (!waiting_) return;
    waiting_ = false;
    wire_.ledger.forgive();
    view_.say(kHomingWaitedText);
    StartHoming();
}

void Homing::StartHoming() {
    initialised_ = false;
    LiftStroke(wire_);
    awaitedStage_ = 0;
    awaited_ = 0;
    timers_.arm(TimerId::HomingStage1, kHomingStartDelayMs);
}

void Homing::HomingStage1() {
    timers_.stop(TimerId::HomingStage1);
    wire_.fields.leadByte = 29;
    awaited_ = send(kSelectSelector, kHomingRunSteps, kFirstSense | DirectionBit(kSelectorMotor));
    awaitedStage_ = 1;
}

void Homing::HomingStage(int code) {
    FrameFields& f = wire_.fields;
    switch (code) {
        case 100:  // selector at its switch: one step back, then the carriage
            f.leadByte = 27;
            send(kSelectSelector, 1, kFirstSense | DirectionBit(kCarriageMotor));
            awaited_ = send(kSelectCarriage, kHomingRunSteps, kFirstSense | DirectionBit(kCarriageMotor));
            awaitedStage_ = 2;
            break;
        case 120:  // carriage at its switch: one step back, then the picker
            f.leadByte = 7;
            send(kSelectCarriage, 1, kFirstSense);
            awaited_ = send(kSelectPicker, kHomingRunSteps, kFirstSense);
            awaitedStage_ = 3;
            break;
        case 140:  // picker home: one step, then the carriage out to fret 1
            f.leadByte = 31;
            send(kSelectPicker, 1, f.directionByte);
            awaited_ = send(kSelectCarriage, 318, kFirstSense);
            send(2, 141, kFirstSense);
            awaitedStage_ = 4;
            break;
        default:
            break;
    }
}

bool Homing::complete(bool withBox) {
    if (boxOpen_) return false;
    if (withBox) {
        boxOpen_ = true;
        view_.inform(kHomingDoneText, kHomingDoneTitle);
        boxOpen_ = false;
    }
    initialised_ = true;
    awaitedStage_ = 0;
    awaited_ = 0;
    return true;
}

}  // namespace fretlox
