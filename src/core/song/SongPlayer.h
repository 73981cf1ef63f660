// Plays the loaded song note after note: a chain of one-shot timers and
// board reports from "&Play Song" to the end text. The only code that arms
// the song's timers, so tempo and pause have one home.
#pragma once

#include <functional>
#include <string>

#include "core/Messages.h"
#include "core/motion/MovePlanner.h"
#include "core/motion/Strokes.h"
#include "core/song/LoadedSong.h"

namespace fretlox {

inline constexpr int kPlanAfterLiftMs = 600;
inline constexpr int kNextNoteAfterPickMs = 400;
inline constexpr int kFirstNoteDelayMs = 1;

std::string NoteText(int n, int board, int string, int lengthMs);

class SongPlayer {
public:
    SongPlayer(Wire& wire, Timers& timers, Console& console, MoveJoin& join, Picker& picker)
        : wire_(wire), timers_(timers), console_(console), join_(join), picker_(picker) {}

    LoadedSong& song() { return song_; }
    const LoadedSong& song() const { return song_; }

    void playSong(bool initialised);
    void stopSong();
    // The line to the robot is gone: nothing more can be played, end now.
    void abandon(const std::string& why);
    void NextNote();  // its timer
    void PrepareNote(int n);
    void PlanSongMove(int n);
    void moveAfterLift();  // SongMoveAfterLift expired
    void noteLengthDone();  // NoteLength expired: pluck, on to the next note
    void joined();
    void pressed();
    void plucked();

    // Start-up: nothing was cancelled yet.
    void reset() { cancelled_ = false; }

    // The song reached its end or was stopped: the robot must be homed again.
    std::function<void()> ended;

    // From an accepted "Play Song" until the end text.
    bool playing() const { return playing_; }
    // The join's press is out and its 220 not yet in.
    bool pressPending() const { return pressPending_; }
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
    int currentNoteMs() const { return NoteAt(song_.lengthMs, noteIndex_); }

    Wire& wire_;
    Timers& timers_;
    Console& console_;
    MoveJoin& join_;
    Picker& picker_;
    LoadedSong song_;
    int16_t noteIndex_ = 0;
    bool playing_ = false;
    bool pressPending_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    Place current_;
    Place target_;
};

}  // namespace fretlox
