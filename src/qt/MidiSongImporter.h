// "Load Song" for MIDI and karaoke files: the tune imported with the
// importer's defaults and handed to the core as a song, with the import's
// report for the status line.
#pragma once

#include "core/song/SongImporter.h"
#include "import/MelodyImport.h"

namespace fretlox {

class MidiSongImporter : public SongImporter {
public:
    bool imports(const std::string& path) const override;
    Result import(const std::string& path) override;
    Result importParts(const std::string& path) override;

private:
    Result importWith(const std::string& path, const ImportOptions& options);
};

}  // namespace fretlox
