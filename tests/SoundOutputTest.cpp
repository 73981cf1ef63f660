// The robot heard live: what reaches the sink when the simulated board
// plucks, the Sound box that turns it off, the console on a machine with no
// sound device, and "Save sound...".
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <thread>

#include "ConsoleRig.h"
#include "OutputPlaces.h"
#include "QtHelpers.h"
#include "core/Messages.h"
#include "core/motion/Pitch.h"
#include "core/song/SongFile.h"
#include "qt/CommandLine.h"
#include "qt/ConsoleApp.h"
#include "qt/SimulatedLink.h"
#include "qt/SoundOutput.h"
#include "qt/SoundSaver.h"

namespace fretlox::testing {
namespace {

using namespace std::chrono_literals;

Song songOf(const std::string& notes) {
    return std::get<Song>(ParseSong("Title: Test tune\r\nfree\r\nfree\r\n" + notes));
}

// A sink that always has room: every sample handed over lands in `taken`.
struct OpenSink {
    QBuffer taken;
    OpenSink() { taken.open(QIODevice::WriteOnly); }
    std::function<qint64()> room() {
        return [] { return qint64{4410}; };
    }
    // The loudest sample handed over, in 16-bit steps.
    int peak() const {
        const QByteArray& bytes = taken.data();
        int most = 0;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            int16_t s;
            std::memcpy(&s, bytes.constData() + i, 2);
            most = std::max(most, std::abs(int{s}));
        }
        return most;
    }
};

const StringEvent kPluck{0, StringEvent::Kind::Pluck, 1, 64};

// A pluck is in the very write that follows it, not at a later top-up; the
// Sound box off hands nothing at all.
TEST(SoundOutput, APluckIsHandedToTheSinkAtOnceAndNothingWhileSoundIsOff) {
    const struct {
        const char* name;
        bool on;
        bool heard;
    } rows[] = {{"sound on", true, true}, {"sound off", false, false}};
    for (const auto& row : rows) {
        OpenSink sink;
        SteppedClock clock;
        SoundOutput sound(sink.taken, sink.room(), clock);
        sound.setSoundOn(row.on);
        sound.hear({kPluck});
        EXPECT_EQ(sink.taken.data().size() > 0, row.heard) << row.name;
        EXPECT_EQ(sink.peak() > 3000, row.heard) << row.name << ": peak " << sink.peak();
    }
}

// Switched off mid-note, the string does not come back when switched on again.
TEST(SoundOutput, OffSilencesTheStringsThatRing) {
    OpenSink sink;
    SteppedClock clock;
    SoundOutput sound(sink.taken, sink.room(), clock);
    sound.setSoundOn(true);
    sound.hear({kPluck});
    sound.setSoundOn(false);
    sink.taken.buffer().clear();
    sink.taken.seek(0);
    sound.setSoundOn(true);
    sound.hear({});
    EXPECT_LE(sink.peak(), 1);
}

// A clock the test moves on that notes how exact each wait asked to be.
class NotingClock : public SteppedClock {
public:
    std::unique_ptr<Alarm> alarm(Precision precision, std::function<void()> onWake) override {
        asked.push_back(precision);
        return SteppedClock::alarm(precision, std::move(onWake));
    }
    std::vector<Precision> asked;
};

// While a string rings the sink is topped up every 5 ms of the clock the
// output was given, on an exact wake-up, and never in between; once every
// string has died away the top-ups rest.
TEST(SoundOutput, TheTopUpsKeepToFiveMillisecondsOfItsClock) {
    OpenSink sink;
    NotingClock clock;
    SoundOutput sound(sink.taken, sink.room(), clock);
    EXPECT_EQ(clock.asked, std::vector{WakeClock::Precision::Exact}) << "the top-ups' cadence wants an exact wake-up";
    sound.setSoundOn(true);
    EXPECT_EQ(clock.waiting(), 0) << "no top-up before anything rings";
    sound.hear({kPluck});
    const qint64 oneWrite = sink.taken.data().size();
    ASSERT_GT(oneWrite, 0);
    for (int step = 1; step <= 4; ++step) {
        clock.advance(std::chrono::microseconds(4999));
        EXPECT_EQ(sink.taken.data().size(), step * oneWrite) << "topped up before the 5 ms of top-up " << step;
        clock.advance(std::chrono::microseconds(1));
        EXPECT_EQ(sink.taken.data().size(), (step + 1) * oneWrite) << "no top-up " << step << " at its 5 ms";
    }
    ASSERT_TRUE(clock.advanceUntil([&] { return clock.waiting() == 0; }, std::chrono::seconds(30)))
        << "the top-ups go on after the string has died away";
    const qint64 rested = sink.taken.data().size();
    clock.advanceMs(100);
    EXPECT_EQ(sink.taken.data().size(), rested);
}

// The link hands the board's plucks on as they happen, stamped in its time.
TEST(SimulatedLink, HandsOnEachPluckWhenThePickerCrossesTheString) {
    SteppedClock clock;
    SimulatedLink link(SimulatedBoard::Rates{}, clock);
    std::vector<StringEvent> heard;
    std::vector<int64_t> heardAtUs;
    link.setStringHandler([&](const std::vector<StringEvent>& events) {
        for (const StringEvent& e : events) {
            heard.push_back(e);
            heardAtUs.push_back(link.nowUs());
        }
    });
    link.write({1, 6, 1, 1, 1, 1, 1, 0});     // drivers on
    link.write({63, 6, 9, 1, 30, 8, 1, 0});  // the picker swings right across the string
    ASSERT_TRUE(clock.advanceUntil([&] { return !heard.empty(); }, std::chrono::seconds(1)));
    EXPECT_EQ(heard[0].kind, StringEvent::Kind::Pluck);
    EXPECT_EQ(heard[0].string, StringAtSteps(40));  // the selector where power-on left it
    EXPECT_EQ(heardAtUs[0], heard[0].atUs) << "handed on when it happens";
}

// Under offscreen with no sound server: the console starts, homes and plays a
// song on the simulated board as it would with sound; the robot view says
// "No sound device" once, and no box opens for it. The song runs on a
// stepped clock; the sound output looks for the device as it would.
TEST(SoundWithoutDevice, TheConsolePlaysASongAndTheRobotViewSaysSoOnce) {
    if (!QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "this machine has a sound device";
    ConsoleRig rig{ConsoleRig::Link::Own};
    SteppedClock& clock = rig.clock;
    ConsoleApp& app = rig.app;
    QStringList boxes;
    app.window().setBoxHandler([&](const QString&, const QString&, const QString& title) { boxes << title; });
    StartOptions options;
    options.simulate = true;
    app.start(options, nullptr);
    app.show();
    RobotView* view = app.robotView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->statusLine().count("No sound device"), 1) << view->statusLine().toStdString();

    Controller& controller = app.controller();
    controller.applyEnableMotors(true);
    controller.startHoming();
    ASSERT_TRUE(clock.advanceUntil([&] { return controller.snapshot().initialised; }, std::chrono::seconds(20)));
    controller.loadSongFrom(songOf("0\t1\t100\ta;\r\n3\t2\t100\tb;\r\n"));
    controller.playSong();
    ASSERT_TRUE(clock.advanceUntil([&] { return app.window().statusLine->text() == kSongPlayedText; },
                                   std::chrono::seconds(20)));

    EXPECT_EQ(view->statusLine().count("No sound device"), 1) << view->statusLine().toStdString();
    EXPECT_EQ(boxes, QStringList{kHomingDoneTitle});
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible() && top->inherits("QDialog")) << top->objectName().toStdString();
    QCheckBox* soundBox = view->findChild<QCheckBox*>("soundBox");
    ASSERT_TRUE(soundBox);
    EXPECT_TRUE(soundBox->isChecked()) << "the box says what the operator chose, device or not";
}

