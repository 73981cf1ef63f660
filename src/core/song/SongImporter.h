// The files "Load Song" does not read itself (MIDI and karaoke files): the
// shell that knows an importer passes one in, and the core loads what it
// makes as it loads a song file, refusing in the same words.
#pragma once

#include <optional>
#include <string>

#include "core/song/SongFile.h"

namespace fretlox {

class SongImporter {
public:
    struct Result {
        std::optional<Song> song;  // nothing when refused
        std::string error;         // why it was refused
        std::string summary;       // one line for the status line
        std::string report;        // the whole report, for the status line's tooltip
    };

    virtual ~SongImporter() = default;
    // Whether the file at this path is one to import, by its name.
    virtual bool imports(const std::string& path) const = 0;
    virtual Result import(const std::string& path) = 0;
};

}  // namespace fretlox
