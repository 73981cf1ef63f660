// Where the console finds its fretboard pictures and its example songs,
// wherever it was installed or built: the pictures are built into the
// program (a file of the same name in the current folder wins, so a
// workshop can draw its own), and the songs lie in share/fretlox/songs
// beside the bin folder the program runs from.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

namespace fretlox {

// wood.jpg (plain), wood8.jpg and wood9.jpg (a dot's halves), wood10.jpg (a whole dot).
const QStringList& pictureNames();
// The file the picture comes from: in the current folder, else built in.
QString picturePath(const QString& fileName);
// A null pixmap when the picture cannot be read.
QPixmap loadPicture(const QString& fileName);

// The example songs: ../share/fretlox/songs from the executable, or songs/
// beside it in a build tree; empty when neither exists.
QString exampleSongsDir();

// What --check prints, and whether everything was found.
struct InstallationCheck {
    bool ok = false;
    QString report;
};
InstallationCheck CheckInstallation();

}  // namespace fretlox
