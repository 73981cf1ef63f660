// The core's composition root: owns each behaviour and the frame fields they
// share, and routes reports, timer expiries and operator actions to the
// behaviour that handles each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/RobotWait.h"
#include "core/Snapshot.h"
#include "core/motion/Homing.h"
#include "core/motion/ManualPlayer.h"
#include "core/motion/MotorTest.h"
#include "core/motion/MoveJoin.h"
#include "core/motion/Picker.h"
#include "core/motion/RobotBelief.h"
#include "core/song/SongPlayer.h"
#include "core/wire/Ports.h"
#include "core/wire/Traffic.h"
#include "core/wire/Wire.h"

namespace fretlox {

class Controller {
public:
    Controller(FrameSink& sink, Timers& timers, Console& console);
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Sends the seven start-up frames and selects automatic mode. The link is
    // opened before this, so the frames have somewhere to go.
    void startUp();

    ReportRoute onReport(uint8_t code);
    void onTimer(TimerId id);

    // Operator actions, one per control. The song buttons, the fretboard and
    // the motor panel's "ON" are on screen in their own mode only, and act in
    // it only: a click that reaches the console in another mode (queued behind
    // a mode change, or sent by a script) would drive a mechanism that the
    // song or the other panel is driving, from a position it does not know.
    void applyEnableMotors(bool checked);
    void sendResetPulse();
    void selectMode(Mode mode);
    void startHoming();
    void loadSong();
    // A song read or made elsewhere (an import, a timeline): loaded as a file
    // would be, after the same homing gate.
    void loadSongFrom(const Song& song);
    void playSong();
    void stopSong();
    void pauseSong();
    void resumeSong();
    void setTempo(int percent);
    void setRepeat(bool on);
    // How the time left is foretold: by playing each loaded song in virtual
    // time. Without one the status shows no time left.
    void setSongPredictor(SongPredictor predictor) { predictor_ = std::move(predictor); }
    // Fret 1..12; row 0..5 from the top of the fretboard, string 6 - row.
    void fretboardClick(int fret, int row);
    void motorOn(int motor, const std::string& entryText);
    void motorOff(int motor);
    void directionClick(int motor, bool checked);
    // The serial line failed: a song under way ends at once.
    void linkLost();

    ControllerSnapshot snapshot() const;
    // Where the mechanism is taken to stand, from the frames sent so far.
    const RobotBelief& belief() const { return belief_; }
    void setTrafficObserver(TrafficObserver* observer) { observer_ = observer; }

private:
    // Tells the observer what the controller was handling when a frame left.
    class ObservedSink : public FrameSink {
    public:
        ObservedSink(Controller& owner, FrameSink& out) : owner_(owner), out_(out) {}
        void write(const CommandFrame& frame) override;

    private:
        Controller& owner_;
        FrameSink& out_;
    };

    // The behaviours' screen: the operator's, with each status text noted so
    // that the waiting text can give it back.
    class ScreenRelay : public Console {
    public:
        ScreenRelay(Console& screen, RobotWait& wait) : screen_(screen), wait_(wait) {}
        void warn(const std::string& text, const std::string& title) override { screen_.warn(text, title); }
        void inform(const std::string& text, const std::string& title) override { screen_.inform(text, title); }
        std::string chooseSongFile() override { return screen_.chooseSongFile(); }
        void showMode(Mode mode) override { screen_.showMode(mode); }
        void showEnableMotors(bool checked) override { screen_.showEnableMotors(checked); }
        void setModeOptionsEnabled(bool enabled) override { screen_.setModeOptionsEnabled(enabled); }
        void showTitle(const std::string& title) override { screen_.showTitle(title); }
        void showListing(const std::string& text) override { screen_.showListing(text); }
        void markListingNote(int note) override { screen_.markListingNote(note); }
        void setSongButtonsEnabled(bool enabled) override { screen_.setSongButtonsEnabled(enabled); }
        void showPlayer(PlayerState state) override { screen_.showPlayer(state); }
        void showNote(const std::string& text) override { screen_.showNote(text); }
        void showLyric(const std::string& text) override { screen_.showLyric(text); }
        void showStatus(const std::string& text) override {
            wait_.statusShown(text);
            screen_.showStatus(text);
        }
        void showCounter(int motor, const std::string& text) override { screen_.showCounter(motor, text); }
        void showManualPosition(int fret, int string) override { screen_.showManualPosition(fret, string); }

    private:
        Console& screen_;
        RobotWait& wait_;
    };

    // Sets what the controller is handling for the frames sent meanwhile; a
    // modal box's nested events get their own and the outer one comes back.
    // When the outermost event is done, the wait for the robot is looked at.
    class Handling {
    public:
        Handling(Controller& c, FrameContext context) : c_(c), saved_(c.context_) {
            c.context_ = context;
            ++c.depth_;
        }
        ~Handling() {
            c_.context_ = saved_;
            if (--c_.depth_ != 0) return;
            // The last report owed, or a frame that forgave the rest, lets a
            // waiting homing go.
            c_.homeOnceStill();
            c_.wait_.update(c_.awaited());
        }
        Handling(const Handling&) = delete;
        Handling& operator=(const Handling&) = delete;

    private:
        Controller& c_;
        FrameContext saved_;
    };

    RouteGates gates(std::optional<ReportTicket> settled) const;
    std::optional<std::string_view> awaited() const;
    void deliver(ReportRoute route, uint8_t code);
    void completeHoming();
    void homeOnceStill();
    void predictLoadedSong();
    void warnIfMotorsDisabled();

    ObservedSink sink_;
    Timers& timers_;
    RobotWait wait_;
    ScreenRelay console_;
    Wire wire_;
    Picker picker_;
    MoveJoin join_;
    Homing homing_;
    MotorTest motorTest_;
    ManualPlayer manual_;
    SongPlayer song_;
    Mode mode_ = Mode::MotorTesting;
    TrafficObserver* observer_ = nullptr;
    FrameContext context_;
    int depth_ = 0;
    SongPredictor predictor_;
    RobotBelief belief_;
};

}  // namespace fretlox
