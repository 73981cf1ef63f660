// Plays the loaded song note after note: a chain of one-shot timers and
// board reports from "&Play Song" to the end text.
#pragma once

#include <string>

#include "core/wire/Context.h"

namespace fretlox {

inline constexpr int kPlanAfterLiftMs = 600;

inline constexpr const char* kNoSongText = "You haven't loaded a song yet, please load one first";
inline constexpr const char* kNoSongTitle = "No song loaded";
inline constexpr const char* kSongPlayedText = "Song has been played";
inline constexpr const char* kSongCancelledText = "Song has been cancelled during playing.";

std::string NoteText(int n, int board, int string, int lengthMs);

void PlaySong(Context& ctx);
void StopSong(Context& ctx);
void NextNote(Context& ctx);  // Timer1
void PrepareNote(Context& ctx, int n);
void OnTimer8(Context& ctx);
void NoteLengthStep(Context& ctx);  // Timer2

}  // namespace fretlox
