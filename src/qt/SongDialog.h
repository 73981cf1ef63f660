// The file dialog that picks songs: song, MIDI and karaoke files, opened on
// the folder a song was last picked from, with the example songs beside it.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace fretlox {

// The files chosen (one, or several where `several`), none when cancelled;
// the folder of the first is remembered for the next time.
QStringList ChooseSongFiles(QWidget* parent, const QString& title, bool several);

}  // namespace fretlox
