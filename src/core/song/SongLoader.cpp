#include "core/song/SongLoader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fretlox {
namespace {

// Far above any real song (500 short lines), and a guard against picking a device.
constexpr size_t kMaxSongFileBytes = 4 * 1024 * 1024;

std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ListingLine(int j, int board, int string, int lengthMs, const std::string& lyric) {
    return "Note " + std::to_string(j) + ": => Board: " + std::to_string(board) + " \tString: " +
           std::to_string(string) + "   \tNotelength " + std::to_string(lengthMs) + "\t" + lyric +
           "\r\n";
}

void LoadSong(Console& console, LoadedSong& song, bool initialised) {
    if (!initialised) {
        console.warn(kLoadNeedsHomingText, kLoadNeedsHomingTitle);
        return;
    }
    const std::string path = console.chooseSongFile();
    if (path.empty()) return;
    LoadSongFile(console, song, path);
}

void LoadSongFile(Console& console, LoadedSong& song, const std::string& path) {
    const std::string refused = "The song \"" + fileName(path) + "\" was not loaded";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        console.warn(refused + ": the file could not be opened (" + std::strerror(errno) + ").",
                         kSongRefusedTitle);
        return;
    }
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxSongFileBytes) {
            console.warn(refused + ": the file is larger than 4 MB, far too large for a song.",
                             kSongRefusedTitle);
            return;
        }
    }
    if (in.bad()) {
        console.warn(refused + ": the file could not be read (" + std::strerror(errno) + ").",
                         kSongRefusedTitle);
        return;
    }
    const SongParseResult result = ParseSong(bytes);
    if (const auto* error = std::get_if<SongError>(&result)) {
        console.warn(refused + ".\n" + error->message + "\nThe song loaded before stays loaded.",
                         kSongRefusedTitle);
        return;
    }
    ApplySong(console, song, std::get<Song>(result));
}

void ApplySong(Console& console, LoadedSong& loaded, const Song& song) {
    loaded.loaded = true;
    if (song.title) loaded.title = *song.title;
    for (size_t i = 0; i < song.notes.size(); ++i) {
        const SongNote& note = song.notes[i];
        loaded.board[i + 1] = note.board;
        loaded.string[i + 1] = note.string;
        loaded.lengthMs[i + 1] = note.lengthMs;
        loaded.lyric[i + 1] = note.lyric;
    }
    console.showTitle(loaded.title);
    std::string listing;
    for (int j = 1; j <= static_cast<int>(song.notes.size()); ++j)
        listing += ListingLine(j, loaded.board[j], loaded.string[j], loaded.lengthMs[j], loaded.lyric[j]);
    if (!listing.empty()) console.appendListing(listing);
    loaded.noteCount = static_cast<int16_t>(song.lineCount - 3);
}

}  // namespace fretlox
