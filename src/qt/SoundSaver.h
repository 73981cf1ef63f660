// "Save sound...": the loaded song rendered, as the robot would play it, to a
// WAV file the operator picks; on a thread of its own, so the console and the
// live robot carry on, with a progress bar and Cancel.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/song/SongFile.h"
#include "qt/WakeClock.h"
#include "sound/SongSound.h"

class QProgressDialog;
class QWidget;

namespace fretlox {

class SoundSaver : public QObject {
    Q_OBJECT
public:
    // What the console would play: its song at its tempo.
    struct LoadedTune {
        Song song;
        int tempoPercent = 100;
        QString songFile;  // where it was loaded from; the file dialog opens beside it
    };
    // Nothing when no song is loaded.
    using SongSource = std::function<std::optional<LoadedTune>()>;

    // What does the work, on the saver's thread: WriteSongSound unless told otherwise.
    using Render = std::function<SongSound(const Song&, const std::string& path, int tempoPercent, const SoundProgress&)>;

    // A save under way is looked at on `clock`.
    SoundSaver(QWidget& parent, WakeClock& clock, SongSource loadedSong, Render render = nullptr);
    ~SoundSaver() override;  // a save under way is cancelled and waited for

    // Asks for the file, then renders into it.
    void save();
    // Renders `song` into `path` without asking. A path where a regular
    // file cannot go (a device, a named pipe, a folder, a link to nothing)
    // is refused at once, before anything is rendered.
    void saveTo(const Song& song, int tempoPercent, const QString& path);
    bool busy() const { return worker_.joinable(); }
    // Where the file dialog opens, and with which name, for this tune.
    static QString suggestedPath(const LoadedTune& tune);
    // Tests read the warning instead of a person: the box's text and title.
    using Warn = std::function<void(const QString& text, const QString& title)>;
    void setWarn(Warn warn) { warn_ = std::move(warn); }

signals:
    // A save has ended: written, or failed (after its warning), or cancelled.
    void finished(bool written, const QString& path);

private:
    void pollAgain();
    void poll();
    void notSaved(const QString& path, const std::string& why);

    QWidget& parent_;
    SongSource loadedSong_;
    Render render_;
    Warn warn_;
    std::thread worker_;
    std::atomic<int> permille_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    SongSound result_;  // the worker's, read once done_ holds
    QString path_;
    std::unique_ptr<QProgressDialog> progress_;
    WakeClock& clock_;
    std::unique_ptr<WakeClock::Alarm> poll_;
    WakeClock::time_point pollDue_{};
};

}  // namespace fretlox
