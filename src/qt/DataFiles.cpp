/*
 * Resolves pictures and example songs to paths, and reports whether an installation has them.
 * CheckInstallation goes through the same picturePath and exampleSongsDir that serve the other
 * callers, so its report names the files that would really be used. Pictures depend on the
 * process's current folder and songs on the executable's folder, so a QCoreApplication must exist
 * before songs are looked up.
 */
#include "qt/DataFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSettings>

#include "qt/SoundStack.h"

namespace fretlox {

const QStringList& pictureNames() {
    static const QStringList names{"wood.jpg", "wood8.jpg", "wood9.jpg", "wood10.jpg"};
    return names;
}

QString picturePath(const QString& fileName) {
    const QString here = QDir::current().filePath(fileName);
    // Only existence counts here: a local file that cannot be decoded still wins, and
    // CheckInstallation then reports it as unreadable.
    if (QFileInfo(here).isFile()) return here;
    return ":/pictures/" + fileName;
}

QPixmap loadPicture(const QString& fileName) { return QPixmap(picturePath(fileName)); }

QString exampleSongsDir() {
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& relative : {QStringLiteral("../share/fretlox/songs"), QStringLiteral("songs")}) {
        const QFileInfo dir(bin.filePath(relative));
        if (dir.isDir()) return QDir::cleanPath(dir.absoluteFilePath());
    }
    return {};
}

InstallationCheck CheckInstallation() {
    InstallationCheck check;
    bool ok = true;
    QString report;
    for (const QString& name : pictureNames()) {
        const QString path = picturePath(name);
        // QImage decodes without a GUI application, which the QPixmap of loadPicture would need.
        const bool readable = !QImage(path).isNull();
        ok = ok && readable;
        report += QString("picture %1: %2%3\n")
                      .arg(name, path.startsWith(':') ? QStringLiteral("built in") : path,
                           readable ? QString() : QStringLiteral(" (cannot be read)"));
    }
    const QString songs = exampleSongsDir();
    const QStringList found = songs.isEmpty() ? QStringList() : QDir(songs).entryList({"*.song"}, QDir::Files, QDir::Name);
    // A folder without a single *.song file fails the check just as a missing folder does; the
    // plugin and settings lines below leave ok alone.
    ok = ok && !found.isEmpty();
    if (songs.isEmpty())
        report += "example songs: missing (looked in ../share/fretlox/songs and songs/ beside " +
                  QCoreApplication::applicationFilePath() + ")\n";
    else
        report += QString("example songs: %1 (%2)\n").arg(songs, found.isEmpty() ? "none" : found.join(", "));
    // The simulated robot's sound; the console works without it, silent.
    const QString plugin = soundPluginPath();
    report += "sound plugin: " + (plugin.isEmpty() ? QString("missing (the simulated robot stays silent)") : plugin) + "\n";
    report += "settings: " + QSettings().fileName() + "\n";
    report += ok ? "installation complete\n" : "installation incomplete\n";
    check.ok = ok;
    check.report = report;
    return check;
}

}  // namespace fretlox
