// The waits the song player keeps between its strokes, in ms. Public, and
// apart from the player, because the importer's model of the robot's times
// must wait exactly as the player does: both read them from here.
#pragma once

namespace fretlox {

// Under fixed strokes the move starts this long after the lift is sent,
// whatever the lift reports ...
inline constexpr int kPlanAfterLiftMs = 600;
// ... and the next note this long after the pick (after the picker's home
// report, for a pick to the left).
inline constexpr int kNextNoteAfterPickMs = 400;
// From "Play Song" to the first note.
inline constexpr int kFirstNoteDelayMs = 1;

}  // namespace fretlox
