#include "core/song/SongPlayer.h"

#include <algorithm>
#include <utility>

#include "core/View.h"
#include "core/motion/ManualPlayer.h"
#include "core/motion/MoveJoin.h"
#include "core/motion/Picker.h"
#include "core/song/SongLoader.h"

namespace fretlox {

std::string NoteText(int n, int board, int string, int lengthMs) {
    return "Note " + std::to_string(n) + ": => Board: " + std::to_string(board) +
           "    String: " + std::to_string(string) + "    Notelength " + std::to_string(lengthMs);
}

void SongPlayer::playSong(bool initialised, int fromNote) {
    if (playing_) return;  // its button is disabled; the song under way plays on
    if (!song_.loaded) {
        view_.warn(kNoSongText, kNoSongTitle);
        return;
    }
    if (!initialised) {
        view_.warn(kInitialiseFirstText, kInitialiseFirstTitle);
        return;
    }
    // The chain ends only on the note numbered noteCount, so a song without
    // notes would run past the arrays.
    if (song_.noteCount < 1) {
        view_.warn("The loaded song has no notes to play. Notes start on line 4 of the "
                   "file; load a song with at least one note.",
                   "No notes to play");
        return;
    }
    if (fromNote < 1 || fromNote > song_.noteCount) {
        view_.warn("There is no note " + std::to_string(fromNote) + " in the loaded song, which has " +
                       std::to_string(song_.noteCount) + ". Choose one of its notes to play from.",
                   "No such note");
        return;
    }
    startFrom_ = fromNote;
    cancelled_ = false;
    playing_ = true;
    round_ = 1;
    view_.edit().modeOptionsEnabled = false;
    view_.edit().songButtonsEnabled = false;
    startRound();
}

void SongPlayer::startRound() {
    firstNote_ = static_cast<int16_t>(round_ == 1 ? startFrom_ : 1);
    noteIndex_ = firstNote_;
    liftAwaited_ = false;
    // Homing leaves the presser at its top.
    presserDown_ = liftOwed_ = moveAfterLift_ = heldNote_ = false;
    timers_.stop(TimerId::SongLift);
    picker_.setHomeStep(!quick());
    finished_ = false;
    pauseAsked_ = paused_ = betweenRounds_ = false;
    current_ = {1, 1};
    std::vector<int> lengths;
    for (int n = 1; n <= song_.noteCount; ++n) lengths.push_back(NoteAt(song_.lengthMs, n));
    timeLeft_ = prediction_ ? TimeLeft(*prediction_, lengths) : TimeLeft();
    skippedMs_ = timeLeft_.fromNoteStart(1, tempo_) - timeLeft_.fromNoteStart(firstNote_, tempo_);
    playStartMs_ = timers_.nowMs();
    pausedMs_ = 0;
    view_.edit().player = PlayerState::Playing;
    timers_.arm(TimerId::NextNote, kFirstNoteDelayMs);
}

void SongPlayer::homedForNextRound() {
    if (!betweenRounds_) return;
    startRound();
}

void SongPlayer::pauseSong() {
    if (!playing_ || paused_ || betweenRounds_) return;
    pauseAsked_ = true;
    view_.edit().player = PlayerState::Pausing;
}

void SongPlayer::resumeSong() {
    if (pauseAsked_ && !paused_) {
        pauseAsked_ = false;
        view_.edit().player = PlayerState::Playing;
        return;
    }
    if (!paused_) return;
    paused_ = pauseAsked_ = false;
    pausedMs_ += timers_.nowMs() - pausedAtMs_;
    view_.edit().player = PlayerState::Playing;
    timers_.arm(TimerId::NextNote, kFirstNoteDelayMs);
}

void SongPlayer::setTempo(int percent) {
    percent = std::clamp(percent, kMinTempoPercent, kMaxTempoPercent);
    tempo_ = percent - percent % kTempoStepPercent;
    view_.edit().tempoPercent = tempo_;
    if (!playing_ || paused_ || !timeLeft_.known()) return;
    // The note under way keeps its own tempo; the rest change at once.
    const int64_t sinceStart = timers_.nowMs() - noteStartMs_;
    const int64_t rest = timeLeft_.fromNoteStart(noteUnderWay_ + 1, tempo_);
    const int64_t thisNote =
        timeLeft_.fromNoteStart(noteUnderWay_, noteTempo_) - timeLeft_.fromNoteStart(noteUnderWay_ + 1, noteTempo_);
    showProgress(std::max<int64_t>(0, thisNote - sinceStart) + rest);
}

int64_t SongPlayer::elapsedMs() const { return timers_.nowMs() - playStartMs_ - pausedMs_ + skippedMs_; }

void SongPlayer::showProgress(int64_t leftMs) {
    std::string text = queueHeading_.empty() ? "Playing note " : queueHeading_ + ": playing note ";
    text += std::to_string(noteUnderWay_) + " of " + std::to_string(song_.noteCount);
    if (timeLeft_.known()) text += ", " + FormatMinutes(leftMs) + " left";
    if (timeLeft_.known() && queueAfterMs_) text += ", queue " + FormatMinutes(leftMs + *queueAfterMs_) + " left";
    if (round_ > 1) text += ", round " + std::to_string(round_);
    view_.sayProgress(text);
}

void SongPlayer::clockTick() {
    timers_.stop(TimerId::SongClock);
    if (!playing_ || paused_ || betweenRounds_ || !timeLeft_.known()) return;
    showProgress(noteLeftMs_ - (timers_.nowMs() - noteStartMs_));
    timers_.arm(TimerId::SongClock, 1000);
}

void SongPlayer::stopSong() {
    cancelled_ = true;
    finished_ = true;
    paused_ = pauseAsked_ = false;
    timers_.enableWithLastDelay(TimerId::NextNote);
    timers_.stop(TimerId::NoteLength);
    // A legato note rings while its lift or move waits: stopped, it is not
    // played out (its pluck would come after the stop).
    if (quick()) {
        timers_.stop(TimerId::SongLift);
        timers_.stop(TimerId::SongMoveAfterLift);
        liftOwed_ = heldNote_ = false;
    }
}

void SongPlayer::abandon(const std::string& why) {
    if (!playing_) return;
    for (TimerId id : {TimerId::NextNote, TimerId::NoteLength, TimerId::SongMoveAfterLift, TimerId::SongLift})
        timers_.stop(id);
    finished_ = true;
    cancelled_ = true;
    end();
    view_.say(why);
}

// Idle again: the controls come back, the robot must be homed before the next song.
void SongPlayer::end() {
    playing_ = false;
    pressPending_ = false;
    liftAwaited_ = false;
    liftOwed_ = moveAfterLift_ = heldNote_ = false;
    timers_.stop(TimerId::SongLift);
    picker_.setHomeStep(true);
    paused_ = pauseAsked_ = betweenRounds_ = false;
    timers_.stop(TimerId::SongClock);
    view_.edit().modeOptionsEnabled = true;
    view_.edit().songButtonsEnabled = true;
    view_.edit().markedNote = 0;
    view_.edit().player = PlayerState::Idle;
    if (ended) ended();
}

void SongPlayer::NextNote() {
    timers_.stop(TimerId::NextNote);
    if (finished_ && repeat_ && !cancelled_ && rehome) {
        // Another round: the robot is homed again first, as before any song.
        ++round_;
        betweenRounds_ = true;
        pressPending_ = false;
        liftAwaited_ = false;
        liftOwed_ = moveAfterLift_ = heldNote_ = false;
        timers_.stop(TimerId::SongLift);
        timers_.stop(TimerId::SongClock);
        view_.say("Homing for round " + std::to_string(round_));
        rehome();
        return;
    }
    if (finished_) {
        view_.say(cancelled_ ? kSongCancelledText : kSongPlayedText);
        end();
        return;
    }
    if (pauseAsked_) {
        pauseAsked_ = false;
        paused_ = true;
        pausedAtMs_ = timers_.nowMs();
        timers_.stop(TimerId::SongClock);
        view_.say("Paused after note " + std::to_string(noteIndex_ - 1) + " of " +
                  std::to_string(song_.noteCount));
        view_.edit().player = PlayerState::Paused;
        return;
    }
    if (!playing_) return;
    noteUnderWay_ = noteIndex_;
    noteTempo_ = tempo_;
    noteStartMs_ = timers_.nowMs();
    noteLeftMs_ = timeLeft_.startNote(noteIndex_, noteTempo_, elapsedMs());
    showProgress(noteLeftMs_);
    if (timeLeft_.known()) timers_.arm(TimerId::SongClock, 1000);
    view_.edit().markedNote = noteIndex_;
    PrepareNote(noteIndex_);
}

void SongPlayer::PrepareNote(int n) {
    const int16_t board = NoteAt(song_.board, n);
    view_.edit().note = NoteText(n, board, NoteAt(song_.string, n), NoteAt(song_.lengthMs, n));
    view_.edit().lyric = ClipText(NoteAt(song_.lyric, n), kShownLyricCharacters);
    target_.fret = board;
    if (quick()) {
        approach();
        return;
    }
    // The round opens on the fret-1 position, so its first note on fret 1 is
    // pressed at once; like any press, its 220 starts the note's length.
    if (board == 1 && noteIndex_ == firstNote_) press();
    if (target_.fret == current_.fret) {
        PlanSongMove(noteIndex_);
        return;
    }
    const bool lift = n > firstNote_ && NoteAt(song_.board, n - 1) != 0;
    if (lift) LiftStroke(wire_);
    timers_.arm(TimerId::SongMoveAfterLift, kPlanAfterLiftMs);
}

template <typename Send>
void SongPlayer::sendQuiet(Send send) {
    int16_t& lead = wire_.fields.leadByte;
    const int16_t kept = lead;
    if (quick()) lead = kQuietLead;
    send();
    lead = kept;
}

bool SongPlayer::leaves(int n) const {
    return NoteAt(song_.board, n) != current_.fret || NoteAt(song_.string, n) != current_.string;
}

// Nothing moves across or along the strings while the presser touches one,
// nor while the picker swings: the note starts once the picker is done (its
// 112, or the swing time), and the move waits for the lift's 200.
void SongPlayer::approach() {
    const bool moves = leaves(noteIndex_);
    // A lift the pick did not plan (the notes changed under it): now.
    if (moves && presserDown_ && !liftOwed_ && !liftAwaited_) sendLift();
    if (liftOwed_ || liftAwaited_) {
        moveAfterLift_ = true;
        return;
    }
    // Legato: the note before rings on while nothing needs to leave it. A
    // note whose lift waited its length (heldNote_) is not held again.
    if (legato() && moves && noteIndex_ > firstNote_ && !heldNote_) {
        heldNote_ = true;
        timers_.arm(TimerId::SongMoveAfterLift, currentNoteMs());
        return;
    }
    PlanSongMove(noteIndex_);
}

void SongPlayer::planLift() {
    if (!presserDown_ || noteIndex_ > song_.noteCount) return;
    if (!leaves(noteIndex_)) return;
    liftOwed_ = true;
    int delayMs = LiftAfterPickMsFor(settings_.swingMs);
    if (legato()) {
        heldNote_ = true;
        delayMs += static_cast<int>(ScaledLengthMs(NoteAt(song_.lengthMs, noteIndex_), tempo_));
    }
    timers_.arm(TimerId::SongLift, delayMs);
}

void SongPlayer::liftNow() {
    timers_.stop(TimerId::SongLift);
    if (!liftOwed_ || !playing_) return;
    sendLift();
}

void SongPlayer::sendLift() {
    timers_.stop(TimerId::SongLift);
    liftOwed_ = false;
    sendQuiet([&] { LiftStroke(wire_, settings_.quickLiftSteps); });
    presserDown_ = false;
    liftAwaited_ = true;
}

void SongPlayer::liftReported() {
    if (!liftAwaited_ || !playing_) return;
    liftAwaited_ = false;
    if (!std::exchange(moveAfterLift_, false)) return;  // the note starts once the picker is done
    PlanSongMove(noteIndex_);
}

void SongPlayer::lifted() {
    timers_.stop(TimerId::SongMoveAfterLift);
    PlanSongMove(noteIndex_);
}

void SongPlayer::PlanSongMove(int n) {
    target_.string = NoteAt(song_.string, n);
    MoveOutcome outcome = MoveOutcome::NothingMoves;
    sendQuiet([&] { outcome = join_.PlanMove(current_, target_); });
    switch (outcome) {
        case MoveOutcome::NothingMoves:
            // Quick strokes press only on arrival: a song's first note on
            // fret 1 stands there already.
            if (quick() && target_.fret != 0 && !presserDown_)
                press();
            else
                standing();
            break;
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
    // Under quick strokes a lift came before any move: a fretted note is
    // pressed again, even on the same fret.
    if (quick() ? target_.fret == 0 || presserDown_ : fretUnchanged || target_.fret == 0)
        standing();
    else
        press();
}

// Plucked before its press lands, a note would sound the open string.
void SongPlayer::standing() {
    if (pressPending_) return;
    // Legato: the length rang before the move; the pluck follows the arrival.
    if (std::exchange(heldNote_, false)) {
        noteLengthDone();
        return;
    }
    timers_.arm(TimerId::NoteLength, currentNoteMs());
}

void SongPlayer::press() {
    sendQuiet([&] { PressStroke(wire_); });
    pressPending_ = true;
    presserDown_ = true;
}

void SongPlayer::pressed() {
    if (!pressPending_) return;  // a 220 the song did not ask for plucks nothing
    pressPending_ = false;
    if (join_.moving()) return;  // the join's last report starts the length
    standing();
}

// A manual pick's 112 may come after a change to automatic mode: with no song
// under way it must not start one of the loaded song's notes.
void SongPlayer::plucked() {
    if (!playing_) return;
    if (!quick()) {
        timers_.arm(TimerId::NextNote, kNextNoteAfterPickMs);
        return;
    }
    // Home after a left pick (its 112 is in): the mechanism is free now. The
    // swing to the right reports nothing: its time is the robot's setting.
    if (picker_.side() == PickSide::Left)
        NextNote();
    else
        timers_.arm(TimerId::NextNote, settings_.swingMs);
}

void SongPlayer::noteLengthDone() {
    timers_.stop(TimerId::NoteLength);
    picker_.DoPick();
    const int old = noteIndex_;
    // A song loaded mid-play may hold fewer notes than the index has reached:
    // end there instead of running on past the arrays.
    noteIndex_ = static_cast<int16_t>(std::min(old + 1, kMaxNotes + 1));
    if (old >= song_.noteCount) finished_ = true;
    if (quick() && !finished_) planLift();
}

}  // namespace fretlox
