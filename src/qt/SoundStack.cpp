/*
 * Looks for the sound plugin in two directories relative to the program's own and resolves its
 * entry function, keeping the outcome, a stack or a failure text, in statics shared by later
 * calls.
 */
#include "qt/SoundStack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace fretlox {

QString soundPluginPath() {
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& relative : {QStringLiteral(FRETLOX_PLUGIN_RELATIVE_DIR), QStringLiteral(".")}) {
        const QFileInfo file(bin.filePath(relative + "/" + FRETLOX_SOUND_PLUGIN));
        // The configured directory is tried first, so its copy wins when both hold the plugin.
        if (file.isFile()) return QDir::cleanPath(file.absoluteFilePath());
    }
    return {};
}

SoundStack* loadSoundStack(QString* why) {
    static SoundStack* stack = nullptr;
    static QString failure;
    // A remembered failure also stops a second try, so a plugin put in place later is found only
    // after a restart.
    if (!stack && failure.isEmpty()) {
        const QString path = soundPluginPath();
        if (path.isEmpty()) {
            failure = QString("%1 not found in %2 or beside %3")
                          .arg(FRETLOX_SOUND_PLUGIN, QStringLiteral(FRETLOX_PLUGIN_RELATIVE_DIR),
                               QCoreApplication::applicationFilePath());
        } else {
            // Kept loaded for the rest of the session: the sound's objects come from it.
            QLibrary library(path);
            const auto entry = reinterpret_cast<SoundStackEntry>(library.resolve(kSoundStackEntry));
            if (entry) stack = entry();
            if (!stack) failure = library.errorString();
        }
    }
    if (!stack && why) *why = failure;
    return stack;
}

}  // namespace fretlox
