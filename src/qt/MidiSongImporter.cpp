#include "qt/MidiSongImporter.h"

#include <cctype>

#include "import/MelodyImport.h"
#include "qt/ConsoleSettings.h"

namespace fretlox {

bool MidiSongImporter::imports(const std::string& path) const { return IsMidiFileName(path); }

SongImporter::Result MidiSongImporter::import(const std::string& path) {
    Result out;
    ImportOptions options;
    options.keepAll = ConsoleSettings().midiKeep() == MidiKeep::EveryNote;
    // The console loads one song: the parts of a long tune are written by the importer.
    options.split = false;
    const ImportResult result = ImportMidiFile(path, options);
    if (const auto* error = std::get_if<ImportError>(&result)) {
        out.error = error->message;
        if (error->tooLong) out.error += " fretlox-import writes it as numbered parts, a song each.";
        return out;
    }
    const ImportedSongs& imported = std::get<ImportedSongs>(result);
    out.song = imported.songs.front();
    out.summary = ReportSummary(imported.report);
    // The tooltip ends at the report's last line.
    out.report = ReportText(imported.report);
    while (!out.report.empty() && std::isspace(static_cast<unsigned char>(out.report.back()))) out.report.pop_back();
    while (!out.report.empty() && std::isspace(static_cast<unsigned char>(out.report.front()))) out.report.erase(0, 1);
    return out;
}

}  // namespace fretlox