// --mute starts with the box clear and the device untouched; ticking the box
// is what looks for the device, and says it is missing once however often.
TEST(SoundWithoutDevice, MuteStartsWithTheBoxClearAndTickingItLooksForTheDevice) {
    if (!QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "this machine has a sound device";
    const CommandLine command = ReadCommandLine({"fretlox", "--simulate", "--mute"});
    ASSERT_EQ(command.action, CommandLine::Action::Run);
    EXPECT_TRUE(command.options.mute);
    EXPECT_FALSE(ReadCommandLine({"fretlox", "--simulate"}).options.mute);

    // Built by hand: start-up from these options is the subject.
    ConsoleApp app;
    app.start(command.options, nullptr);
    RobotView* view = app.robotView();
    ASSERT_TRUE(view);
    QCheckBox* soundBox = view->findChild<QCheckBox*>("soundBox");
    ASSERT_TRUE(soundBox);
    EXPECT_FALSE(soundBox->isChecked());
    EXPECT_FALSE(view->statusLine().contains("No sound device"));
    for (int click = 0; click < 3; ++click) QTest::mouseClick(soundBox, Qt::LeftButton);
    EXPECT_TRUE(soundBox->isChecked());
    EXPECT_EQ(view->statusLine().count("No sound device"), 1) << view->statusLine().toStdString();
}

bool isWav(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(44);
    return head.size() == 44 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE" && file.size() > 44 + 44100;
}

// A save runs beside the event loop (on a worker thread, so the test waits
// for it on the wall clock) and ends with the file in place; a
// cancelled one leaves nothing behind. The render holds at its first step
// until the dialog's Cancel has reached it, so a fast machine cannot finish
// the song before the click.
TEST(SoundSaver, WritesTheSongOrNothingWhenCancelled) {
    QTemporaryDir dir;
    QWidget parent;
    std::atomic<bool> holdForCancel{false};
    SoundSaver saver(parent, WakeClock::system(), nullptr,
                     [&](const Song& song, const std::string& path, int tempo, const SoundProgress& progress) {
                         return WriteSongSound(song, path, tempo, [&](double done) {
                             while (holdForCancel && progress(done)) std::this_thread::sleep_for(1ms);
                             return progress(done);
                         });
                     });
    QSignalSpy finished(&saver, &SoundSaver::finished);
    const Song song = songOf("0\t1\t300\ta;\r\n5\t3\t300\tb;\r\n");

    const QString kept = dir.filePath("kept.wav");
    saver.saveTo(song, 100, kept);
    ASSERT_TRUE(waitUntil([&] { return !saver.busy() && finished.count() == 1; }, 20000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(isWav(kept));

    // A long song, cancelled from its progress dialog.
    std::string many;
    for (int i = 0; i < 200; ++i) many += std::to_string(i % 12) + "\t" + std::to_string(1 + i % 6) + "\t2000\tx;\r\n";
    const QString dropped = dir.filePath("dropped.wav");
    holdForCancel = true;
    saver.saveTo(songOf(many), 100, dropped);
    QProgressDialog* progress = parent.findChild<QProgressDialog*>("saveSoundProgress");
    ASSERT_TRUE(progress);
    ASSERT_TRUE(waitUntil([&] { return progress->isVisible(); }, 5000)) << "no progress shown for a long song";
    QPushButton* cancel = progress->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !saver.busy() && finished.count() == 2; }, 20000));
    EXPECT_FALSE(finished.at(1).at(0).toBool());
    EXPECT_FALSE(QFile::exists(dropped));
    EXPECT_FALSE(QFile::exists(dropped + ".part"));
}

