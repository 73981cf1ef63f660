// The core's facade: the one object the shells talk to. It takes the links'
// reports and state, the timers' expiries and the operator's actions, and
// publishes what the operator sees as one view state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Snapshot.h"
#include "core/live/LiveInput.h"
#include "core/motion/RobotSettings.h"
#include "core/motion/RobotBelief.h"
#include "core/song/SongFile.h"
#include "core/song/SongImporter.h"
#include "core/song/TimeLeft.h"
#include "core/wire/Ports.h"

namespace fretlox {

class Controller : public LinkListener {
public:
    Controller(FrameSink& sink, Timers& timers, Console& console);
    ~Controller() override;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Sends the seven start-up frames and selects automatic mode. The link is
    // opened before this, so the frames have somewhere to go.
    void startUp();

    ReportRoute onReport(uint8_t code) override;
    void reportsBegin() override;
    void reportsEnd() override;
    // The line failed or would not open: a song under way ends at once, and
    // the status line names the port until it is open again.
    void linkChanged(const LinkState& state) override;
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
    // Asks for a file and loads it: a song file is read, any other file the
    // importer takes is imported.
    void loadSong();
    // A song read or made elsewhere (a timeline): loaded as a file would be,
    // after the same homing gate.
    void loadSongFrom(const Song& song);
    // The song named at start: loaded as "Load Song" would load it, without
    // asking, once a homing completes in automatic mode.
    void loadAtStart(const std::string& path);
    void playSong();
    // "Play from here": the loaded song from note `note` (from 1), gated as
    // "Play Song" is; a repeat's later rounds start at note 1.
    void playSongFrom(int note);
    // Stop Song ends the song under way and the queue with it.
    void stopSong();
    // The song queue: files added at its end (a tune in parts as its parts),
    // removed, moved, and played in a row from its place by "Play queue".
    // Between two songs the robot is homed by the queue itself with "Home
    // between songs", otherwise by the operator's Initialize.
    void addToQueue(const std::vector<std::string>& paths);
    // The queue of an earlier run, each file read again.
    void restoreQueue(const std::vector<QueuedFile>& files, int place, bool homeBetweenSongs);
    void removeFromQueue(int index);
    void moveInQueue(int from, int to);
    void setHomeBetweenSongs(bool on);
    void playQueue();
    void pauseSong();
    void resumeSong();
    void setTempo(int percent);
    void setRepeat(bool on);
    // How the time left is foretold: by playing each loaded song in virtual
    // time. Without one the status shows no time left.
    void setSongPredictor(SongPredictor predictor);
    // The builder's settings for quick strokes; a song marked for them plays with these.
    void setRobotSettings(const RobotSettings& settings);
    // The console's settings store cannot be written: said once, after the
    // status text, however many changes are lost.
    void settingsNotKept(const std::string& text);
    // Reads the files "Load Song" does not read itself; none: only song files load.
    void setImporter(SongImporter* importer);
    // Fret 1..12; row 0..5 from the top of the fretboard, string 6 - row.
    void fretboardClick(int fret, int row);
    // Live MIDI, in manual mode only: the fretboard's player hands the robot
    // to the live player and back. Ticking it asks the shell to open the input;
    // liveMidiClosed says why it could not, or why it stopped.
    void setLiveMidi(bool on);
    void liveMidiClosed(const std::string& why);
    // One MIDI message from the live input, as the port delivered it.
    void liveMessage(std::span<const uint8_t> bytes);
    // Where the live player finds each key's places and its times; none: no
    // note is played.
    void setLivePlanner(const LivePlanner* planner);
    void setLiveOptions(const LiveOptions& options);
    void motorOn(int motor, const std::string& entryText);
    void motorOff(int motor);
    void directionClick(int motor, bool checked);
    // A frame the operator typed, sent as it stands, in motor testing mode
    // only (where the motor panel moves motors ungated too). Anything may
    // have moved: the robot must be homed again before it plays. The words
    // of a refusal, or empty when it went out.
    std::string sendByHand(const CommandFrame& frame);

    // What the operator sees now; the console was told it when it changed.
    const ViewState& view() const;
    // The song "Load Song" put in place, with where it came from and the
    // tempo it plays at: what "Save sound..." renders. None before a song loads.
    struct LoadedTune {
        Song song;
        std::string path;
        int tempoPercent = 100;
        // When its notes start at 100 %, as the time left is foretold; none when not known.
        std::optional<SongPrediction> prediction;
    };
    std::optional<LoadedTune> loadedTune() const;
    ControllerSnapshot snapshot() const;
    // Where the mechanism is taken to stand, from the frames sent so far.
    const RobotBelief& belief() const;
    void setTrafficObserver(TrafficObserver* observer);
    TrafficObserver* trafficObserver() const;

private:
    class Handling;
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace fretlox
