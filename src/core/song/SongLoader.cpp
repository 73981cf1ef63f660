#include "core/song/SongLoader.h"

#include "core/song/ReadFile.h"

namespace fretlox {
namespace {

// Far above any real song (500 short lines), and a guard against picking a device.
constexpr size_t kMaxSongFileBytes = 4 * 1024 * 1024;

std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ListingLine(int j, int board, int string, int lengthMs, const std::string& fullLyric) {
    // A listing line costs what it shows: a lyric the width of the box at most.
    const std::string lyric = ClipText(fullLyric, kShownLyricCharacters);
    return "Note " + std::to_string(j) + ": => Board: " + std::to_string(board) + " \tString: " +
           std::to_string(string) + "   \tNotelength " + std::to_string(lengthMs) + "\t" + lyric +
           "\r\n";
}

bool LoadSong(Console& console, LoadedSong& song, bool initialised) {
    if (!initialised) {
        console.warn(kLoadNeedsHomingText, kLoadNeedsHomingTitle);
        return false;
    }
    const std::string path = console.chooseSongFile();
    if (path.empty()) return false;
    return LoadSongFile(console, song, path);
}

bool LoadSongFile(Console& console, LoadedSong& song, const std::string& path) {
    const std::string refused = "The song \"" + fileName(path) + "\" was not loaded";
    // Said only when there is one: with none loaded it would promise a song.
    const std::string kept = song.loaded ? kSongStaysText : "";
    const auto read = ReadWholeFile(path, kMaxSongFileBytes);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
        console.warn(refused + ": " + failure->why + "." + kept, kSongRefusedTitle);
        return false;
    }
    const SongParseResult result = ParseSong(std::get<std::string>(read));
    if (const auto* error = std::get_if<SongError>(&result)) {
        console.warn(refused + ".\n" + error->message + kept, kSongRefusedTitle);
        return false;
    }
    const Song& parsed = std::get<Song>(result);
    // Fewer than four lines, or a file that is not a song at all: nothing to
    // play, and the song that was there is worth more than an empty one.
    if (parsed.notes.empty()) {
        console.warn(refused + ": it has no notes. Note lines start on line 4, after the title and two free "
                               "lines." + kept,
                     kSongRefusedTitle);
        return false;
    }
    ApplySong(console, song, parsed);
    return true;
}

void ApplySong(Console& console, LoadedSong& loaded, const Song& song) {
    loaded.loaded = true;
    loaded.strokes = song.strokes;
    if (song.title) loaded.title = *song.title;
    for (size_t i = 0; i < song.notes.size(); ++i) {
        const SongNote& note = song.notes[i];
        loaded.board[i + 1] = note.board;
        loaded.string[i + 1] = note.string;
        loaded.lengthMs[i + 1] = note.lengthMs;
        loaded.lyric[i + 1] = note.lyric;
    }
    console.showTitle(loaded.title);
    // A new song replaces the old one on screen too: its listing, and no
    // note or lyric of the old one left standing.
    std::string listing;
    for (int j = 1; j <= static_cast<int>(song.notes.size()); ++j)
        listing += ListingLine(j, loaded.board[j], loaded.string[j], loaded.lengthMs[j], loaded.lyric[j]);
    console.showListing(listing);
    console.showNote("");
    console.showLyric("");
    loaded.noteCount = static_cast<int16_t>(song.notes.size());
}

}  // namespace fretlox
