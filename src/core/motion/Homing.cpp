#include "core/motion/Homing.h"

#include <algorithm>

#include "core/motion/Strokes.h"

namespace fretlox {

ReportTicket Homing::send(int16_t select, int steps, int16_t direction) {
    wire_.fields.motorSelect = select;
    wire_.setSteps(steps);
    wire_.fields.directionByte = direction;
    return wire_.SendFrame();
}

namespace {

const char* motorName(int motor) {
    switch (motor) {
        case kSelectorMotor: return "selector";
        case kCarriageMotor: return "carriage";
        case kPickerMotor: return "picker";
        case kPresserMotor: return "presser";
        default: return "robot";
    }
}

// Whole seconds, rounded up: "4 s", "2 min 7 s".
std::string spanText(int64_t ms) {
    const int64_t s = std::max<int64_t>(1, (ms + 999) / 1000);
    if (s < 60) return std::to_string(s) + " s";
    return std::to_string(s / 60) + " min" + (s % 60 ? " " + std::to_string(s % 60) + " s" : "");
}

}  // namespace

bool Homing::armWait() {
    const auto due = wire_.ledger.allDueAtMs(wire_.nowMs());
    if (!due) return false;
    timers_.arm(TimerId::HomingAfterMoves, static_cast<int>(std::max<int64_t>(1, *due - wire_.nowMs())));
    return true;
}

std::string Homing::waitText() {
    if (!waiting_) return "";
    const int64_t now = wire_.nowMs();
    const auto due = wire_.ledger.allDueAtMs(now);
    if (!due) return "";
    return std::string(kHomingWaitsText) + ": the " + motorName(wire_.ledger.lastDueMotor(now)) +
           "'s move must be over within " + spanText(*due - now) + ". " + kHomingResetText;
}

void Homing::request() {
    giveUpRun();
    // The run given up sends nothing more: its stage 1 may still be timed.
    timers_.stop(TimerId::HomingStage1);
    // With the drivers off nothing moves and nothing will report.
    if ((wire_.fields.controlByte & kMotorsEnabledBit) == 0) wire_.ledger.forgive();
    waiting_ = armWait();
    if (!waiting_) {
        timers_.stop(TimerId::HomingAfterMoves);
        StartHoming();
        return;
    }
    view_.say(waitText());
}

void Homing::startOnceStill() {
    if (!waiting_ || !wire_.ledger.empty(wire_.nowMs())) return;
    waiting_ = false;
    timers_.stop(TimerId::HomingAfterMoves);
    view_.clear();  // the wait is over: its text would outlive it
    StartHoming();
}

void Homing::waitedTooLong() {
    timers_.stop(TimerId::HomingAfterMoves);
    if (!waiting_) return;
    // A frame sent meanwhile (the motor panel's) is owed later still.
    if (!wire_.ledger.empty(wire_.nowMs()) && armWait()) return;
    waiting_ = false;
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

ReportTicket Homing::sendRun(StrokeId id) {
    const Stroke& run = StrokeOf(id);
    return send(run.select(), run.steps, run.direction());
}

void Homing::HomingStage1() {
    timers_.stop(TimerId::HomingStage1);
    wire_.fields.leadByte = StrokeOf(StrokeId::SelectorHomingRun).lead;
    awaited_ = sendRun(StrokeId::SelectorHomingRun);
    awaitedStage_ = 1;
}

// Each stage's frames go out with the lead of the run it starts: the step
// back off the switch before it too.
void Homing::HomingStage(int code) {
    FrameFields& f = wire_.fields;
    switch (code) {
        case 100:  // selector at its switch: one step back, then the carriage
            f.leadByte = StrokeOf(StrokeId::CarriageHomingRun).lead;
            // The carriage run's direction byte: the selector's bit clear.
            send(kSelectSelector, 1, StrokeOf(StrokeId::CarriageHomingRun).direction());
            awaited_ = sendRun(StrokeId::CarriageHomingRun);
            awaitedStage_ = 2;
            break;
        case 120:  // carriage at its switch: one step back, then the picker
            f.leadByte = StrokeOf(StrokeId::PickerHomingRun).lead;
            send(kSelectCarriage, 1, kFirstSense);
            awaited_ = sendRun(StrokeId::PickerHomingRun);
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

void Homing::switchMissing(int code) {
    const char* motor = code == 101 ? "The selector's " : code == 121 ? "The carriage's " : "The picker's ";
    giveUpRun();
    view_.say(std::string(motor) + kSwitchMissingText);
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
