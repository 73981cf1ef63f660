// Live MIDI end to end: a real RtMidi sender plays into "Fretlox", the
// console plays the simulated board in real time, and the robot's plucks
// come back on "Fretlox out". The MIDI system is the test's own JACK server
// on its dummy driver, which needs no sound hardware; on a machine with the
// ALSA sequencer the console takes that, and so does the test.
#include <gtest/gtest.h>

#include <RtMidi.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <mutex>

#include "ConsoleRig.h"

namespace fretlox::testing {
namespace {

// What RtMidi said instead of throwing: empty while all is well.
void keepError(RtMidiError::Type, const std::string& text, void* kept) { *static_cast<std::string*>(kept) = text; }

class JackServer {
public:
    JackServer() = default;
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;
    ~JackServer() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }
    // Started and taking clients; else why not.
    bool start(std::string* why) {
        const QString jackd = QStandardPaths::findExecutable("jackd");
        if (jackd.isEmpty()) {
            *why = "jackd is not installed (./dev setup installs jackd2)";
            return false;
        }
        const QString name = QString("fretlox-test-%1").arg(getpid());
        // The console's RtMidi clients and the test's find this server by its name.
        qputenv("JACK_DEFAULT_SERVER", name.toLocal8Bit());
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(jackd, {"-n", name, "-d", "dummy", "-r", "48000", "-p", "256"});
        if (!process_.waitForStarted(5000)) {
            *why = "jackd did not start: " + process_.errorString().toStdString();
            return false;
        }
        const bool up = waitUntil(
            [] {
                std::string error;
                RtMidiOut probe(RtMidi::UNIX_JACK, "fretlox-probe");
                probe.setErrorCallback(&keepError, &error);
                probe.getPortCount();
                return error.empty();
            },
            10000);
        if (!up) *why = "jackd -d dummy took no client: " + process_.readAll().toStdString();
        return up;
    }

private:
    QProcess process_;
};

struct Heard {
    std::mutex lock;
    std::vector<std::vector<unsigned char>> messages;
    static void take(double, std::vector<unsigned char>* message, void* self) {
        auto* heard = static_cast<Heard*>(self);
        std::lock_guard guard(heard->lock);
        heard->messages.push_back(*message);
    }
    size_t count() {
        std::lock_guard guard(lock);
        return messages.size();
    }
};

TEST(LiveMidiEndToEnd, AKeyboardPlaysTheSimulatedRobotAndItsPlucksComeBack) {
    JackServer jack;
    std::string why;
    if (access("/dev/snd/seq", R_OK | W_OK) != 0 && !jack.start(&why))
        GTEST_SKIP() << "no MIDI system: no ALSA sequencer here, and " << why;

    ConsoleRig rig(ConsoleRig::Link::Own, ConsoleRig::Time::Wall);
    StartOptions options;
    options.simulate = true;
    options.mute = true;
    options.midiIn = true;
    rig.app.start(options, nullptr);
    Controller& controller = rig.app.controller();
    ASSERT_TRUE(waitUntil([&] { return rig.app.midi().inputOpen() || !controller.view().liveMidi; }, 5000));
    ASSERT_TRUE(rig.app.midi().inputOpen()) << controller.view().status;
    ASSERT_TRUE(rig.app.midi().outputOpen());
    EXPECT_EQ(controller.view().mode, Mode::Manual);
    EXPECT_NE(rig.window.livePanel->connectionLine->text().indexOf("\"Fretlox\""), -1)
        << rig.window.livePanel->connectionLine->text().toStdString();

    controller.applyEnableMotors(true);
    controller.startHoming();
    ASSERT_TRUE(waitUntil([&] { return controller.snapshot().initialised; }, 20000));

    const RtMidi::Api api = rig.app.midi().inputSystem() == "JACK" ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
    std::string error;
    Heard heard;
    RtMidiIn listener(api, "fretlox-test-listener");
    listener.setErrorCallback(&keepError, &error);
    const std::optional<unsigned> out = MidiPortNamed(listener, kMidiOutName);
    ASSERT_TRUE(out) << "no \"Fretlox out\" among the sources";
    listener.setCallback(&Heard::take, &heard);
    listener.openPort(*out, "listener");
    RtMidiOut keyboard(api, "fretlox-test-keyboard");
    keyboard.setErrorCallback(&keepError, &error);
    const std::optional<unsigned> in = MidiPortNamed(keyboard, kMidiInName, kMidiOutName);
    ASSERT_TRUE(in) << "no \"Fretlox\" among the destinations";
    keyboard.openPort(*in, "keyboard");
    ASSERT_TRUE(error.empty()) << error;
    QTest::qWait(1500);  // the ports connected, and the presser readied after homing

    const std::vector<unsigned char> noteOn{0x90, 65, 100}, noteOff{0x80, 65, 0};
    keyboard.sendMessage(&noteOn);
    ASSERT_TRUE(waitUntil([&] { return heard.count() >= 1; }, 3000)) << controller.view().live;
    QTest::qWait(300);
    keyboard.sendMessage(&noteOff);
    ASSERT_TRUE(waitUntil([&] { return heard.count() >= 2; }, 3000)) << controller.view().live;
    std::lock_guard guard(heard.lock);
    ASSERT_EQ(heard.messages.size(), 2u);
    EXPECT_EQ(heard.messages[0], (std::vector<unsigned char>{0x90, 65, 100})) << "the pluck of fret 1, string 1";
    EXPECT_EQ(heard.messages[1], (std::vector<unsigned char>{0x80, 65, 0})) << "the damp of its note-off";
    EXPECT_NE(controller.view().live.find("Key 65 at fret 1, string 1"), std::string::npos) << controller.view().live;
}

// The box and its fields stand in Manual Mode only, beside the fretboard.
TEST(LiveMidiPanel, StandsInManualModeOnly) {
    ConsoleRig rig;
    rig.homedIn(Mode::Automatic);
    LiveMidiPanel& panel = *rig.window.livePanel;
    EXPECT_TRUE(panel.liveBox->isHidden());
    rig.app.controller().selectMode(Mode::Manual);
    for (QWidget* w : std::initializer_list<QWidget*>{panel.liveBox, panel.channelBox, panel.transposeBox,
                                                      panel.lateLimitBox, panel.connectionLine, panel.liveLine}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_FALSE(w->isHidden());
        EXPECT_FALSE(w->geometry().intersects(rig.window.manualPanel->geometry())) << "clear of the fretboard's panel";
    }
    EXPECT_EQ(panel.liveBox->objectName(), "liveMidi");
    EXPECT_EQ(panel.liveBox->text(), "Live MIDI");
}

// With neither the ALSA sequencer nor a JACK server, ticking the box says
// why in plain words and what to do, and the box unticks.
TEST(LiveMidiPanel, WithNoMidiSystemTheTickSaysWhyAndUndoesItself) {
    if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has the ALSA sequencer";
    const QByteArray before = qgetenv("JACK_DEFAULT_SERVER");
    qputenv("JACK_DEFAULT_SERVER", QString("fretlox-no-server-%1").arg(getpid()).toLocal8Bit());
    ConsoleRig rig;
    rig.homedIn(Mode::Manual);
    rig.window.livePanel->liveBox->click();
    EXPECT_TRUE(rig.app.controller().view().liveMidi) << "the core takes the tick";
    EXPECT_TRUE(waitUntil([&] { return !rig.app.controller().view().liveMidi; }, 5000));
    EXPECT_FALSE(rig.window.livePanel->liveBox->isChecked());
    EXPECT_FALSE(rig.app.midi().inputOpen());
    const std::string& status = rig.app.controller().view().status;
    EXPECT_NE(status.find("Live MIDI could not open the MIDI input \"Fretlox\""), std::string::npos) << status;
    EXPECT_NE(status.find("Start a JACK server"), std::string::npos) << status;
    if (before.isNull())
        qunsetenv("JACK_DEFAULT_SERVER");
    else
        qputenv("JACK_DEFAULT_SERVER", before);
}

}  // namespace
}  // namespace fretlox::testing
