// "Load Song" for MIDI and karaoke files: the tune imported with the
// importer's defaults, or every note kept where the operator chose so, and
// handed to the core as one song, with the import's report for the status line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/song/SongImporter.h"
#include "tab/TabArrangement.h"

namespace fretlox {

class MidiSongImporter : public SongImporter {
public:
    bool imports(const std::string& path) const override;
    Result import(const std::string& path) override;
    Result importParts(const std::string& path) override;
    // What the import of the file at `path` kept, moved and dropped for
    // `song`, one of its parts, when it is the last file imported; nothing
    // for any other file or song.
    std::optional<TabArrangement> arrangementOf(const std::string& path, const Song& song) const;

private:
    Result importWith(const std::string& path, bool split);
    std::string lastPath_;
    std::optional<TabArrangement> lastArrangement_;  // the whole tune's
    std::vector<Song> lastParts_;
};

}  // namespace fretlox
