// The automatic-mode panel's contents: title, current note, listing, lyric.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

namespace fretlox {

struct SongDisplay {
    SongDisplay(QWidget* frame, double dpi);

    QLineEdit* titleLine;
    QLineEdit* noteLine;      // the note playing now
    QPlainTextEdit* listing;  // the loaded song, one line a note
    QLineEdit* lyricLine;     // the karaoke bar
};

// The song display's face: Comic Sans MS, or the free Comic Neue where it is missing.
QFont makeSongFont(double pointSize, bool bold, bool italic = false);

}  // namespace fretlox
