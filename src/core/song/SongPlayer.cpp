#include "core/song/SongPlayer.h"

#include <algorithm>

#include "core/motion/ManualPlayer.h"

namespace fretlox {

std::string NoteText(int n, int board, int string, int lengthMs) {
    return "Note " + std::to_string(n) + ": => Board: " + std::to_string(board) +
           "    String: " + std::to_string(string) + "    Notelength " + std::to_string(lengthMs);
}

void SongPlayer::playSong(bool initialised) {
    if (!song_.loaded) {
        console_.warn(kNoSongText, kNoSongTitle);
        return;
    }
    if (!initialised) {
        console_.warn(kInitialiseFirstText, kInitialiseFirstTitle);
        return;
    }
    // The chain ends only on the note numbered noteCount, so a song without
    // notes would run past the arrays.
    if (song_.noteCount < 1) {
        console_.warn("The loaded song has no notes to play. Notes start on line 4 of the "
                      "file; load a song with at least one note.",
                      "No notes to play");
        return;
    }
    cancelled_ = false;
    noteIndex_ = 1;
    finished_ = false;
    current_ = {1, 1};
    playing_ = true;
    console_.setModeOptionsEnabled(false);
    console_.setLoadSongEnabled(false);
    timers_.arm(TimerId::NextNote, kFirstNoteDelayMs);
}

void SongPlayer::stopSong() {
    cancelled_ = true;
    finished_ = true;
    timers_.enableWithLastDelay(TimerId::NextNote);
    timers_.stop(TimerId::NoteLength);
}

void SongPlayer::abandon(const std::string& why) {
    if (!playing_) return;
    for (TimerId id : {TimerId::NextNote, TimerId::NoteLength, TimerId::SongMoveAfterLift}) timers_.stop(id);
    playing_ = false;
    pressPending_ = false;
    finished_ = true;
    cancelled_ = true;
    console_.showStatus(why);
    console_.setModeOptionsEnabled(true);
    console_.setLoadSongEnabled(true);
    console_.markListingNote(0);
    if (ended) ended();
}

void SongPlayer::NextNote() {
    timers_.stop(TimerId::NextNote);
    if (finished_) {
        playing_ = false;
        pressPending_ = false;
        console_.showStatus(cancelled_ ? kSongCancelledText : kSongPlayedText);
        console_.setModeOptionsEnabled(true);
        console_.setLoadSongEnabled(true);
        console_.markListingNote(0);
        if (ended) ended();
        return;
    }
    console_.showStatus("Playing note " + std::to_string(noteIndex_) + " of " + std::to_string(song_.noteCount));
    console_.markListingNote(noteIndex_);
    PrepareNote(noteIndex_);
}

void SongPlayer::PrepareNote(int n) {
    const int16_t board = NoteAt(song_.board, n);
    console_.showNote("");
    console_.showNote(NoteText(n, board, NoteAt(song_.string, n), NoteAt(song_.lengthMs, n)));
    console_.showLyric(NoteAt(song_.lyric, n));
    target_.fret = board;
    if (board == 1 && noteIndex_ == 1) PressStroke(wire_);
    if (target_.fret == current_.fret) {
        PlanSongMove(noteIndex_);
        return;
    }
    if (n > 1 && NoteAt(song_.board, n - 1) != 0) LiftStroke(wire_);
    timers_.arm(TimerId::SongMoveAfterLift, kPlanAfterLiftMs);
}

void SongPlayer::moveAfterLift() {
    timers_.stop(TimerId::SongMoveAfterLift);
    PlanSongMove(noteIndex_);
}

void SongPlayer::PlanSongMove(int n) {
    target_.string = NoteAt(song_.string, n);
    switch (join_.PlanMove(current_, target_)) {
        case MoveOutcome::NothingMoves: timers_.arm(TimerId::NoteLength, currentNoteMs()); break;
        case MoveOutcome::Joined: joined(); break;
        case MoveOutcome::Moving: break;
    }
}

// The mechanism stands where the note wants it: press when the fret changed,
// otherwise the note sounds for its length and is plucked. Fret 0 is the open
// string: pressed, it would sound fret 1, whose position it shares.
void SongPlayer::joined() {
    const bool fretUnchanged = target_.fret == current_.fret;
    current_ = target_;
    if (fretUnchanged || target_.fret == 0)
        timers_.arm(TimerId::NoteLength, currentNoteMs());
    else
        press();
}

void SongPlayer::press() {
    PressStroke(wire_);
    pressPending_ = true;
}

void SongPlayer::pressed() {
    pressPending_ = false;
    timers_.arm(TimerId::NoteLength, currentNoteMs());
}

void SongPlayer::plucked() { timers_.arm(TimerId::NextNote, kNextNoteAfterPickMs); }

void SongPlayer::noteLengthDone() {
    timers_.stop(TimerId::NoteLength);
    picker_.DoPick();
    const int old = noteIndex_;
    // A song loaded mid-play may hold fewer notes than the index has reached:
    // end there instead of running on past the arrays.
    noteIndex_ = static_cast<int16_t>(std::min(old + 1, kMaxNotes + 1));
    if (old >= song_.noteCount) finished_ = true;
}

}  // namespace fretlox
