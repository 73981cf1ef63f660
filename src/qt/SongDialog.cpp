/*
 * Runs the file dialog modally and returns the picked paths, with ConsoleSettings supplying the
 * start folder and taking back the new one.
 */
#include "qt/SongDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "qt/ConsoleSettings.h"
#include "qt/DataFiles.h"

namespace fretlox {

QStringList ChooseSongFiles(QWidget* parent, const QString& title, bool several) {
    ConsoleSettings settings;
    QFileDialog dialog(parent, title, settings.songFolder(),
                       "Songs and MIDI files (*.song *.mid *.midi *.kar);;Song files (*.song);;"
                       "MIDI and karaoke files (*.mid *.midi *.kar)");
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QList<QUrl> places = dialog.sidebarUrls();
    // Added to the sidebar's existing places, and left out when there is no examples folder to
    // show.
    if (const QString examples = exampleSongsDir(); !examples.isEmpty()) places << QUrl::fromLocalFile(examples);
    dialog.setSidebarUrls(places);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    // Reached only after an accepted dialog, so cancelling leaves the remembered folder as it was.
    if (!files.isEmpty()) settings.setSongFolder(QFileInfo(files.front()).absolutePath());
    return files;
}

}  // namespace fretlox
