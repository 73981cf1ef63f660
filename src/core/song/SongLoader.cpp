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

void LoadSong(Context& ctx) {
    if (!ctx.state.initialised) {
        ctx.console.warn(kLoadNeedsHomingText, kLoadNeedsHomingTitle);
        return;
    }
    const std::string path = ctx.console.chooseSongFile();
    if (path.empty()) return;
    LoadSongFile(ctx, path);
}

void LoadSongFile(Context& ctx, const std::string& path) {
    const std::string refused = "The song \"" + fileName(path) + "\" was not loaded";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ctx.console.warn(refused + ": the file could not be opened (" + std::strerror(errno) + ").",
                         kSongRefusedTitle);
        return;
    }
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxSongFileBytes) {
            ctx.console.warn(refused + ": the file is larger than 4 MB, far too large for a song.",
                             kSongRefusedTitle);
            return;
        }
    }
    if (in.bad()) {
        ctx.console.warn(refused + ": the file could not be read (" + std::strerror(errno) + ").",
                         kSongRefusedTitle);
        return;
    }
    const SongParseResult result = ParseSong(bytes);
    if (const auto* error = std::get_if<SongError>(&result)) {
        ctx.console.warn(refused + ".\n" + error->message + "\nThe song loaded before stays loaded.",
                         kSongRefusedTitle);
        return;
    }
    ApplySong(ctx, std::get<Song>(result));
}

void ApplySong(Context& ctx, const Song& song) {
    ControllerState& s = ctx.state;
    s.songLoaded = true;
    if (song.title) s.songTitle = *song.title;
    for (size_t i = 0; i < song.notes.size(); ++i) {
        const SongNote& note = song.notes[i];
        s.noteBoard[i + 1] = note.board;
        s.noteString[i + 1] = note.string;
        s.noteLength[i + 1] = note.lengthMs;
        s.noteLyric[i + 1] = note.lyric;
    }
    ctx.console.showTitle(s.songTitle);
    std::string listing;
    for (int j = 1; j <= static_cast<int>(song.notes.size()); ++j)
        listing += ListingLine(j, s.noteBoard[j], s.noteString[j], s.noteLength[j], s.noteLyric[j]);
    if (!listing.empty()) ctx.console.appendListing(listing);
    s.noteCount = static_cast<int16_t>(song.lineCount - 3);
}

}  // namespace fretlox
