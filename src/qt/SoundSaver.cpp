#include "qt/SoundSaver.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>

#include "core/Messages.h"
#include "output/OutputFile.h"

namespace fretlox {
namespace {

constexpr auto kPollEvery = std::chrono::milliseconds(50);
// Short songs are done before a bar would be worth showing.
constexpr int kShowProgressAfterMs = 300;

// "My song" becomes "My song.wav"; characters a file name cannot hold are dropped.
QString suggestedName(const std::optional<std::string>& title) {
    QString name = QString::fromStdString(title.value_or("")).trimmed();
    name.remove(QRegularExpression(R"([/\\:*?"<>|\x00-\x1f])"));
    return (name.isEmpty() ? QString("song") : name) + ".wav";
}

}  // namespace

// A progress bar looked at twenty times a second needs no exactness.
SoundSaver::SoundSaver(QWidget& parent, WakeClock& clock, SongSource loadedSong, Render render)
    : QObject(&parent),
      parent_(parent),
      loadedSong_(std::move(loadedSong)),
      render_(std::move(render)),
      clock_(clock),
      poll_(clock.alarm(WakeClock::Precision::Plain, [this] { poll(); })) {
    if (!render_) {
        render_ = [](const Song& song, const std::string& path, int tempoPercent, const SoundProgress& progress) {
            return WriteSongSound(song, path, tempoPercent, progress);
        };
    }
}

SoundSaver::~SoundSaver() {
    // The worker uses this object's members, so it must end before they go. It learns of the
    // cancel when its next progress call returns false.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

void SoundSaver::save() {
    if (busy()) {
        if (progress_) progress_->raise();
        return;
    }
    const std::optional<LoadedTune> tune = loadedSong_ ? loadedSong_() : std::nullopt;
    if (!tune || tune->song.notes.empty()) {
        QMessageBox::information(&parent_, kNoSongTitle, kNoSongText);
        return;
    }
    QString path = QFileDialog::getSaveFileName(&parent_, "Save sound", suggestedPath(*tune), "WAV sound (*.wav)");
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += ".wav";
    saveTo(tune->song, tune->tempoPercent, path);
}

// The sound of a song belongs beside it; a song that came from no file, or
// from a folder since gone, has its sound go to the music folder.
QString SoundSaver::suggestedPath(const LoadedTune& tune) {
    QString folder = tune.songFile.isEmpty() ? QString() : QFileInfo(tune.songFile).absolutePath();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // The music folder may be unknown or not exist either, so the home folder is the last resort.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return QDir(folder).filePath(suggestedName(tune.song.title));
}

void SoundSaver::saveTo(const Song& song, int tempoPercent, const QString& path) {
    if (busy()) return;
    std::string why;
    if (!OutputFilePlace(path.toStdString(), &why)) {
        notSaved(path, why);
        emit finished(false, path);
        return;
    }
    path_ = path;
    permille_ = 0;
    cancel_ = false;
    done_ = false;
    progress_ = std::make_unique<QProgressDialog>("Rendering the sound of the song...", "Cancel", 0, 1000, &parent_);
    progress_->setWindowTitle("Save sound");
    progress_->setObjectName("saveSoundProgress");
    progress_->setMinimumDuration(kShowProgressAfterMs);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_.get(), &QProgressDialog::canceled, this, [this] { cancel_ = true; });
    progress_->setValue(0);
    worker_ = std::thread([this, song, tempoPercent, target = path.toStdString()] {
        result_ = render_(song, target, tempoPercent, [this](double done) {
            permille_ = static_cast<int>(done * 1000);
            return !cancel_;
        });
        done_ = true;
    });
    pollDue_ = clock_.now() + kPollEvery;
    poll_->wakeAt(pollDue_);
}

// The looks keep their 50 ms steps from the start of the save; an event
// loop held up past a whole step looks once, then 50 ms later.
void SoundSaver::pollAgain() {
    pollDue_ += kPollEvery;
    if (pollDue_ < clock_.now()) pollDue_ = clock_.now() + kPollEvery;
    poll_->wakeAt(pollDue_);
}

void SoundSaver::poll() {
    if (!done_) {
        pollAgain();
        if (progress_) progress_->setValue(std::min(permille_.load(), 999));
        return;
    }
    worker_.join();
    progress_.reset();
    if (!result_.written && !result_.cancelled) notSaved(path_, result_.why);
    emit finished(result_.written, path_);
}

void SoundSaver::notSaved(const QString& path, const std::string& why) {
    QString reason = QString::fromStdString(why);
    while (reason.endsWith('.')) reason.chop(1);  // the sentence has its own full stop
    // Both values go into one arg() call, so a "%2" inside the path is not taken for a place to
    // fill.
    const QString text = QString("The sound of the song was not saved to %1: %2.\nChoose another folder or file "
                                 "name and save again.")
                             .arg(QDir::toNativeSeparators(path), reason);
    if (warn_)
        warn_(text, "Sound not saved");
    else
        QMessageBox::warning(&parent_, "Sound not saved", text);
}

}  // namespace fretlox