// A save under way is looked at every 50 ms of the clock the saver was
// given: a render done at once is told only when that clock passes a look,
// however long the wall clock has run meanwhile.
TEST(SoundSaver, ASaveIsLookedAtOnItsClock) {
    QTemporaryDir dir;
    QWidget parent;
    SteppedClock clock;
    std::atomic<bool> rendered{false};
    SoundSaver saver(parent, clock, nullptr, [&](const Song&, const std::string&, int, const SoundProgress&) {
        rendered = true;
        SongSound sound;
        sound.written = true;
        return sound;
    });
    QSignalSpy finished(&saver, &SoundSaver::finished);
    const auto started = clock.now();
    saver.saveTo(songOf("0\t1\t300\ta;\r\n"), 100, dir.filePath("quick.wav"));
    ASSERT_TRUE(waitUntil([&] { return rendered.load(); }, 5000));
    // The worker has rendered; on the wall clock the saver takes no look at it.
    EXPECT_FALSE(waitUntil([&] { return finished.count() > 0; }, 200)) << "looked at on the wall clock";
    EXPECT_TRUE(saver.busy());
    clock.advanceMs(49);
    EXPECT_EQ(finished.count(), 0) << "looked at before 50 ms of its clock";
    ASSERT_TRUE(clock.advanceUntil([&] { return finished.count() == 1; }, std::chrono::seconds(1)));
    EXPECT_EQ((clock.now() - started) % std::chrono::milliseconds(50), std::chrono::milliseconds(0))
        << "told between two looks";
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(saver.busy());
    EXPECT_EQ(clock.waiting(), 0) << "no more looks once the save has ended";
}

}  // namespace
}  // namespace fretlox::testing

