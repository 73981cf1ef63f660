// "&Load Song": picks a file, reads it whole, and only when every line is
// good replaces the loaded song. A refused file changes nothing.
#pragma once

#include <string>

#include "core/Messages.h"
#include "core/song/LoadedSong.h"
#include "core/wire/Ports.h"
#include "core/song/SongFile.h"

namespace fretlox {

// Past this a lyric is cut short on screen (it stays whole in the song): the
// listing and the karaoke bar cost no more than the text they can show.
inline constexpr size_t kShownLyricCharacters = 120;

// The song box line of note j.
std::string ListingLine(int j, int board, int string, int lengthMs, const std::string& lyric);

// Each returns whether a song was loaded.
bool LoadSong(Console& console, LoadedSong& song, bool initialised);
// Loads the file at path without asking; what LoadSong does after the dialog.
bool LoadSongFile(Console& console, LoadedSong& song, const std::string& path);
// Puts a parsed song in place and onto the screen.
void ApplySong(Console& console, LoadedSong& loaded, const Song& song);

}  // namespace fretlox
