#include "qt/MidiSongImporter.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/song/ReadFile.h"
#include "import/MelodyImport.h"
#include "import/MidiFile.h"
#include "import/TuneArrangement.h"
#include "qt/ConsoleSettings.h"

namespace fretlox {

bool MidiSongImporter::imports(const std::string& path) const { return IsMidiFileName(path); }

// The console loads one song: the parts of a long tune are written by the importer.
SongImporter::Result MidiSongImporter::import(const std::string& path) { return importWith(path, false); }

// The queue plays a tune's parts in a row, so a long tune comes whole.
SongImporter::Result MidiSongImporter::importParts(const std::string& path) { return importWith(path, true); }

SongImporter::Result MidiSongImporter::importWith(const std::string& path, bool split) {
    Result out;
    lastPath_.clear();
    lastArrangement_.reset();
    lastParts_.clear();
    const auto read = ReadWholeFile(path, kMaxMidiFileBytes);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
        out.error = failure->why + ".";
        return out;
    }
    const std::string& bytes = std::get<std::string>(read);
    const std::string source = std::filesystem::path(path).filename().string();
    ImportOptions options;
    options.keepAll = ConsoleSettings().midiKeep() == MidiKeep::EveryNote;
    options.split = split;
    const ImportResult result = ImportMidi(bytes, source, options);
    if (const auto* error = std::get_if<ImportError>(&result)) {
        out.error = error->message;
        if (error->tooLong) out.error += " fretlox-import writes it as numbered parts, a song each.";
        return out;
    }
    const ImportedSongs& imported = std::get<ImportedSongs>(result);
    out.song = imported.songs.front();  // without a split there is one
    out.parts = imported.songs;
    lastPath_ = path;
    lastArrangement_ = ArrangementOf(imported, bytes);
    lastParts_ = imported.songs;
    out.summary = ReportSummary(imported.report);
    // The tooltip ends at the report's last line.
    out.report = ReportText(imported.report);
    while (!out.report.empty() && std::isspace(static_cast<unsigned char>(out.report.back()))) out.report.pop_back();
    while (!out.report.empty() && std::isspace(static_cast<unsigned char>(out.report.front()))) out.report.erase(0, 1);
    return out;
}

std::optional<TabArrangement> MidiSongImporter::arrangementOf(const std::string& path, const Song& song) const {
    if (path.empty() || path != lastPath_ || !lastArrangement_) return std::nullopt;
    // The queue plays a tune's parts one by one from the same file: the song
    // loaded says which part it is.
    const auto same = [](const SongNote& a, const SongNote& b) {
        return a.board == b.board && a.string == b.string && a.lengthMs == b.lengthMs && a.lyric == b.lyric;
    };
    for (size_t p = 0; p < lastParts_.size(); ++p)
        if (std::equal(song.notes.begin(), song.notes.end(), lastParts_[p].notes.begin(), lastParts_[p].notes.end(),
                       same))
            return PartOf(*lastArrangement_, static_cast<int>(p + 1));
    return std::nullopt;
}

}  // namespace fretlox
