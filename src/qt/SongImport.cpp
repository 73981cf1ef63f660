/*
 * Runs the MIDI importer on one file and turns its result into either a song with its report texts
 * or a refusal, which leaves the song empty.
 */
#include "qt/SongImport.h"

#include <QFileInfo>

#include "import/MelodyImport.h"

namespace fretlox {

SongImport ImportForLoading(const QString& path) {
    SongImport out;
    const ImportResult result = ImportMidiFile(path.toStdString());
    if (const auto* error = std::get_if<ImportError>(&result)) {
        out.refusal = "The song \"" + QFileInfo(path).fileName().toStdString() + "\" was not loaded.\n" +
                      error->message + "\nThe song loaded before stays loaded.";
        return out;
    }
    // The error case has returned above; std::get would throw if the songs were not there.
    const ImportedSongs& imported = std::get<ImportedSongs>(result);
    out.song = imported.songs.front();  // without a split there is one
    out.summary = QString::fromStdString(ReportSummary(imported.report));
    out.report = QString::fromStdString(ReportText(imported.report)).trimmed();
    return out;
}

}  // namespace fretlox
