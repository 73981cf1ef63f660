// The files "Load Song" does not read itself (MIDI and karaoke files): the
// shell that knows an importer passes one in, and the core loads what it
// makes as it loads a song file, refusing in the same words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/song/SongFile.h"

namespace fretlox {

class SongImporter {
public:
    struct Result {
        std::optional<Song> song;  // nothing when refused
        std::string error;         // why it was refused
        std::string summary;       // one line for the status line
        std::string report;        // the whole report, for the status line's tooltip
        // From importParts: every part of the tune, in order (song is the first).
        std::vector<Song> parts;
    };

    virtual ~SongImporter() = default;
    // Whether the file at this path is one to import, by its name.
    virtual bool imports(const std::string& path) const = 0;
    virtual Result import(const std::string& path) = 0;
    // A tune longer than a song holds comes as its numbered parts instead of
    // a refusal. An importer that makes no parts gives its one song.
    virtual Result importParts(const std::string& path) {
        Result result = import(path);
        if (result.song) result.parts = {*result.song};
        return result;
    }
};

}  // namespace fretlox
