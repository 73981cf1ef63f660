// "&Load Song": picks a file, reads it whole (or has it imported), and only
// when every line is good replaces the loaded song. A refused file changes
// nothing.
#pragma once

#include <string>
#include <vector>

#include "core/Messages.h"
#include "core/View.h"
#include "core/song/LoadedSong.h"
#include "core/song/SongFile.h"
#include "core/song/SongImporter.h"

namespace fretlox {

// Past this a lyric is cut short on screen (it stays whole in the song): the
// listing and the karaoke bar cost no more than the text they can show.
inline constexpr size_t kShownLyricCharacters = 120;

// The last part of a path, as the operator reads a file's name.
std::string FileName(const std::string& path);
// The refusal's last sentence, only when a song is loaded to stay.
std::string KeptText(const LoadedSong& song);

// The song box line of note j.
std::string ListingLine(int j, int board, int string, int lengthMs, const std::string& lyric);

// Each returns whether a song was loaded.
bool LoadSong(View& view, LoadedSong& song, bool initialised, SongImporter* importer);
// Loads the file at path without asking; what LoadSong does after the dialog.
// The importer, if any, takes the files it imports.
bool LoadSongAt(View& view, LoadedSong& song, const std::string& path, SongImporter* importer);
bool LoadSongFile(View& view, LoadedSong& song, const std::string& path);
// Every song a file holds (a long tune's parts, in order), or why it holds
// none, in the words a refused "Load Song" uses; nothing is shown or loaded.
struct SongReading {
    std::vector<Song> songs;
    std::string refusal;  // empty when read
};
SongReading ReadSongs(const std::string& path, SongImporter* importer);

// Puts a parsed song in place and onto the screen.
void ApplySong(View& view, LoadedSong& loaded, const Song& song);

}  // namespace fretlox
