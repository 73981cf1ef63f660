#include "qt/ConsoleSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include "qt/DataFiles.h"
#include "qt/Placement.h"

namespace fretlox {
namespace {

const QString kLastPort = QStringLiteral("robot/lastPort");
const QString kSongFolder = QStringLiteral("songs/lastFolder");

QString windowKey(const QString& name) { return "windows/" + name; }

bool whollyOnAScreen(const QRect& frame) {
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(frame)) return true;
    return false;
}

}  // namespace

std::optional<QString> ConsoleSettings::lastPort() const {
    const QString port = QSettings().value(kLastPort).toString();
    if (port.isEmpty()) return std::nullopt;
    return port;
}

void ConsoleSettings::setLastPort(const QString& device) { QSettings().setValue(kLastPort, device); }

QString ConsoleSettings::songFolder() const {
    const QString last = QSettings().value(kSongFolder).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString examples = exampleSongsDir();
    return examples.isEmpty() ? QDir::homePath() : examples;
}

void ConsoleSettings::setSongFolder(const QString& folder) { QSettings().setValue(kSongFolder, folder); }

// The frame's place and the inner size: the console and the robot view keep
// their size, the traffic monitor is the one a user resizes.
void ConsoleSettings::saveWindow(const QString& name, const QWidget& window) {
    QSettings settings;
    settings.setValue(windowKey(name) + "/position", window.frameGeometry().topLeft());
    settings.setValue(windowKey(name) + "/size", window.size());
}

bool ConsoleSettings::restoreWindow(const QString& name, QWidget& window) const {
    QSettings settings;
    const QVariant position = settings.value(windowKey(name) + "/position");
    const QVariant size = settings.value(windowKey(name) + "/size");
    if (!position.canConvert<QPoint>() || !size.canConvert<QSize>()) return false;
    QSize inner = size.toSize();
    if (!inner.isValid()) return false;
    inner = inner.expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
    // The frame is not known before the window is shown: a title bar's
    // worth is assumed, so a place that fitted then fits now.
    const QSize decoration = FrameSizeOf(window) - window.size();
    if (!whollyOnAScreen(QRect(position.toPoint(), inner + decoration))) return false;
    window.resize(inner);
    window.move(position.toPoint());
    return true;
}

void ConsoleSettings::forgetAll() { QSettings().clear(); }

QString ConsoleSettings::fileName() const { return QSettings().fileName(); }

}  // namespace fretlox