namespace fretlox::testing {
namespace {

// A save the drive refuses partway says why in plain words, in one sentence
// with one full stop. A file size limit stops the writes, as a full drive does.
TEST(SoundSaver, AFailedWriteSaysWhyInPlainWords) {
    QTemporaryDir dir;
    QWidget parent;
    SoundSaver saver(parent, WakeClock::system(), nullptr);
    std::vector<std::pair<QString, QString>> warnings;
    saver.setWarn([&](const QString& text, const QString& title) { warnings.push_back({text, title}); });
    QSignalSpy finished(&saver, &SoundSaver::finished);
    outputs::FileSizeLimit limit(20000);
    ASSERT_TRUE(limit.ok());
    const QString path = dir.filePath("limited.wav");
    saver.saveTo(songOf("0\t1\t300\ta;\r\n5\t3\t500\tb;\r\n"), 100, path);
    const bool ended = waitUntil([&] { return !saver.busy() && finished.count() == 1; }, 20000);
    limit.release();
    ASSERT_TRUE(ended);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].second, "Sound not saved");
    EXPECT_EQ(warnings[0].first, "The sound of the song was not saved to " + path +
                                     ": the file would be larger than this system lets a file grow.\n"
                                     "Choose another folder or file name and save again.");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + ".part"));
}

// The file dialog opens beside the song, named after its title; a song from
// no file, or from a folder since gone, has its sound go to the music folder.
TEST(SoundSaver, TheDialogOpensInTheSongsFolder) {
    QTemporaryDir dir;
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    const QString fallback = !music.isEmpty() && QDir(music).exists() ? music : QDir::homePath();
    Song song = songOf("0\t1\t300\ta;\r\n");
    song.title = "Ode: to joy";
    struct Case {
        const char* name;
        QString songFile;
        QString folder;
    };
    for (const Case& c : {Case{"beside the song", dir.filePath("ode.song"), dir.path()},
                          Case{"beside a tune", dir.filePath("tunes/ode.kar"), dir.filePath("tunes")},
                          Case{"from no file", QString(), fallback},
                          Case{"from a folder since gone", "/nonexistent/ode.song", fallback}}) {
        QDir().mkpath(dir.filePath("tunes"));
        EXPECT_EQ(SoundSaver::suggestedPath({song, 100, c.songFile}), QDir(c.folder).filePath("Ode to joy.wav"))
            << c.name;
    }
}

// "Save sound..." over what is already there: the same outcomes as the
// renderer's, refused at once with a warning that says what is in the way.
class SaveSoundOver : public ::testing::TestWithParam<outputs::OutputCase> {};

TEST_P(SaveSoundOver, WritesOnlyWhereARegularFileGoes) {
    QTemporaryDir dir;
    const outputs::Scene scene(std::filesystem::path(dir.path().toStdString()) / GetParam().name, GetParam().there);
    if (!scene.skipReason().empty()) GTEST_SKIP() << scene.skipReason();
    QWidget parent;
    SoundSaver saver(parent, WakeClock::system(), nullptr);
    std::vector<QString> warnings;
    saver.setWarn([&](const QString& text, const QString&) { warnings.push_back(text); });
    QSignalSpy finished(&saver, &SoundSaver::finished);
    saver.saveTo(songOf("0\t1\t300\ta;\r\n"), 100, QString::fromStdString(scene.out()));
    ASSERT_TRUE(waitUntil([&] { return !saver.busy() && finished.count() == 1; }, 20000));
    EXPECT_EQ(finished.at(0).at(0).toBool(), !GetParam().refusal);
    if (GetParam().refusal) {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].contains(QString::fromStdString(scene.out()) + ": it is ")) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(GetParam().refusal)) << warnings[0].toStdString();
    } else {
        EXPECT_TRUE(warnings.empty()) << warnings.front().toStdString();
    }
    scene.expectEnd(!GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(Outputs, SaveSoundOver, ::testing::ValuesIn(outputs::Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing
