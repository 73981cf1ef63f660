#include "core/song/SongLoader.h"

#include "core/song/ReadFile.h"

namespace fretlox {
namespace {

// Far above any real song (500 short lines), and a guard against picking a device.
constexpr size_t kMaxSongFileBytes = 4 * 1024 * 1024;

// The box goes once answered; the message area and its history keep the
// reason, so the line to mend can be read again while mending it.
void refuse(View& view, const std::string& text) {
    view.post(text);
    view.warn(text, kSongRefusedTitle);
}

// A file name may hold a TAB or a line end too.
std::string refusedText(const std::string& path) {
    return "The song \"" + VisibleText(FileName(path)) + "\" was not loaded";
}

}  // namespace

std::string KeptText(const LoadedSong& song) { return song.loaded ? kSongStaysText : ""; }

std::string ListingLine(int j, int board, int string, int lengthMs, const std::string& fullLyric) {
    // A listing line costs what it shows: a lyric the width of the box at most.
    const std::string lyric = ClipText(fullLyric, kShownLyricCharacters);
    return "Note " + std::to_string(j) + ": => Board: " + std::to_string(board) + " \tString: " +
           std::to_string(string) + "   \tNotelength " + std::to_string(lengthMs) + "\t" + lyric +
           "\r\n";
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool LoadSong(View& view, LoadedSong& song, bool initialised, SongImporter* importer) {
    if (!initialised) {
        view.warn(kLoadNeedsHomingText, kLoadNeedsHomingTitle);
        return false;
    }
    const std::string path = view.chooseSongFile();
    if (path.empty()) return false;
    return LoadSongAt(view, song, path, importer);
}

bool LoadSongAt(View& view, LoadedSong& song, const std::string& path, SongImporter* importer) {
    if (!importer || !importer->imports(path)) {
        if (!LoadSongFile(view, song, path)) return false;
        song.path = path;
        return true;
    }
    const SongImporter::Result imported = importer->import(path);
    if (!imported.song) {
        refuse(view, refusedText(path) + ".\n" + imported.error + KeptText(song));
        return false;
    }
    if (imported.song->notes.empty()) {
        refuse(view, kNoNotesText + KeptText(song));
        return false;
    }
    ApplySong(view, song, *imported.song);
    song.path = path;
    view.sayWithDetail(imported.summary, imported.report);
    return true;
}

bool LoadSongFile(View& view, LoadedSong& song, const std::string& path) {
    const std::string refused = refusedText(path);
    const std::string kept = KeptText(song);
    const auto read = ReadWholeFile(path, kMaxSongFileBytes);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
        refuse(view, refused + ": " + failure->why + "." + kept);
        return false;
    }
    const SongParseResult result = ParseSong(std::get<std::string>(read));
    if (const auto* error = std::get_if<SongError>(&result)) {
        refuse(view, refused + ".\n" + error->message + kept);
        return false;
    }
    const Song& parsed = std::get<Song>(result);
    // Fewer than four lines, or a file that is not a song at all: nothing to
    // play, and the song that was there is worth more than an empty one.
    if (parsed.notes.empty()) {
        refuse(view, refused + ": it has no notes. Note lines start on line 4, after the title and two free "
                               "lines." + kept);
        return false;
    }
    ApplySong(view, song, parsed);
    return true;
}

SongReading ReadSongs(const std::string& path, SongImporter* importer) {
    SongReading out;
    const std::string refused = refusedText(path);
    if (importer && importer->imports(path)) {
        SongImporter::Result imported = importer->importParts(path);
        if (imported.parts.empty() && imported.song) imported.parts = {*imported.song};
        if (imported.parts.empty())
            out.refusal = refused + ".\n" + imported.error;
        else if (imported.parts.front().notes.empty())
            out.refusal = refused + ": it has no notes.";
        else
            out.songs = std::move(imported.parts);
        return out;
    }
    const auto read = ReadWholeFile(path, kMaxSongFileBytes);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
        out.refusal = refused + ": " + failure->why + ".";
        return out;
    }
    SongParseResult result = ParseSong(std::get<std::string>(read));
    if (const auto* error = std::get_if<SongError>(&result))
        out.refusal = refused + ".\n" + error->message;
    else if (std::get<Song>(result).notes.empty())
        out.refusal = refused + ": it has no notes. Note lines start on line 4, after the title and two free lines.";
    else
        out.songs.push_back(std::move(std::get<Song>(result)));
    return out;
}

void ApplySong(View& view, LoadedSong& loaded, const Song& song) {
    loaded.loaded = true;
    loaded.path.clear();
    loaded.strokes = song.strokes;
    if (song.title) loaded.title = *song.title;
    for (size_t i = 0; i < song.notes.size(); ++i) {
        const SongNote& note = song.notes[i];
        loaded.board[i + 1] = note.board;
        loaded.string[i + 1] = note.string;
        loaded.lengthMs[i + 1] = note.lengthMs;
        loaded.lyric[i + 1] = note.lyric;
    }
    // A new song replaces the old one on screen too: its listing, no note or
    // lyric of the old one left standing, and no word of how the old one came in.
    ViewState& shown = view.edit();
    shown.title = loaded.title;
    shown.listing.clear();
    for (int j = 1; j <= static_cast<int>(song.notes.size()); ++j)
        shown.listing += ListingLine(j, loaded.board[j], loaded.string[j], loaded.lengthMs[j], loaded.lyric[j]);
    ++shown.songsLoaded;
    shown.quickStrokes = IsQuick(song.strokes);
    shown.markedNote = 0;
    shown.note.clear();
    shown.lyric.clear();
    if (!shown.statusDetail.empty()) view.clear();
    loaded.noteCount = static_cast<int16_t>(song.notes.size());
}

}  // namespace fretlox
