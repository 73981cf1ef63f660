#include "qt/Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace fretlox {

QStringList pictureSearchDirs() {
    return {QDir::currentPath(), QCoreApplication::applicationDirPath(),
            QStringLiteral(FRETLOX_DATA_DIR)};
}

QPixmap loadPicture(const QString& fileName) {
    for (const QString& dir : pictureSearchDirs()) {
        const QString path = QDir(dir).filePath(fileName);
        if (!QFileInfo::exists(path)) continue;
        QPixmap picture(path);
        if (!picture.isNull()) return picture;
    }
    return {};
}

}  // namespace fretlox
