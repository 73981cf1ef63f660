#include "core/Controller.h"

#include "core/motion/ManualPress.h"
#include "core/motion/MovePlanner.h"
#include "core/motion/Strokes.h"
#include "core/song/SongLoader.h"
#include "core/song/Sequencer.h"

namespace fretlox {

void Controller::ObservedSink::write(const CommandFrame& frame) {
    out_.write(frame);
    if (owner_.observer_) owner_.observer_->frameSent(frame, owner_.context_);
}

Controller::Controller(FrameSink& sink, Timers& timers, Console& console)
    : sink_(*this, sink), ctx_{state_, sink_, timers, console} {}

void Controller::startUp() {
    Handling handling(*this, {Origin::StartUp});
    ControllerState& s = state_;
    s.homingAwaitingFinal = false;
    s.pickHomeArmed = false;
    s.stringDone = false;
    s.fretDone = false;

    s.stepsHigh = 1;
    s.stepsLow = 1;
    s.controlByte = 6;
    s.spareByte = 1;
    s.motorSelect = kSelectNone;
    s.directionByte = 1;
    s.pickSide = "left";

    // leadByte is still 0 here, so the first frame carries 0 in front.
    ctx_.console.showEnableMotors(true);
    applyEnableMotors(true);  // sends frame 1

    for (TimerId id : kAllTimers) ctx_.timers.stop(id);

    s.initialised = false;
    s.songCancelled = false;
    s.leadByte = 31;

    selectMode(Mode::Automatic);

    ctx_.console.showEnableMotors(false);
    applyEnableMotors(false);

    // The box is clear now; the same adjustment once more, steps untouched.
    s.controlByte = static_cast<int16_t>(s.controlByte - 1);
    SendFrame(ctx_);

    EncodeSteps(s, 0);
    for (int16_t select : {2, 4, 8, 16}) {
        s.motorSelect = select;
        SendFrame(ctx_);
    }
}

namespace {

// Answers nothing: tells which way a report will go before it goes there.
class NoHandlers : public ReportHandlers {
    void OnTick(int) override {}
    void HomingStage(int) override {}
    void OnMoveReport(int) override {}
    void OnHomingComplete() override {}
    void OnLiftDone() override {}
    void OnPressDone() override {}
    void OnPickerHome() override {}
};

Origin originOf(TimerId id) {
    switch (id) {
        case TimerId::HomingStage1: return Origin::HomingStage1;
        case TimerId::ManualMoveAfterLift: return Origin::ManualMove;
        case TimerId::ManualPick: return Origin::ManualPick;
        case TimerId::PickHomeArm: return Origin::Other;
        default: return Origin::SongStep;
    }
}

}  // namespace

ReportRoute Controller::onReport(uint8_t code) {
    NoHandlers none;
    Handling handling(*this, {Origin::Report, 0, DispatchReport(code, state_, none)});
    const ReportRoute route = DispatchReport(code, state_, *this);
    if (observer_) observer_->reportReceived(code, route);
    return route;
}

void Controller::onTimer(TimerId id) {
    Handling handling(*this, {originOf(id)});
    switch (id) {
        case TimerId::NextNote: NextNote(ctx_); break;
        case TimerId::NoteLength: NoteLengthStep(ctx_); break;
        case TimerId::ManualPick: OnTimer3(ctx_); break;
        case TimerId::HomingStage1: OnTimer4(ctx_); break;
        case TimerId::PickHomeArm: OnTimer5(ctx_); break;
        case TimerId::ManualMoveAfterLift: OnTimer7(ctx_); break;
        case TimerId::SongMoveAfterLift: OnTimer8(ctx_); break;
    }
}

void Controller::applyEnableMotors(bool checked) {
    Handling handling(*this, {context_.origin == Origin::StartUp ? Origin::StartUp : Origin::EnableMotors});
    EncodeSteps(state_, 0);
    state_.controlByte = static_cast<int16_t>(state_.controlByte + (checked ? 1 : -1));
    SendFrame(ctx_);
}

void Controller::sendResetPulse() {
    Handling handling(*this, {Origin::ResetPulse});
    state_.leadByte = 31;
    state_.controlByte = static_cast<int16_t>(state_.controlByte - 4);
    SendFrame(ctx_);
    state_.controlByte = static_cast<int16_t>(state_.controlByte + 4);
    SendFrame(ctx_);
}

void Controller::selectMode(Mode mode) {
    ControllerState& s = state_;
    ctx_.console.showMode(mode);
    if (mode == Mode::Manual) {
        s.manualCurrentFret = 0;
        s.manualCurrentString = 0;
        s.firstManualPress = true;
        ctx_.console.showManualPosition(0, 0);
    }
    s.stringDone = false;
    s.fretDone = false;
    s.homingAwaitingFinal = false;
    s.automaticMode = mode == Mode::Automatic;
    s.manualMode = mode == Mode::Manual;
    s.leadByte = mode == Mode::MotorTesting ? 31 : 1;
    s.initialised = false;
}

void Controller::startHoming() {
    Handling handling(*this, {Origin::HomingButton});
    fretlox::StartHoming(ctx_);
}
void Controller::loadSong() { fretlox::LoadSong(ctx_); }
void Controller::playSong() { fretlox::PlaySong(ctx_); }
void Controller::stopSong() { fretlox::StopSong(ctx_); }
void Controller::fretboardClick(int column, int element) {
    Handling handling(*this, {Origin::FretboardClick});
    fretlox::FretboardClick(ctx_, column, element);
}
void Controller::motorOn(int motor, const std::string& entryText) {
    Handling handling(*this, {Origin::MotorOn, motor});
    motorTest_.On(ctx_, motor, entryText);
}
void Controller::motorOff(int motor) {
    Handling handling(*this, {Origin::MotorOff, motor});
    motorTest_.Off(ctx_, motor);
}
void Controller::directionClick(int motor, bool checked) { motorTest_.DirectionClick(ctx_, motor, checked); }

void Controller::OnTick(int motor) { motorTest_.OnTick(ctx_, motor); }
void Controller::HomingStage(int code) { fretlox::HomingStage(ctx_, code); }
void Controller::OnMoveReport(int code) { fretlox::OnMoveReport(ctx_, code); }
void Controller::OnHomingComplete() { homingCompletion_.onFinalReport(ctx_); }
void Controller::OnLiftDone() { fretlox::OnLiftDone(ctx_); }
void Controller::OnPressDone() { fretlox::OnPressDone(ctx_); }
void Controller::OnPickerHome() { fretlox::OnPickerHome(ctx_); }

}  // namespace fretlox
