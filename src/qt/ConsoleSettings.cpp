#include "qt/ConsoleSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSettings>
#include <tuple>

#include "qt/DataFiles.h"
#include "qt/Placement.h"

namespace fretlox {
namespace {

const QString kLastPort = QStringLiteral("robot/lastPort");
const QString kSongFolder = QStringLiteral("songs/lastFolder");
const QString kMidiKeeps = QStringLiteral("import/midiKeeps");
const QString kKeepsTempo = QStringLiteral("tempo");
const QString kKeepsEveryNote = QStringLiteral("every note");
// The entries as JSON text, [{"path": ..., "part": n}], which every store
// keeps as it was written, whatever a path holds.
const QString kQueueEntries = QStringLiteral("queue/entries");
const QString kQueuePlace = QStringLiteral("queue/place");
const QString kHomeBetweenSongs = QStringLiteral("queue/homeBetweenSongs");
constexpr int kMostQueued = 100000;
const QString kSwingMs = QStringLiteral("robot/swingMs");
const QString kQuickLiftSteps = QStringLiteral("robot/quickLiftSteps");
// The slowest each motor steps, motors 1..4 by their names.
const QString kSlowestRates[] = {QString(), QStringLiteral("robot/slowestSelectorStepsPerSecond"),
                                 QStringLiteral("robot/slowestCarriageStepsPerSecond"),
                                 QStringLiteral("robot/slowestPickerStepsPerSecond"),
                                 QStringLiteral("robot/slowestPresserStepsPerSecond")};
constexpr int kFastestStepsPerSecond = 100000;

// The whole number a key holds, if it holds one within least..most. The
// swing's and the lift's limits are the robot settings' own.
std::optional<int> numberAt(const QSettings& settings, const QString& key, int least, int most) {
    bool ok = false;
    const int value = settings.value(key).toString().trimmed().toInt(&ok);
    if (!ok || value < least || value > most) return std::nullopt;
    return value;
}

std::vector<QueuedFile> queuedFiles(const QVariant& value) {
    std::vector<QueuedFile> files;
    if (value.typeId() != QMetaType::QString) return files;
    const QJsonDocument json = QJsonDocument::fromJson(value.toString().toUtf8());
    for (const QJsonValue& entry : json.array()) {
        const QString path = entry.toObject().value("path").toString();
        const int part = entry.toObject().value("part").toInt(-1);
        if (path.isEmpty() || part < 0 || part > kMostQueued) continue;
        files.push_back({path.toStdString(), part});
    }
    return files;
}

std::optional<bool> flagAt(const QSettings& settings, const QString& key) {
    const QString text = settings.value(key).toString();
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

QString windowKey(const QString& name) { return "windows/" + name; }
// The windows whose places are kept, as ConsoleApp names them.
const QStringList kWindows{QStringLiteral("console"), QStringLiteral("robot"), QStringLiteral("traffic"),
                           QStringLiteral("songs"), QStringLiteral("tab")};

struct Listener {
    ConsoleSettings::NotKept notKept;
    bool told = false;
    bool failed = false;  // before anyone listened
};

Listener& listener() {
    static Listener one;
    return one;
}

void tellNotKept(const QString& file) {
    Listener& l = listener();
    l.failed = true;
    if (l.told || !l.notKept) return;
    l.told = true;
    l.notKept("Settings are not kept: " + file + " cannot be written");
}

// Written now rather than whenever Qt would, so a failure is known here.
void written(QSettings& settings) {
    settings.sync();
    if (settings.status() == QSettings::AccessError)
        tellNotKept(settings.fileName());
    else
        listener().failed = false;
}

bool whollyOnAScreen(const QRect& frame) {
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(frame)) return true;
    return false;
}

}  // namespace

RobotSettings ConsoleSettings::robot() const {
    const QSettings settings;
    RobotSettings robot;
    robot.swingMs = numberAt(settings, kSwingMs, kMinSwingMs, kMaxSwingMs).value_or(kDefaultSwingMs);
    robot.quickLiftSteps = numberAt(settings, kQuickLiftSteps, kMinQuickLiftSteps, kMaxQuickLiftSteps)
                               .value_or(kDefaultQuickLiftSteps);
    for (int m = 1; m <= 4; ++m)
        robot.slowestStepsPerSecond[m] =
            numberAt(settings, kSlowestRates[m], 1, kFastestStepsPerSecond).value_or(kDefaultSlowestStepsPerSecond[m]);
    return robot;
}

std::optional<MidiKeep> ConsoleSettings::midiKeep() const {
    const QString keep = QSettings().value(kMidiKeeps).toString();
    if (keep == kKeepsTempo) return MidiKeep::Tempo;
    if (keep == kKeepsEveryNote) return MidiKeep::EveryNote;
    return std::nullopt;
}

void ConsoleSettings::setMidiKeep(std::optional<MidiKeep> keep) {
    QSettings settings;
    if (!keep) settings.remove(kMidiKeeps);
    else settings.setValue(kMidiKeeps, *keep == MidiKeep::EveryNote ? kKeepsEveryNote : kKeepsTempo);
    written(settings);
}

std::optional<QString> ConsoleSettings::lastPort() const {
    const QString port = QSettings().value(kLastPort).toString();
    if (port.isEmpty()) return std::nullopt;
    return port;
}

void ConsoleSettings::setLastPort(const QString& device) {
    QSettings settings;
    // Most starts open the port of the last run: writing it again would hold
    // the window back for a locked, synced and renamed file.
    if (settings.value(kLastPort).toString() == device) return;
    settings.setValue(kLastPort, device);
    written(settings);
}

ConsoleSettings::Queue ConsoleSettings::queue() const {
    const QSettings settings;
    Queue queue;
    queue.files = queuedFiles(settings.value(kQueueEntries));
    queue.place = numberAt(settings, kQueuePlace, 0, kMostQueued).value_or(0);
    queue.homeBetweenSongs = flagAt(settings, kHomeBetweenSongs).value_or(false);
    return queue;
}

void ConsoleSettings::setQueue(const Queue& queue) {
    QJsonArray entries;
    for (const QueuedFile& file : queue.files)
        entries.append(QJsonObject{{"path", QString::fromStdString(file.path)}, {"part", file.part}});
    QSettings settings;
    settings.setValue(kQueueEntries, QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
    settings.setValue(kQueuePlace, queue.place);
    settings.setValue(kHomeBetweenSongs, queue.homeBetweenSongs);
    written(settings);
}

QString ConsoleSettings::songFolder() const {
    const QString last = QSettings().value(kSongFolder).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString examples = exampleSongsDir();
    return examples.isEmpty() ? QDir::homePath() : examples;
}

void ConsoleSettings::setSongFolder(const QString& folder) {
    QSettings settings;
    settings.setValue(kSongFolder, folder);
    written(settings);
}

// The frame's place and the inner size: the console and the robot view keep
// their size, the traffic monitor is the one a user resizes.
void ConsoleSettings::saveWindow(const QString& name, const QWidget& window) {
    QSettings settings;
    settings.setValue(windowKey(name) + "/position", window.frameGeometry().topLeft());
    settings.setValue(windowKey(name) + "/size", window.size());
    written(settings);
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

void ConsoleSettings::forgetAll() {
    QSettings settings;
    settings.clear();
    written(settings);
}

QString ConsoleSettings::fileName() const { return QSettings().fileName(); }

void ConsoleSettings::listen(NotKept notKept) {
    Listener& l = listener();
    l.notKept = std::move(notKept);
    l.told = false;
    if (l.failed) tellNotKept(QSettings().fileName());
}

void ConsoleSettings::checkWritable() const {
    const QSettings settings;
    if (!settings.isWritable()) tellNotKept(settings.fileName());
}

// Only values of the kind this program writes survive: a port or folder
// as text, a window's place as a point and its size as a size.
void ConsoleSettings::keepOnlyOurs() {
    QSettings settings;
    QList<std::pair<QString, QVariant>> ours;
    for (const QString& key : {kLastPort, kSongFolder, kMidiKeeps, kQueueEntries}) {
        const QVariant value = settings.value(key);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) ours.append({key, value});
    }
    for (const auto& [key, least, most] : {std::tuple{kSwingMs, kMinSwingMs, kMaxSwingMs},
                                           std::tuple{kQuickLiftSteps, kMinQuickLiftSteps, kMaxQuickLiftSteps}})
        if (const auto value = numberAt(settings, key, least, most)) ours.append({key, *value});
    if (const auto place = numberAt(settings, kQueuePlace, 0, kMostQueued)) ours.append({kQueuePlace, *place});
    if (const auto home = flagAt(settings, kHomeBetweenSongs)) ours.append({kHomeBetweenSongs, *home});
    // The builder's slowest rates are the program's own keys too: kept, or
    // every exit would forget them.
    for (int m = 1; m <= 4; ++m)
        if (const auto value = numberAt(settings, kSlowestRates[m], 1, kFastestStepsPerSecond))
            ours.append({kSlowestRates[m], *value});
    for (const QString& name : kWindows) {
        const QVariant position = settings.value(windowKey(name) + "/position");
        const QVariant size = settings.value(windowKey(name) + "/size");
        if (position.typeId() == QMetaType::QPoint) ours.append({windowKey(name) + "/position", position});
        if (size.typeId() == QMetaType::QSize) ours.append({windowKey(name) + "/size", size});
    }
    settings.clear();
    for (const auto& [key, value] : ours) settings.setValue(key, value);
    written(settings);
}

}  // namespace fretlox
