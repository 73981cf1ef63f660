#include "core/Controller.h"

#include <optional>
#include <string_view>
#include <utility>

#include "core/RobotWait.h"
#include "core/View.h"
#include "core/live/LivePlayer.h"
#include "core/motion/Homing.h"
#include "core/motion/ManualPlayer.h"
#include "core/motion/ModePlayer.h"
#include "core/motion/MotorTest.h"
#include "core/motion/MoveJoin.h"
#include "core/motion/Picker.h"
#include "core/song/SongLoader.h"
#include "core/song/SongPlayer.h"
#include "core/song/SongQueue.h"
#include "core/wire/Wire.h"

namespace fretlox {

// Every behaviour and what they share. Also the line the behaviours write
// to: each frame is noted in the belief and told to the observer with what
// the controller was handling when it left.
struct Controller::Parts final : FrameSink {
    Parts(FrameSink& line, Timers& t, Console& console)
        : out(line),
          timers(t),
          view(console),
          wait(t, view),
          wire(*this, t),
          picker(wire, t),
          join(wire),
          homing(wire, t, view),
          motorTest(wire, view),
          manual(wire, t, view, join, picker),
          song(wire, t, view, join, picker),
          queue(view, song),
          live(wire, t, view, join, picker) {}

    void write(const CommandFrame& frame) override {
        out.write(frame);
        belief.frameSent(frame, wire.lastEffect());
        if (observer) observer->frameSent(frame, context);
    }

    RouteGates gates(const Settlement& settled) const;
    std::optional<std::string_view> awaited() const;
    void deliver(ReportRoute route, uint8_t code);
    void completeHoming();
    void homeOnceStill();
    void loadAt(const std::string& path);
    void predictLoadedSong();
    void warnIfMotorsDisabled();
    bool refuseUnconnected();
    void leaveLive();
    void dropUnderWay(const char* songText);
    void stopChains(const char* songText);
    void sendStartUpFrames();
    void enableMotors(bool checked);
    void restarted();
    void startAfresh();
    void frameLost();
    std::string connectionText() const;

