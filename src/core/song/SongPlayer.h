// Plays the loaded song note after note: a chain of one-shot timers and
// board reports from "&Play Song" to the end text. The only code that arms
// the song's timers, so tempo and pause have one home.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/Messages.h"
#include "core/motion/ModePlayer.h"
#include "core/motion/Positions.h"
#include "core/motion/RobotSettings.h"
#include "core/song/LoadedSong.h"
#include "core/song/PlayerTimings.h"
#include "core/song/TimeLeft.h"
#include "core/wire/Ports.h"

namespace fretlox {

class MoveJoin;
class Picker;
class View;
class Wire;

std::string NoteText(int n, int board, int string, int lengthMs);

class SongPlayer : public ModePlayer {
public:
    SongPlayer(Wire& wire, Timers& timers, View& view, MoveJoin& join, Picker& picker)
        : wire_(wire), timers_(timers), view_(view), join_(join), picker_(picker) {}

    LoadedSong& song() { return song_; }
    const LoadedSong& song() const { return song_; }

    // From note `fromNote` (1..noteCount); a later round of a repeat starts at note 1.
    void playSong(bool initialised, int fromNote = 1);
    void stopSong();
    // Pause takes effect at the next note boundary: the note under way is
    // plucked, the next one waits for Resume.
    void pauseSong();
    void resumeSong();
    // 25..200 %, in steps of 5: the note lengths from the next note on.
    void setTempo(int percent);
    int tempo() const { return tempo_; }
    // On: the end of the song homes the robot and plays it again, until Stop.
    void setRepeat(bool on) { repeat_ = on; }
    // When the loaded song's notes start, from a run in virtual time.
    void setPrediction(std::optional<SongPrediction> prediction) { prediction_ = std::move(prediction); }
    const std::optional<SongPrediction>& prediction() const { return prediction_; }
    void setRobotSettings(const RobotSettings& settings) { settings_ = settings; }
    // A song of a queue: the progress opens with the heading ("Part 2 of 3")
    // and, when the songs after it can be foretold, adds the queue's time left.
    void setQueueProgress(std::string heading, std::optional<int64_t> afterMs) {
        queueHeading_ = std::move(heading);
        queueAfterMs_ = afterMs;
    }
    // Homing done between two rounds: the next round starts.
    void homedForNextRound();
    bool betweenRounds() const { return betweenRounds_; }
    void clockTick();  // SongClock expired
    // The line to the robot is gone: nothing more can be played, end now.
    void abandon(const std::string& why);
    void NextNote();  // its timer
    void PrepareNote(int n);
    void PlanSongMove(int n);
    void lifted();  // SongMoveAfterLift expired
    void liftNow();  // SongLift expired
    void noteLengthDone();  // NoteLength expired: pluck, on to the next note
    void joined() override;
    void pressed() override;
    void plucked() override;
    // Report 200 of the lift a quick-stroke note waits for: the move goes now.
    void liftReported() override;
    bool liftAwaited() const override { return liftAwaited_; }

    // Start-up: nothing was cancelled yet.
    void reset() { cancelled_ = false; }

    // The song reached its end or was stopped: the robot must be homed again.
    std::function<void()> ended;
    // A round ended with repeat on: home the robot (no box), then homedForNextRound().
    std::function<void()> rehome;

    // From an accepted "Play Song" until the end text.
    bool playing() const { return playing_; }
    // The join's press is out and its 220 not yet in.
    bool pressPending() const override { return pressPending_; }
    int16_t noteIndex() const { return noteIndex_; }
    bool finished() const { return finished_; }
    bool cancelled() const { return cancelled_; }
    Place current() const { return current_; }
    Place target() const { return target_; }

    // Which note is under way and where the mechanism is taken to stand: a
    // test bench starts a note's move from any place with it.
    void standAt(int16_t noteIndex, Place current, Place target) {
        noteIndex_ = noteIndex;
        current_ = current;
        target_ = target;
    }

private:
    void press();
    // The mechanism stands on the note: its length runs once no press is pending.
    void standing();
    bool quick() const { return IsQuick(song_.strokes); }
    bool legato() const { return song_.strokes == StrokeMode::Legato; }
    // Quick strokes: the way from the note before to this one.
    void approach();
    // Quick strokes, at a pick: the lift the next note needs goes once the
    // pick has sounded, or in legato once the next note's length has rung.
    void planLift();
    void sendLift();
    // Note n's place differs from where the mechanism stands.
    bool leaves(int n) const;
    // Quick songs send their frames with the quiet lead; the fields keep the
    // lead the strokes left.
    template <typename Send>
    void sendQuiet(Send send);
    void startRound();
    void end();
    void showProgress(int64_t leftMs);
    int64_t elapsedMs() const;
    int currentNoteMs() const {
        return static_cast<int>(ScaledLengthMs(NoteAt(song_.lengthMs, noteIndex_), noteTempo_));
    }

    Wire& wire_;
    Timers& timers_;
    View& view_;
    MoveJoin& join_;
    Picker& picker_;
    LoadedSong song_;
    int16_t noteIndex_ = 0;
    // The note the status names: the index moves on at the pick, before the
    // next note starts, and past the last note at the song's end.
    int16_t noteUnderWay_ = 0;
    bool playing_ = false;
    bool pressPending_ = false;
    bool liftAwaited_ = false;  // quick strokes: the lift is out, its 200 not yet in
    // Quick strokes: the presser stands on the string (a press went out and
    // no lift since); a lift is planned and not yet sent; the note under way
    // moves on the lift's 200; its length was spent before it moved (legato),
    // so it is plucked as soon as it stands.
    bool presserDown_ = false;
    bool liftOwed_ = false;
    bool moveAfterLift_ = false;
    bool heldNote_ = false;
    RobotSettings settings_;
    bool pauseAsked_ = false;
    bool paused_ = false;
    bool repeat_ = false;
    bool betweenRounds_ = false;
    int round_ = 1;
    // The note the round opened on: the robot stands homed before it, its
    // presser up, whatever the note before it in the song would have left.
    int16_t firstNote_ = 1;
    int startFrom_ = 1;  // the first round's first note
    // The predicted time of the notes a round started past, counted as
    // played so the time left keeps to the prediction.
    int64_t skippedMs_ = 0;
    int tempo_ = 100;
    int noteTempo_ = 100;  // the tempo the note under way started at
    std::optional<SongPrediction> prediction_;
    std::string queueHeading_;
    std::optional<int64_t> queueAfterMs_;
    TimeLeft timeLeft_;
    int64_t playStartMs_ = 0;
    int64_t pausedMs_ = 0;      // time spent paused, not counted as playing
    int64_t pausedAtMs_ = 0;
    int64_t noteStartMs_ = 0;   // when the note under way started
    int64_t noteLeftMs_ = 0;    // the time left then
    bool finished_ = false;
    bool cancelled_ = false;
    Place current_;
    Place target_;
};

}  // namespace fretlox
