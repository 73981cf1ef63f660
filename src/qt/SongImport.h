// "Load Song" for MIDI and karaoke files: the tune imported with the
// importer's defaults and handed on as a song, or refused in the words a
// song file is refused with, so the song loaded before stays.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "core/song/SongFile.h"

namespace fretlox {

struct SongImport {
    std::optional<Song> song;  // nothing when refused
    std::string refusal;       // the box's text
    QString summary;           // one line for the status line
    QString report;            // the whole report, for its tooltip
};

SongImport ImportForLoading(const QString& path);

}  // namespace fretlox