    FrameSink& out;
    Timers& timers;
    View view;
    RobotWait wait;
    Wire wire;
    Picker picker;
    MoveJoin join;
    Homing homing;
    MotorTest motorTest;
    ManualPlayer manual;
    SongPlayer song;
    SongQueue queue;
    LivePlayer live;
    Mode mode = Mode::MotorTesting;
    // The current mode's player; none while motor testing.
    ModePlayer* player = nullptr;
    TrafficObserver* observer = nullptr;
    FrameContext context;
    int depth = 0;
    SongPredictor predictor;
    RobotSettings settings;
    SongImporter* importer = nullptr;
    std::string songAtStart;  // named at start, loaded once homing completes
    RobotBelief belief;
    // What the link said of itself last; nothing before it spoke.
    std::optional<LinkState> link;
    // The line came back or another port was chosen: where the mechanism
    // stands is not known until a homing completes. What the console said of
    // it; empty once a homing has done it.
    std::string rehomeText;
    // When the robot last sent a byte on this line; nothing since it opened.
    std::optional<int64_t> heardAtMs;
    // A hello came then: the next byte, if it comes at once, may be its version.
    std::optional<int64_t> helloAtMs;
    // The firmware said hello on this line, and the version it gave (10 x
    // major + minor), if it gave one. A firmware that says nothing is as welcome.
    bool helloHeard = false;
    std::optional<int> firmwareVersion;
    std::string lapsedText() const;
    void notice(const std::string& text);
    // An order to the operator that has been obeyed is no news.
    void clearIfSaid(const std::string& text) {
        if (!text.empty() && view.state().message == text) view.clear();
    }
};

// Sets what the controller is handling for the frames sent meanwhile; a
// modal box's nested events get their own and the outer one comes back.
// When the outermost event is done, the wait for the robot is looked at;
// after every event the console is told what changed.
class Controller::Handling {
public:
    Handling(Parts& p, FrameContext context) : p_(p), saved_(p.context) {
        p.context = context;
        ++p.depth;
    }
    ~Handling() {
        p_.context = saved_;
        if (--p_.depth == 0) {
            // The last report owed, or a frame that forgave the rest, lets a
            // waiting homing go.
            p_.homeOnceStill();
            p_.wait.update(p_.awaited());
        }
        // Inside a box's event loop too: the line is what it is now, whatever
        // the operator is reading.
        const std::string connection = p_.connectionText();
        if (connection != p_.view.state().connection) p_.view.edit().connection = connection;
        p_.view.publish();
    }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;

private:
    Parts& p_;
    FrameContext saved_;
};

namespace {

// The lead byte a mode's frames carry: the motor panel's asks for ticks.
int16_t modeLead(Mode mode) { return mode == Mode::MotorTesting ? 31 : 1; }

// A hello's two bytes leave the board back to back; a USB adapter may hold
// the second up to 16 ms.
constexpr int64_t kVersionWithinMs = 50;

std::string openFailureText(const std::string& port, const std::string& why) {
    return "Could not open serial port " + port + ": " + why + ". " + kChoosePortText +
           ", or start Fretlox with --port DEVICE, or with --simulate to try it without a robot.";
}

Origin originOf(TimerId id) {
    switch (id) {
        case TimerId::HomingStage1: return Origin::HomingStage1;
        case TimerId::HomingAfterMoves: return Origin::HomingButton;
        case TimerId::ManualMoveAfterLift: return Origin::ManualMove;
        case TimerId::ManualPick: return Origin::ManualPick;
        case TimerId::LiveSwing: return Origin::LiveNote;
        case TimerId::PickHomeArm:
        case TimerId::WaitingForRobot:
        case TimerId::SongClock: return Origin::Other;
        case TimerId::NextNote:
        case TimerId::NoteLength:
        case TimerId::SongMoveAfterLift:
        case TimerId::SongLift: return Origin::SongStep;
    }
    return Origin::Other;
}

}  // namespace

Controller::Controller(FrameSink& sink, Timers& timers, Console& console)
    : parts_(std::make_unique<Parts>(sink, timers, console)) {
    Parts& p = *parts_;
    p.picker.plucked = [&p] {
        if (p.player) p.player->plucked();
    };
    p.song.ended = [&p] {
        p.homing.forget();
        p.queue.songEnded(p.song.cancelled());
    };
    p.queue.actions.initialised = [&p] { return p.homing.initialised(); };
    p.queue.actions.home = [this] { startHoming(); };
    p.queue.actions.loaded = [&p] { p.predictLoadedSong(); };
    p.song.rehome = [this] { startHoming(); };
    // Unticked while a note was under way: the fretboard gets the robot once it is done.
    p.live.becameIdle = [&p] {
        if (p.view.state().liveMidi || p.player != &p.live) return;
        p.leaveLive();
    };
    p.wait.said = [&p](const std::string& text) {
        if (p.observer) p.observer->waitingForRobot(text);
    };
}

Controller::~Controller() = default;

void Controller::startUp() {
    Parts& p = *parts_;
    Handling handling(p, {Origin::StartUp});
    p.homing.abandon();
    p.picker.disarm();
    p.picker.reset();
    p.join.clear();
    for (TimerId id : kAllTimers) p.timers.stop(id);
    p.song.reset();
    selectMode(Mode::Automatic);
    p.sendStartUpFrames();
}

// The seven frames a board hears first, from the console's start or after
// its own reset: the drivers on and then off, and each motor's bit alone.
// They leave the "Enable Motors" box clear, as a board that has just reset
// has its drivers off, and the lead byte the songs and the fretboard use.
void Controller::Parts::sendStartUpFrames() {
    FrameFields& f = wire.fields;
    f.stepsHigh = 1;
    f.stepsLow = 1;
    f.controlByte = 6;
    f.spareByte = 1;
    f.motorSelect = kSelectNone;
    f.directionByte = kFirstSense;
    // The lead byte is not yet set in the first frame a console sends: 0.
    f.leadByte = 0;
    enableMotors(true);
    f.leadByte = 1;
    enableMotors(false);

    // The box is clear now; the same adjustment once more, steps untouched.
    f.controlByte = static_cast<int16_t>(f.controlByte - 1);
    wire.SendFrame();

    wire.setSteps(0);
    // Each motor's bit alone (2^m, not the 2^m + 1 that selects it), once each.
    for (int16_t select : {2, 4, 8, 16}) {
        f.motorSelect = select;
        wire.SendFrame();
    }
}

std::optional<std::string_view> Controller::Parts::awaited() const {
    static constexpr const char* kStages[] = {"", "homing stage 1 (report 100)", "homing stage 2 (report 120)",
                                              "homing stage 3 (report 140)", "homing stage 4 (report 127)"};
    if (homing.announcing()) return std::nullopt;
    if (homing.waitingForMoves()) return "the moves under way to end before homing";
    if (const int stage = homing.awaitedStage()) return kStages[stage];
    if (join.moving()) {
        if (!join.fretDone() && !join.stringDone()) return "the carriage and the selector (reports 127 and 255)";
        return join.fretDone() ? "the selector (report 255)" : "the carriage (report 127)";
    }
    if (player && player->pressPending()) return "the press (report 220)";
    if (song.playing() && picker.swingingHome()) return "the picker home (report 112)";
    return std::nullopt;
}

RouteGates Controller::Parts::gates(const Settlement& settled) const {
    RouteGates g;
    g.owed = settled.ticket.has_value();
    g.lapsed = settled.expired;
    g.homingsOwn = settled.ticket && homing.owns(*settled.ticket);
    g.initialised = homing.initialised();
    g.pickHomeArmed = picker.homeArmed();
    g.stringDone = join.stringDone();
    g.fretDone = join.fretDone();
    g.pressAwaited = player && player->pressPending();
    g.liftAwaited = player && player->liftAwaited();
    return g;
}

ReportRoute Controller::onReport(uint8_t code) {
    Parts& p = *parts_;
    const int64_t now = p.timers.nowMs();
    p.heardAtMs = now;
    // The version follows its hello on the line at once; later, or after
    // another byte, a byte of its range is nobody's.
    const bool versionDue = p.helloAtMs && now - *p.helloAtMs <= kVersionWithinMs;
    p.helloAtMs.reset();
    RouteGates gates = p.gates(p.wire.ledger.settle(code, now));
    gates.versionDue = versionDue;
    const ReportRoute route = RouteOf(code, gates);
    // Heard as it arrives, before its handler opens a box whose event loop
    // brings the next report in.
    if (p.observer) p.observer->reportReceived(code, route);
    {
        Handling handling(p, {Origin::Report, 0, route});
        p.deliver(route, code);
    }
    if (route == ReportRoute::HomingComplete && !p.songAtStart.empty()) {
        // Not while the box of an earlier completion is open, and only where
        // songs load: it waits for a homing in automatic mode.
        if (!p.homing.initialised() || p.mode != Mode::Automatic || p.song.playing()) return route;
        Handling handling(p, {Origin::SongStep});
        const std::string path = std::exchange(p.songAtStart, std::string());
        p.view.note(View::Note::PendingSong, "");
        p.loadAt(path);
    }
    return route;
}

void Controller::reportsBegin() { parts_->view.hold(true); }

void Controller::reportsEnd() { parts_->view.hold(false); }

void Controller::Parts::deliver(ReportRoute route, uint8_t code) {
    switch (route) {
        case ReportRoute::Tick:
            belief.tick(code);
            motorTest.onTick(code);
            break;
        case ReportRoute::HomingStage: homing.HomingStage(code); break;
        case ReportRoute::MoveDone:
            if (player && join.OnMoveReport(code)) player->joined();
            break;
        case ReportRoute::HomingComplete: completeHoming(); break;
        case ReportRoute::HomingSwitchMissing:
            homing.switchMissing(code);
            queue.homingFailed();
            // The board switched the drivers off: every motor stopped where it stood.
            belief.forget();
            break;
        case ReportRoute::LiftDone:
            join.OnLiftDone();
            if (player) player->liftReported();
            break;
        case ReportRoute::PressDone:
            if (player) player->pressed();
            break;
        case ReportRoute::PickerHome: picker.OnPickerHome(); break;
        case ReportRoute::Hello: restarted(); break;
        case ReportRoute::FirmwareVersion: firmwareVersion = code; break;
        case ReportRoute::LineError: frameLost(); break;
        case ReportRoute::PressRefused: startAfresh(); break;
        default: break;  // dropped
    }
}

void Controller::Parts::homeOnceStill() {
    if (!homing.waitingForMoves() || !wire.ledger.empty(timers.nowMs())) return;
    Handling handling(*this, {Origin::HomingButton});
    homing.startOnceStill();
}

void Controller::Parts::completeHoming() {
    // Between two rounds of a repeated song, or two songs of the queue, no
    // box stops the music.
    if (!homing.complete(!song.betweenRounds() && !queue.homingBetween())) return;
    // "Home the robot" is done: said on, it would be an order already obeyed.
    clearIfSaid(rehomeText);
    clearIfSaid(kSentByHandText);
    rehomeText.clear();
    song.homedForNextRound();
    queue.homed();
    if (player == &live) live.ready();
    const Place at = manual.current();
    view.edit().manualPosition = {at.fret, at.string};
}

void Controller::onTimer(TimerId id) {
    Parts& p = *parts_;
    Handling handling(p, {originOf(id)});
    switch (id) {
        case TimerId::NextNote: p.song.NextNote(); break;
        case TimerId::NoteLength: p.song.noteLengthDone(); break;
        case TimerId::SongMoveAfterLift: p.song.lifted(); break;
        case TimerId::SongLift: p.song.liftNow(); break;
        case TimerId::ManualPick: p.manual.pick(p.homing.initialised()); break;
        case TimerId::ManualMoveAfterLift: p.manual.lifted(); break;
        case TimerId::HomingStage1:
            p.picker.reset();
            p.homing.HomingStage1();
            break;
        case TimerId::PickHomeArm:
            p.timers.stop(TimerId::PickHomeArm);
            p.picker.armHomeReport();
            break;
        case TimerId::WaitingForRobot:
            // Inside a box's event loop no event's end looks at the wait: this one does.
            if (p.wait.awaits(p.awaited()))
                p.wait.tick(p.lapsedText());
            else
                p.wait.update(p.awaited());
            break;
        case TimerId::SongClock: p.song.clockTick(); break;
        case TimerId::HomingAfterMoves: p.homing.waitedTooLong(); break;
        case TimerId::LiveSwing: p.live.swingOver(); break;
    }
}

void Controller::linkChanged(const LinkState& state) {
    Parts& p = *parts_;
    Handling handling(p, {Origin::Other});
    const std::optional<LinkState> before = std::exchange(p.link, state);
    const std::string notConnected = "Not connected: " + state.port;
    // Another line, or the same one again: nothing heard on it yet.
    if (!before || before->kind != state.kind || before->port != state.port) {
        p.heardAtMs.reset();
        p.helloAtMs.reset();
        p.helloHeard = false;
        p.firmwareVersion.reset();
    }
    switch (state.kind) {
        case LinkState::Kind::Open:
            p.view.note(View::Note::Link, "");
            // The port opened at start is no news, nor the same news twice.
            if (!before || (before->kind == LinkState::Kind::Open && before->port == state.port)) break;
            p.dropUnderWay(kSongPortChangedText);
            p.homing.forget();
            p.belief.forget();
            p.rehomeText = (before->port == state.port ? "The robot's port " + state.port + " is back"
                                                       : "Connected to " + state.port) +
                           ": home the robot (Initialize) before any move, where it stands is not known";
            p.view.say(p.rehomeText);
            break;
        case LinkState::Kind::Unopened:
            // A notice, not a box: the console is usable without the robot,
            // and the operator may be reading something else.
            p.view.note(View::Note::Link, notConnected);
            p.notice(!state.why.empty() && !state.told ? openFailureText(state.port, state.why) : p.connectionText());
            break;
        case LinkState::Kind::Lost:
            // The song ends first, in its own words; the port stays named as
            // lost until it is back.
            p.view.note(View::Note::Link, notConnected);
            p.dropUnderWay(kSongPortLostText);
            // Whatever comes back on this port may have been moved, or reset.
            p.belief.forget();
            p.notice(!state.why.empty() && !state.told ? state.why + " " + p.connectionText() : p.connectionText());
            break;
    }
}

// Nothing the robot owes will come over a line that went away, nor from the
// robot on another port: the runs under way end, and the wait with them.
void Controller::Parts::dropUnderWay(const char* songText) {
    stopChains(songText);
    wire.ledger.forgive();
}

// The queue, the song, the homing and the click under way end where they stand.
void Controller::Parts::stopChains(const char* songText) {
    queue.stop();
    song.abandon(songText);
    if (homing.waitingForMoves() || homing.awaitedStage() != 0 || homing.awaitingFinal()) homing.abandon();
    for (TimerId id : {TimerId::HomingStage1, TimerId::ManualPick, TimerId::ManualMoveAfterLift,
                       TimerId::PickHomeArm})
        timers.stop(id);
    join.clear();
    manual.drop();
    live.drop();
    picker.disarm();
}

// The board has just reset (on the common boards, opening the port resets
// it, and its boot loader swallowed the start-up frames sent meanwhile):
// nothing it was asked will be done, it stands wherever its motors were,
// and it has heard none of the start-up frames. The console starts afresh
// with it, in the mode the operator chose.
void Controller::Parts::restarted() {
    helloHeard = true;
    firmwareVersion.reset();
    helloAtMs = timers.nowMs();
    startAfresh();
}

// The board has reset, whether it said so or refused a press for it.
void Controller::Parts::startAfresh() {
    stopChains(kSongRobotRestartedText);
    wire.ledger.restarted();
    homing.forget();
    belief.forget();
    picker.reset();
    {
        Handling handling(*this, {Origin::StartUp});
        sendStartUpFrames();
    }
    wire.fields.leadByte = modeLead(mode);
    rehomeText = kRobotRestartedText;
    view.say(rehomeText);
}

// The frame the board dropped may have been any of those still on their
// way: a move that never started, a lift or a press that never came, the
// drivers never switched. The moves that did start still end and report,
// and what is owed of the lost one falls due unanswered; but where the
// mechanism stands, and whether a chain under way can go on, is not known.
void Controller::Parts::frameLost() {
    stopChains(kSongLineErrorText);
    homing.forget();
    belief.forget();
    // The drivers as the box shows them: a lost "Enable Motors" would leave
    // them on while the operator reads them off.
    {
        Handling handling(*this, {Origin::LineError});
        wire.setSteps(0);
        wire.fields.motorSelect = kSelectNone;
        wire.SendFrame();
    }
    rehomeText = kLineErrorText;
    view.say(rehomeText);
}

// A connection event for the message area and its history, once: the same
// news twice in a row is one message.
void Controller::Parts::notice(const std::string& text) {
    if (!view.state().messages.empty() && view.state().messages.back() == text) return;
    view.post(text);
}

// What the wait for a report adds once the report can no longer come.
std::string Controller::Parts::lapsedText() const {
    if (!wire.ledger.nothingDue()) return "";
    return ": its move must be over and the report did not come. " + std::string(kLapsedWaitText);
}

// The connection line: the port first, then how it stands. "Connected" only
// once the robot has been heard; "silent" counts from the last byte it sent.
std::string Controller::Parts::connectionText() const {
    if (!link) return "";
    const std::string& port = link->port;
    switch (link->kind) {
        case LinkState::Kind::Open: {
            const std::string notTheRobot = ". Not the robot's port? " + std::string(kChoosePortText);
            if (!heardAtMs) return port + ": opened, no robot heard yet" + (wait.silentSeconds() ? notTheRobot : "");
            const int64_t silentS = (timers.nowMs() - *heardAtMs) / 1000;
            if (wait.silentSeconds() && silentS >= kWaitBeforeSayingS)
                return port + ": robot silent for " + std::to_string(silentS) + " s" + notTheRobot;
            std::string connected = port + ": connected";
            if (firmwareVersion)
                connected += ", firmware " + std::to_string(*firmwareVersion / 10) + "." +
                             std::to_string(*firmwareVersion % 10);
            else if (helloHeard)
                connected += ", firmware of no stated version";
            if (!rehomeText.empty()) return connected + ": home the robot (Initialize) before any move";
            return connected;
        }
        case LinkState::Kind::Unopened:
            return port + ": not connected" + (link->why.empty() ? "" : ": " + link->why) + ". " + kChoosePortText;
        case LinkState::Kind::Lost:
            return port + ": disconnected; Fretlox looks for it every second. " + std::string(kChoosePortText);
    }
    return "";
}

// Nothing reaches the robot: a control that would move it says so instead
// of waiting for reports that cannot come.
bool Controller::Parts::refuseUnconnected() {
    if (!link || link->kind == LinkState::Kind::Open) return false;
    view.say("Not connected: " + link->port + ". Nothing moves until the robot is connected; " +
             kChoosePortText + ".");
    return true;
}

void Controller::applyEnableMotors(bool checked) {
    Parts& p = *parts_;
    Handling handling(p, {Origin::EnableMotors});
    p.enableMotors(checked);
}

void Controller::Parts::enableMotors(bool checked) {
    view.edit().enableMotors = checked;
    if (checked) clearIfSaid(kMotorsDisabledText);
    wire.setSteps(0);
    wire.fields.controlByte = static_cast<int16_t>(wire.fields.controlByte + (checked ? 1 : -1));
    wire.SendFrame();
}

void Controller::sendResetPulse() {
    Parts& p = *parts_;
    Handling handling(p, {Origin::ResetPulse});
    FrameFields& f = p.wire.fields;
    f.leadByte = 31;
    f.controlByte = static_cast<int16_t>(f.controlByte - 4);
    p.wire.SendFrame();
    f.controlByte = static_cast<int16_t>(f.controlByte + 4);
    p.wire.SendFrame();
}

void Controller::selectMode(Mode mode) {
    Parts& p = *parts_;
    Handling handling(p, {Origin::Other});
    // A song holds the mode until it ends; the only option left to click is
    // the one already selected, and clicking it must not stall the song.
    if (p.song.playing()) {
        p.view.edit().mode = p.mode;
        return;
    }
    // What the last mode said is no news in the next one; a queue between
    // two songs plays only in automatic mode.
    if (mode != p.mode) {
        p.view.clear();
        p.queue.stop();
    }
    p.view.edit().mode = mode;
    p.manual.drop();
    p.live.drop();
    p.view.edit().liveMidi = false;
    if (mode == Mode::Manual) p.manual.enter();
    p.join.clear();
    p.homing.abandon();
    p.mode = mode;
    p.player = mode == Mode::Manual ? static_cast<ModePlayer*>(&p.manual)
               : mode == Mode::Automatic ? static_cast<ModePlayer*>(&p.song)
                                         : nullptr;
    p.wire.fields.leadByte = modeLead(mode);
}

void Controller::Parts::warnIfMotorsDisabled() {
    if ((wire.fields.controlByte & kMotorsEnabledBit) == 0) view.say(kMotorsDisabledText);
}

void Controller::startHoming() {
    Parts& p = *parts_;
    Handling handling(p, {Origin::HomingButton});
    if (p.refuseUnconnected()) return;
    // A song's chain would run on under the homing and plan its next note from
    // where it left the robot, not from where the homing puts it: the homing
    // ends the song at once. Between two rounds the song asked for it.
    if (!p.song.betweenRounds()) p.song.abandon(kSongCancelledText);
    p.warnIfMotorsDisabled();
    p.homing.request();
    p.join.clear();
    p.manual.homed();
    p.live.homed();
}

void Controller::loadSong() {
    Parts& p = *parts_;
    if (p.mode != Mode::Automatic) return;
    Handling handling(p, {Origin::SongStep});
    if (p.song.playing()) return;  // its button is disabled; a song never changes under the player
    p.queue.stop();  // a queue waiting between two songs: the operator's song comes instead
    if (LoadSong(p.view, p.song.song(), p.homing.initialised(), p.importer)) p.predictLoadedSong();
}

void Controller::Parts::loadAt(const std::string& path) {
    if (LoadSongAt(view, song.song(), path, importer)) predictLoadedSong();
}

void Controller::loadAtStart(const std::string& path) {
    Parts& p = *parts_;
    Handling handling(p, {Origin::Other});
    p.songAtStart = path;
    p.view.note(View::Note::PendingSong,
                path.empty() ? "" : FileName(path) + " loads once the robot is initialised");
}

void Controller::Parts::predictLoadedSong() {
    if (!predictor) return;
    const LoadedSong& loaded = song.song();
    Song played;
    for (int n = 1; n <= loaded.noteCount; ++n)
        played.notes.push_back({NoteAt(loaded.board, n), NoteAt(loaded.string, n), NoteAt(loaded.lengthMs, n), ""});
    played.strokes = loaded.strokes;
    song.setPrediction(predictor(played, settings));
}

void Controller::loadSongFrom(const Song& song) {
    Parts& p = *parts_;
    if (p.mode != Mode::Automatic) return;
    Handling handling(p, {Origin::SongStep});
    if (p.song.playing()) return;
    if (!p.homing.initialised()) {
        p.view.warn(kLoadNeedsHomingText, kLoadNeedsHomingTitle);
        return;
    }
    if (song.notes.empty()) {
        const std::string refusal = kNoNotesText + KeptText(p.song.song());
        p.view.post(refusal);  // the message area keeps what the box said
        p.view.warn(refusal, kSongRefusedTitle);
        return;
    }
    ApplySong(p.view, p.song.song(), song);
    p.predictLoadedSong();
}

void Controller::playSong() {
    Parts& p = *parts_;
    if (p.mode != Mode::Automatic) return;
    Handling handling(p, {Origin::SongStep});
    if (p.refuseUnconnected()) return;
    if (!p.song.playing()) p.queue.stop();
    p.song.playSong(p.homing.initialised());
}

void Controller::playSongFrom(int note) {
    Parts& p = *parts_;
    if (p.mode != Mode::Automatic) return;
    Handling handling(p, {Origin::SongStep});
    if (p.refuseUnconnected()) return;
    p.song.playSong(p.homing.initialised(), note);
}

void Controller::stopSong() {
    Parts& p = *parts_;
    if (p.mode != Mode::Automatic) return;
    Handling handling(p, {Origin::SongStep});
    p.queue.stop();
    p.song.stopSong();
}

void Controller::addToQueue(const std::vector<std::string>& paths) {
    Handling handling(*parts_, {Origin::Other});
    parts_->queue.add(paths);
}

void Controller::restoreQueue(const std::vector<QueuedFile>& files, int place, bool homeBetweenSongs) {
    Handling handling(*parts_, {Origin::Other});
    parts_->queue.restore(files, place, homeBetweenSongs);
}

void Controller::removeFromQueue(int index) {
    Handling handling(*parts_, {Origin::Other});
    parts_->queue.remove(index);
}

void Controller::moveInQueue(int from, int to) {
    Handling handling(*parts_, {Origin::Other});
    parts_->queue.move(from, to);
}

void Controller::setHomeBetweenSongs(bool on) {
    Handling handling(*parts_, {Origin::Other});
    parts_->queue.setHomeBetweenSongs(on);
}

void Controller::playQueue() {
    Parts& p = *parts_;
    if (p.mode != Mode::Automatic) return;
    Handling handling(p, {Origin::SongStep});
    if (p.refuseUnconnected() || p.song.playing()) return;
    p.queue.play();
}

void Controller::pauseSong() {
    Handling handling(*parts_, {Origin::SongStep});
    parts_->song.pauseSong();
}

void Controller::resumeSong() {
    Handling handling(*parts_, {Origin::SongStep});
    parts_->song.resumeSong();
}

void Controller::setTempo(int percent) {
    Handling handling(*parts_, {Origin::SongStep});
    parts_->queue.setTempo(percent);
    parts_->song.setTempo(percent);
}

void Controller::setRepeat(bool on) { parts_->song.setRepeat(on); }

void Controller::setSongPredictor(SongPredictor predictor) {
    parts_->predictor = std::move(predictor);
    parts_->queue.setPredictor(parts_->predictor, parts_->settings);
}

void Controller::settingsNotKept(const std::string& text) {
    Parts& p = *parts_;
    Handling handling(p, {Origin::Other});
    p.view.note(View::Note::Settings, text);
}

void Controller::setRobotSettings(const RobotSettings& settings) {
    parts_->settings = settings;
    parts_->song.setRobotSettings(settings);
    parts_->queue.setPredictor(parts_->predictor, settings);
    parts_->live.setStrokes(settings.quickLiftSteps, settings.swingMs);
    parts_->wire.ledger.setSlowestRates(settings.slowestStepsPerSecond);
}

void Controller::setImporter(SongImporter* importer) {
    parts_->importer = importer;
    parts_->queue.setImporter(importer);
}

void Controller::fretboardClick(int fret, int row) {
    Parts& p = *parts_;
    if (p.mode != Mode::Manual) return;
    Handling handling(p, {Origin::FretboardClick});
    if (p.refuseUnconnected()) return;
    p.warnIfMotorsDisabled();
    if (p.player == &p.live) {
        if (fret < 1 || fret > kFretColumns || row < 0 || row >= kStringRows) return;
        p.live.playAt({static_cast<int16_t>(fret), static_cast<int16_t>(kStringRows - row)}, p.homing.initialised());
        return;
    }
    p.manual.play(fret, row, p.homing.initialised());
}

void Controller::setLiveMidi(bool on) {
    Parts& p = *parts_;
    Handling handling(p, {Origin::LiveNote});
    if (p.mode != Mode::Manual) {
        p.view.edit().liveMidi = false;
        return;
    }
    if (on == p.view.state().liveMidi) return;
    p.view.edit().liveMidi = on;
    if (on) {
        // The fretboard's last click left the presser on its fret.
        const Place at = p.manual.current();
        if (at.string != 0)
            p.live.standAt({at, at.fret != 0 && !p.manual.firstPressPending(), p.picker.side() == PickSide::Left,
                             p.manual.firstPressPending()});
        p.manual.drop();
        p.player = &p.live;
        p.view.edit().live = p.homing.initialised() ? "Live MIDI: waiting for notes"
                                                    : "Live MIDI: home the robot (Initialize) before playing";
        if (p.homing.initialised()) p.live.ready();
        return;
    }
    p.live.silence();
    if (p.live.idle()) p.leaveLive();
}

void Controller::liveMidiClosed(const std::string& why) {
    Parts& p = *parts_;
    Handling handling(p, {Origin::LiveNote});
    if (!why.empty()) p.view.say(why);
    if (!p.view.state().liveMidi) return;
    p.view.edit().liveMidi = false;
    p.live.silence();
    if (p.live.idle()) p.leaveLive();
}

// The fretboard has the robot again, standing where the live notes left it.
void Controller::Parts::leaveLive() {
    if (player != &live) return;
    player = &manual;
    const LiveStand& stand = live.stand();
    manual.standAt(stand.at, stand.at);
    // The fretboard plucks a fret it stands on without pressing again: a
    // presser a note-off lifted goes back onto the string.
    if (!stand.pressed && stand.at.fret != 0) PressStroke(wire);
    view.edit().live.clear();
}

void Controller::liveMessage(std::span<const uint8_t> bytes) {
    Parts& p = *parts_;
    if (p.player != &p.live || !p.view.state().liveMidi) return;
    const std::optional<LiveMessage> message = ReadLiveMessage(bytes);
    if (!message) return;
    Handling handling(p, {Origin::LiveNote});
    if (message->kind == LiveMessage::Kind::NoteOn && p.refuseUnconnected()) return;
    p.live.message(*message, p.homing.initialised());
}

void Controller::setLivePlanner(const LivePlanner* planner) { parts_->live.setPlanner(planner); }

void Controller::setLiveOptions(const LiveOptions& options) { parts_->live.setOptions(options); }

void Controller::motorOn(int motor, const std::string& entryText) {
    Parts& p = *parts_;
    if (p.mode != Mode::MotorTesting) return;
    Handling handling(p, {Origin::MotorOn, motor});
    if (p.refuseUnconnected()) return;
    p.warnIfMotorsDisabled();
    p.motorTest.motorOn(motor, entryText);
}

void Controller::motorOff(int motor) {
    Handling handling(*parts_, {Origin::MotorOff, motor});
    parts_->motorTest.motorOff(motor);
}

std::string Controller::sendByHand(const CommandFrame& frame) {
    Parts& p = *parts_;
    if (p.mode != Mode::MotorTesting) return "Frames are sent by hand in Motor Testing Mode only";
    if (frame[7] != 0) return "The 8th byte must be 0: the board counts its frames by it";
    for (size_t i = 1; i < 7; ++i)
        if (frame[i] == 0)
            return "Byte " + std::to_string(i + 1) + " is 0: only the lead byte and the 8th may be 0";
    Handling handling(p, {Origin::ByHand});
    if (p.refuseUnconnected()) return "Not connected";
    p.homing.abandon();
    p.wire.SendAsIs(frame);
    p.view.say(kSentByHandText);
    return "";
}

void Controller::directionClick(int motor, bool checked) {
    Handling handling(*parts_, {Origin::Other});
    parts_->motorTest.directionClick(motor, checked);
}

const ViewState& Controller::view() const { return parts_->view.state(); }

std::optional<Controller::LoadedTune> Controller::loadedTune() const {
    const Parts& p = *parts_;
    const LoadedSong& loaded = p.song.song();
    if (!loaded.loaded || loaded.noteCount <= 0) return std::nullopt;
    LoadedTune tune;
    tune.song.title = loaded.title;
    for (int n = 1; n <= loaded.noteCount && n < kNoteSlots; ++n)
        tune.song.notes.push_back({NoteAt(loaded.board, n), NoteAt(loaded.string, n), NoteAt(loaded.lengthMs, n),
                                   NoteAt(loaded.lyric, n)});
    tune.song.strokes = loaded.strokes;
    tune.path = loaded.path;
    tune.tempoPercent = p.song.tempo();
    tune.prediction = p.song.prediction();
    return tune;
}

const RobotBelief& Controller::belief() const { return parts_->belief; }

void Controller::setTrafficObserver(TrafficObserver* observer) { parts_->observer = observer; }

TrafficObserver* Controller::trafficObserver() const { return parts_->observer; }

ControllerSnapshot Controller::snapshot() const {
    const Parts& p = *parts_;
    ControllerSnapshot s;
    static_cast<FrameFields&>(s) = p.wire.fields;

    s.initialised = p.homing.initialised();
    s.homingAwaitingFinal = p.homing.awaitingFinal();
    s.automaticMode = p.mode == Mode::Automatic;
    s.manualMode = p.mode == Mode::Manual;
    s.firstManualPress = p.manual.firstPressPending();
    s.stringDone = p.join.stringDone();
    s.fretDone = p.join.fretDone();
    s.pickHomeArmed = p.picker.homeArmed();
    s.pickSide = p.picker.side() == PickSide::Right ? "right" : "left";

    s.songCurrentFret = p.song.current().fret;
    s.songCurrentString = p.song.current().string;
    s.songTargetFret = p.song.target().fret;
    s.songTargetString = p.song.target().string;
    s.manualCurrentFret = p.manual.current().fret;
    s.manualCurrentString = p.manual.current().string;
    s.manualTargetFret = p.manual.target().fret;
    s.manualTargetString = p.manual.target().string;

    const LoadedSong& song = p.song.song();
    s.songTitle = song.title;
    s.songLoaded = song.loaded;
    s.songPath = song.path;
    s.noteCount = song.noteCount;
    s.noteIndex = p.song.noteIndex();
    s.songFinished = p.song.finished();
    s.songCancelled = p.song.cancelled();
    s.tempoPercent = p.song.tempo();
    s.noteBoard = song.board;
    s.noteString = song.string;
    s.noteLength = song.lengthMs;
    s.noteLyric = song.lyric;
    return s;
}

}  // namespace fretlox
