// "Load Song" for MIDI and karaoke files: the tune imported with the
// importer's defaults, or every note kept where the operator chose so, and
// handed to the core as one song, with the import's report for the status line.
#pragma once

#include "core/song/SongImporter.h"

namespace fretlox {

class MidiSongImporter : public SongImporter {
public:
    bool imports(const std::string& path) const override;
    Result import(const std::string& path) override;
    Result importParts(const std::string& path) override;

private:
    Result importWith(const std::string& path, bool split);
};

}  // namespace fretlox
