/*
 * Runs a song as a chain of timer steps that share the ControllerState. PlaySong resets the state
 * and arms the first NextNote, which shows the progress and calls PrepareNote; that plans the move
 * at once, or through OnTimer8 after a pause when the fret changes. NoteLengthStep picks the
 * string and moves noteIndex on, and the NextNote that finds songFinished set ends the song.
 */
#include "core/song/Sequencer.h"

#include <algorithm>

#include "core/motion/ManualPress.h"
#include "core/motion/MovePlanner.h"
#include "core/motion/Strokes.h"

namespace fretlox {

std::string NoteText(int n, int board, int string, int lengthMs) {
    return "Note " + std::to_string(n) + ": => Board: " + std::to_string(board) +
           "    String: " + std::to_string(string) + "    Notelength " + std::to_string(lengthMs);
}

void PlaySong(Context& ctx) {
    ControllerState& s = ctx.state;
    if (!s.songLoaded) {
        ctx.console.warn(kNoSongText, kNoSongTitle);
        return;
    }
    if (!s.initialised) {
        ctx.console.warn(kInitialiseFirstText, kInitialiseFirstTitle);
        return;
    }
    // The chain ends only on the note numbered noteCount, so a song without
    // notes would run past the arrays.
    if (s.noteCount < 1) {
        ctx.console.warn("The loaded song has no notes to play. Notes start on line 4 of the "
                         "file; load a song with at least one note.",
                         "No notes to play");
        return;
    }
    s.songCancelled = false;
    s.noteIndex = 1;
    s.songFinished = false;
    s.songCurrentFret = 1;
    s.songCurrentString = 1;
    ctx.console.setModeOptionsEnabled(false);
    // The song starts from the timer and not from within this call, so the state above must be set
    // first.
    ctx.timers.arm(TimerId::NextNote, 1);
}

// Does not end the song itself: it sets the flags and lets NextNote run once more, which shows the
// text and frees the mode options. Stopping NoteLength keeps a waiting pick from being played.
void StopSong(Context& ctx) {
    ctx.state.songCancelled = true;
    ctx.state.songFinished = true;
    ctx.timers.enableWithLastDelay(TimerId::NextNote);
    ctx.timers.stop(TimerId::NoteLength);
}

void NextNote(Context& ctx) {
    ControllerState& s = ctx.state;
    ctx.timers.stop(TimerId::NextNote);
    if (s.songFinished) {
        ctx.console.showStatus(s.songCancelled ? kSongCancelledText : kSongPlayedText);
        ctx.console.setModeOptionsEnabled(true);
        // PlaySong refuses to start without this flag, so the robot must be initialised again
        // before the next song.
        s.initialised = false;
        return;
    }
    ctx.console.showStatus("Playing note " + std::to_string(s.noteIndex) + " of " +
                           std::to_string(s.noteCount));
    PrepareNote(ctx, s.noteIndex);
}

void PrepareNote(Context& ctx, int n) {
    ControllerState& s = ctx.state;
    const int16_t board = NoteAt(s.noteBoard, n);
    ctx.console.showNote("");
    ctx.console.showNote(NoteText(n, board, NoteAt(s.noteString, n), NoteAt(s.noteLength, n)));
    ctx.console.showLyric(NoteAt(s.noteLyric, n));
    s.songTargetFret = board;
    // PlaySong starts with fret 1 as the current one, so a first note there needs no change of
    // fret and gets its press here.
    if (board == 1 && s.noteIndex == 1) PressStroke(ctx);
    if (s.songTargetFret == s.songCurrentFret) {
        PlanSongMove(ctx, s.noteIndex);
        return;
    }
    // The test for n > 1 comes first, so that note 0 is not looked up. After a note with board 0
    // there is no lift, yet the pause below still applies.
    if (n > 1 && NoteAt(s.noteBoard, n - 1) != 0) LiftStroke(ctx);
    ctx.timers.arm(TimerId::SongMoveAfterLift, kPlanAfterLiftMs);
}

void OnTimer8(Context& ctx) {
    ctx.timers.stop(TimerId::SongMoveAfterLift);
    PlanSongMove(ctx, ctx.state.noteIndex);
}

void NoteLengthStep(Context& ctx) {
    ControllerState& s = ctx.state;
    ctx.timers.stop(TimerId::NoteLength);
    DoPick(ctx);
    // The number of the note just picked decides the end: with 3 notes, old = 3 sets songFinished
    // while noteIndex goes on to 4.
    const int old = s.noteIndex;
    // A song loaded mid-play may hold fewer notes than the index has reached:
    // end there instead of running on past the arrays.
    s.noteIndex = static_cast<int16_t>(std::min(old + 1, kMaxNotes + 1));
    if (old >= s.noteCount) s.songFinished = true;
}

}  // namespace fretlox
