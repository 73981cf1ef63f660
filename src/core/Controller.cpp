#include "core/Controller.h"

#include "core/song/SongLoader.h"

namespace fretlox {

void Controller::ObservedSink::write(const CommandFrame& frame) {
    out_.write(frame);
    owner_.belief_.frameSent(frame);
    if (owner_.observer_) owner_.observer_->frameSent(frame, owner_.context_);
}

Controller::Controller(FrameSink& sink, Timers& timers, Console& console)
    : sink_(*this, sink),
      timers_(timers),
      wait_(timers, console),
      console_(console, wait_),
      wire_(sink_),
      picker_(wire_, timers),
      join_(wire_),
      homing_(wire_, timers, console_),
      motorTest_(wire_, console),
      manual_(wire_, timers, console, join_, picker_),
      song_(wire_, timers, console, join_, picker_) {
    // Only a song waits for the picker; a manual pick ends with the stroke.
    picker_.plucked = [this] {
        if (mode_ == Mode::Automatic) song_.plucked();
    };
    song_.ended = [this] { homing_.forget(); };
    song_.rehome = [this] { startHoming(); };
    wait_.said = [this](const std::string& text) {
        if (observer_) observer_->waitingForRobot(text);
    };
}

void Controller::startUp() {
    Handling handling(*this, {Origin::StartUp});
    homing_.abandon();
    picker_.disarm();
    picker_.reset();
    join_.clear();

    FrameFields& f = wire_.fields;
    f.stepsHigh = 1;
    f.stepsLow = 1;
    f.controlByte = 6;
    f.spareByte = 1;
    f.motorSelect = kSelectNone;
    f.directionByte = kFirstSense;

    // leadByte is still 0 here, so the first frame carries 0 in front.
    console_.showEnableMotors(true);
    applyEnableMotors(true);  // sends frame 1

    for (TimerId id : kAllTimers) timers_.stop(id);

    song_.reset();
    f.leadByte = 31;

    selectMode(Mode::Automatic);

    console_.showEnableMotors(false);
    applyEnableMotors(false);

    // The box is clear now; the same adjustment once more, steps untouched.
    f.controlByte = static_cast<int16_t>(f.controlByte - 1);
    wire_.SendFrame();

    wire_.setSteps(0);
    // Each motor's bit alone (2^m, not the 2^m + 1 that selects it), once each.
    for (int16_t select : {2, 4, 8, 16}) {
        f.motorSelect = select;
        wire_.SendFrame();
    }
}

std::optional<std::string_view> Controller::awaited() const {
    static constexpr const char* kStages[] = {"", "homing stage 1 (report 100)", "homing stage 2 (report 120)",
                                              "homing stage 3 (report 140)", "homing stage 4 (report 127)"};
    if (homing_.waitingForMoves()) return "the moves under way to end before homing";
    if (const int stage = homing_.awaitedStage()) return kStages[stage];
    if (join_.moving()) {
        if (!join_.fretDone() && !join_.stringDone()) return "the carriage and the selector (reports 127 and 255)";
        return join_.fretDone() ? "the selector (report 255)" : "the carriage (report 127)";
    }
    if (manual_.pressPending() || song_.pressPending()) return "the press (report 220)";
    if (song_.playing() && picker_.swingingHome()) return "the picker home (report 112)";
    return std::nullopt;
}

RouteGates Controller::gates(std::optional<ReportTicket> settled) const {
    RouteGates g;
    g.owed = settled.has_value();
    g.homingsOwn = settled && homing_.owns(*settled);
    g.initialised = homing_.initialised();
    g.pickHomeArmed = picker_.homeArmed();
    g.stringDone = join_.stringDone();
    g.fretDone = join_.fretDone();
    g.pressAwaited = manual_.pressPending() || song_.pressPending();
    return g;
}

ReportRoute Controller::onReport(uint8_t code) {
    const ReportRoute route = RouteOf(code, gates(wire_.ledger.settle(code)));
    {
        Handling handling(*this, {Origin::Report, 0, route});
        deliver(route, code);
    }
    if (observer_) observer_->reportReceived(code, route);
    return route;
}

void Controller::deliver(ReportRoute route, uint8_t code) {
    switch (route) {
        case ReportRoute::Tick: motorTest_.onTick(code); break;
        case ReportRoute::HomingStage: homing_.HomingStage(code); break;
        case ReportRoute::MoveDone:
            if (mode_ == Mode::MotorTesting || !join_.onMoveReport(code)) break;
            if (mode_ == Mode::Manual)
                manual_.joined();
            else
                song_.joined();
            break;
        case ReportRoute::HomingComplete: completeHoming(); break;
        case ReportRoute::LiftDone: join_.onLiftDone(); break;
        case ReportRoute::PressDone:
            if (mode_ == Mode::Manual) manual_.pressed();
            if (mode_ == Mode::Automatic) song_.pressed();
            break;
        case ReportRoute::PickerHome: picker_.OnPickerHome(); break;
        default: break;  // dropped
    }
}

void Controller::homeOnceStill() {
    if (!homing_.waitingForMoves() || !wire_.ledger.empty()) return;
    Handling handling(*this, {Origin::HomingButton});
    homing_.startOnceStill();
}

void Controller::completeHoming() {
    // Between two rounds of a repeated song no box stops the music.
    if (!homing_.complete(!song_.betweenRounds())) return;
    song_.homedForNextRound();
    const Place at = manual_.current();
    console_.showManualPosition(at.fret, at.string);
}

namespace {

Origin originOf(TimerId id) {
    switch (id) {
        case TimerId::HomingStage1: return Origin::HomingStage1;
        case TimerId::HomingAfterMoves: return Origin::HomingButton;
        case TimerId::ManualMoveAfterLift: return Origin::ManualMove;
        case TimerId::ManualPick: return Origin::ManualPick;
        case TimerId::PickHomeArm:
        case TimerId::WaitingForRobot:
        case TimerId::SongClock: return Origin::Other;
        case TimerId::NextNote:
        case TimerId::NoteLength:
        case TimerId::SongMoveAfterLift: return Origin::SongStep;
    }
    return Origin::Other;
}

}  // namespace

void Controller::onTimer(TimerId id) {
    Handling handling(*this, {originOf(id)});
    switch (id) {
        case TimerId::NextNote: song_.NextNote(); break;
        case TimerId::NoteLength: song_.noteLengthDone(); break;
        case TimerId::SongMoveAfterLift: song_.lifted(); break;
        case TimerId::ManualPick: manual_.pick(homing_.initialised()); break;
        case TimerId::ManualMoveAfterLift: manual_.lifted(); break;
        case TimerId::HomingStage1:
            picker_.reset();
            homing_.HomingStage1();
            break;
        case TimerId::PickHomeArm:
            timers_.stop(TimerId::PickHomeArm);
            picker_.armHomeReport();
            break;
        case TimerId::WaitingForRobot: wait_.tick(); break;
        case TimerId::SongClock: song_.clockTick(); break;
        case TimerId::HomingAfterMoves: homing_.waitedTooLong(); break;
    }
}

void Controller::applyEnableMotors(bool checked) {
    Handling handling(*this, {context_.origin == Origin::StartUp ? Origin::StartUp : Origin::EnableMotors});
    wire_.setSteps(0);
    wire_.fields.controlByte = static_cast<int16_t>(wire_.fields.controlByte + (checked ? 1 : -1));
    wire_.SendFrame();
}

void Controller::sendResetPulse() {
    Handling handling(*this, {Origin::ResetPulse});
    FrameFields& f = wire_.fields;
    f.leadByte = 31;
    f.controlByte = static_cast<int16_t>(f.controlByte - 4);
    wire_.SendFrame();
    f.controlByte = static_cast<int16_t>(f.controlByte + 4);
    wire_.SendFrame();
}

void Controller::selectMode(Mode mode) {
    Handling handling(*this, {Origin::Other});
    // A song holds the mode until it ends; the only option left to click is
    // the one already selected, and clicking it must not stall the song.
    if (song_.playing()) {
        console_.showMode(mode_);
        return;
    }
    console_.showMode(mode);
    wait_.statusShown("");  // the window clears the status line on a mode change; a wait gives back nothing older
    manual_.drop();
    if (mode == Mode::Manual) manual_.enter();
    join_.clear();
    homing_.abandon();
    mode_ = mode;
    wire_.fields.leadByte = mode == Mode::MotorTesting ? 31 : 1;
}

void Controller::warnIfMotorsDisabled() {
    if ((wire_.fields.controlByte & kMotorsEnabledBit) == 0) console_.showStatus(kMotorsDisabledText);
}

void Controller::startHoming() {
    Handling handling(*this, {Origin::HomingButton});
    // A song's chain would run on under the homing and plan its next note from
    // where it left the robot, not from where the homing puts it: the homing
    // ends the song at once. Between two rounds the song asked for it.
    if (!song_.betweenRounds()) song_.abandon(kSongCancelledText);
    warnIfMotorsDisabled();
    homing_.request();
    join_.clear();
    manual_.homed();
}

void Controller::loadSong() {
    if (mode_ != Mode::Automatic) return;
    Handling handling(*this, {Origin::SongStep});
    if (song_.playing()) return;  // its button is disabled; a song never changes under the player
    if (LoadSong(console_, song_.song(), homing_.initialised())) predictLoadedSong();
}

void Controller::predictLoadedSong() {
    if (!predictor_) return;
    const LoadedSong& loaded = song_.song();
    Song song;
    for (int n = 1; n <= loaded.noteCount; ++n)
        song.notes.push_back({NoteAt(loaded.board, n), NoteAt(loaded.string, n), NoteAt(loaded.lengthMs, n), ""});
    song_.setPrediction(predictor_(song));
}

void Controller::loadSongFrom(const Song& song) {
    if (mode_ != Mode::Automatic) return;
    Handling handling(*this, {Origin::SongStep});
    if (song_.playing()) return;
    if (!homing_.initialised()) {
        console_.warn(kLoadNeedsHomingText, kLoadNeedsHomingTitle);
        return;
    }
    if (song.notes.empty()) {
        console_.warn("The song was not loaded: it has no notes.\nThe song loaded before stays loaded.",
                      kSongRefusedTitle);
        return;
    }
    ApplySong(console_, song_.song(), song);
    predictLoadedSong();
}

void Controller::playSong() {
    if (mode_ != Mode::Automatic) return;
    Handling handling(*this, {Origin::SongStep});
    song_.playSong(homing_.initialised());
}

void Controller::stopSong() {
    if (mode_ != Mode::Automatic) return;
    Handling handling(*this, {Origin::SongStep});
    song_.stopSong();
}

void Controller::pauseSong() {
    Handling handling(*this, {Origin::SongStep});
    song_.pauseSong();
}

void Controller::resumeSong() {
    Handling handling(*this, {Origin::SongStep});
    song_.resumeSong();
}

void Controller::setTempo(int percent) {
    Handling handling(*this, {Origin::SongStep});
    song_.setTempo(percent);
}

void Controller::setRepeat(bool on) { song_.setRepeat(on); }

void Controller::fretboardClick(int fret, int row) {
    if (mode_ != Mode::Manual) return;
    Handling handling(*this, {Origin::FretboardClick});
    warnIfMotorsDisabled();
    manual_.play(fret, row, homing_.initialised());
}

void Controller::motorOn(int motor, const std::string& entryText) {
    if (mode_ != Mode::MotorTesting) return;
    Handling handling(*this, {Origin::MotorOn, motor});
    warnIfMotorsDisabled();
    motorTest_.motorOn(motor, entryText);
}

void Controller::motorOff(int motor) {
    Handling handling(*this, {Origin::MotorOff, motor});
    motorTest_.motorOff(motor);
}

void Controller::directionClick(int motor, bool checked) {
    Handling handling(*this, {Origin::Other});
    motorTest_.directionClick(motor, checked);
}

void Controller::linkLost() {
    Handling handling(*this, {Origin::Other});
    song_.abandon(kSongPortLostText);
}

ControllerSnapshot Controller::snapshot() const {
    ControllerSnapshot s;
    static_cast<FrameFields&>(s) = wire_.fields;

    s.initialised = homing_.initialised();
    s.homingAwaitingFinal = homing_.awaitingFinal();
    s.automaticMode = mode_ == Mode::Automatic;
    s.manualMode = mode_ == Mode::Manual;
    s.firstManualPress = manual_.firstPressPending();
    s.stringDone = join_.stringDone();
    s.fretDone = join_.fretDone();
    s.pickHomeArmed = picker_.homeArmed();
    s.pickSide = picker_.side() == PickSide::Right ? "right" : "left";

    s.songCurrentFret = song_.current().fret;
    s.songCurrentString = song_.current().string;
    s.songTargetFret = song_.target().fret;
    s.songTargetString = song_.target().string;
    s.manualCurrentFret = manual_.current().fret;
    s.manualCurrentString = manual_.current().string;
    s.manualTargetFret = manual_.target().fret;
    s.manualTargetString = manual_.target().string;

    const LoadedSong& song = song_.song();
    s.songTitle = song.title;
    s.songLoaded = song.loaded;
    s.noteCount = song.noteCount;
    s.noteIndex = song_.noteIndex();
    s.songFinished = song_.finished();
    s.songCancelled = song_.cancelled();
    s.tempoPercent = song_.tempo();
    s.noteBoard = song.board;
    s.noteString = song.string;
    s.noteLength = song.lengthMs;
    s.noteLyric = song.lyric;
    return s;
}

}  // namespace fretlox
