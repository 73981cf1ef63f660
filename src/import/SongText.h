// Writes a song as ".song" text that ParseSong reads back to the same song.
#pragma once

#include <string>
#include <string_view>

#include "core/song/SongFile.h"

namespace fretlox {

// Text fit for one field of a song line: valid UTF-8, no line break or
// other control character, and, for a lyric, no ";" (it would end it).
std::string TitleText(std::string_view text);
std::string LyricText(std::string_view text);

// The title line, the two free lines and one line per note, each ending in
// CR LF. The song's title and lyrics must already be fit (TitleText,
// LyricText); the free lines are made fit here.
std::string WriteSongText(const Song& song, std::string_view freeLine2, std::string_view freeLine3);

}  // namespace fretlox
