// Finds and loads the fretboard pictures: the current directory first, then
// the executable's directory, then the installed data directory.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

namespace fretlox {

QStringList pictureSearchDirs();
// A null pixmap when the file is nowhere to be found or is not a picture.
QPixmap loadPicture(const QString& fileName);

}  // namespace fretlox
