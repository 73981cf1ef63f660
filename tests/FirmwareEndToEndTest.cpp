// The console on a serial port, the firmware in the emulator on the other
// end, in real time: homing, a whole song and three fretboard clicks, with
// the frames the console sends against the board model.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "QtHelpers.h"
#include "Rig.h"
#include "avr/FirmwareBoard.h"
#include "core/Messages.h"
#include "core/motion/Positions.h"
#include "qt/ConsoleApp.h"
#include "sim/BoardServer.h"
#include "timeline/VirtualRobot.h"

namespace fretlox::testing {
namespace {

const char* const kSong = FRETLOX_SOURCE_DIR "/songs/twinkle-twinkle.song";
// The fretboard's column (the fret) and element (string 6 - element) of each
// click: fret 3 string 5, fret 5 string 2, back to fret 1 on string 6.
constexpr std::array<std::pair<int, int>, 3> kClicks{{{3, 1}, {5, 4}, {1, 0}}};
constexpr int kLastString = 6 - kClicks.back().second;

using Frames = std::vector<std::vector<int>>;

std::vector<int> bytesOfFrame(const CommandFrame& f) { return {f.begin(), f.end()}; }

// The same session against the model in virtual time: what the console sends.
Frames framesAgainstTheModel() {
    Rig rig(kSimulatedBoard);
    rig.console.chosenFile = kSong;
    VirtualRobot& robot = rig.robot;
    Controller& c = robot.controller;
    c.startUp();
    c.applyEnableMotors(true);
    c.startHoming();
    robot.runFor(20000, [&] { return c.snapshot().initialised; });
    c.loadSong();
    c.playSong();
    robot.runFor(120000, [&] { return !c.snapshot().initialised; });
    c.selectMode(Mode::Manual);
    c.startHoming();
    robot.runFor(20000, [&] { return c.snapshot().initialised; });
    for (const auto& [fret, string] : kClicks) {
        c.fretboardClick(fret, string);
        robot.runFor(5000);
    }
    Frames out;
    for (const SentFrame& s : robot.sent) out.push_back(bytesOfFrame(s.frame));
    return out;
}

TEST(FirmwareEndToEnd, TheConsoleHomesPlaysAndClicksAgainstTheFirmware) {
#if FRETLOX_SANITIZED
    GTEST_SKIP() << "waits on the real clock for half a minute; the plain build runs it";
#endif
    std::string why;
    auto board = FirmwareBoard::load(FRETLOX_FIRMWARE_ELF, &why);
    ASSERT_TRUE(board) << why;
    std::mutex lock;
    Frames wire;
    BoardServer::Options options;
    options.log = [&](double, const std::string& what) {
        if (what.rfind("frame ", 0) != 0) return;
        std::istringstream in(what.substr(6));
        std::vector<int> bytes;
        for (int b; in >> b;) bytes.push_back(b);
        std::lock_guard<std::mutex> hold(lock);
        wire.push_back(bytes);
    };
    BoardServer server(std::move(board), options);
    ASSERT_TRUE(server.open(&why)) << why;
    std::atomic<bool> stop{false};
    std::thread firmware([&] { server.serve(stop); });
    struct Join {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } join{stop, firmware};
    auto framesOnWire = [&] {
        std::lock_guard<std::mutex> hold(lock);
        return wire;
    };

    ConsoleApp app;
    MainWindow& window = app.window();
    std::vector<std::string> boxes;
    window.setBoxHandler([&](const QString&, const QString& text, const QString&) { boxes.push_back(text.toStdString()); });
    window.setSongChooser([] { return QString(kSong); });
    StartOptions start;
    start.port = QString::fromStdString(server.devicePath());
    start.portGiven = true;
    app.start(start, nullptr);
    Controller& c = app.controller();

    // The emulator keeps up with the wall clock with little to spare: on a
    // busy machine it falls behind by seconds, and the robot with it. The
    // waits are for what the robot does, however late; their limits only
    // end a run that has stopped.
    const auto lag = [&] { return " (the firmware fell up to " + std::to_string(server.worstLagMs()) + " ms behind)"; };
    constexpr int kLimitMs = 60000;
    c.applyEnableMotors(true);
    c.startHoming();
    ASSERT_TRUE(waitUntil([&] { return c.snapshot().initialised; }, kLimitMs)) << "homing against the firmware" << lag();
    c.loadSong();
    c.playSong();
    ASSERT_TRUE(waitUntil([&] { return window.statusLine->text().startsWith(kSongPlayedText); }, 3 * kLimitMs))
        << window.statusLine->text().toStdString() << lag();
    c.selectMode(Mode::Manual);
    c.startHoming();
    ASSERT_TRUE(waitUntil([&] { return c.snapshot().initialised; }, kLimitMs)) << lag();
    for (const auto& [fret, string] : kClicks) {
        const size_t before = framesOnWire().size();
        c.fretboardClick(fret, string);
        ASSERT_TRUE(waitUntil(
            [&] {
                const Frames now = framesOnWire();
                return std::any_of(now.begin() + static_cast<std::ptrdiff_t>(std::min(before, now.size())), now.end(),
                                   [](const std::vector<int>& f) { return f[0] == 63; });
            },
            kLimitMs))
            << "no pluck after the click on fret " << fret << lag();
        // Then the robot settles, as in the model's run, where each click has
        // 5 s to itself: a left pick's 112 and the picker's step after it are
        // in, the firmware's own clock has run 1.5 s past its last frame
        // and the console's event loop a while past its last report. A wait on
        // the wall clock alone let the next click overtake the picker's step
        // whenever the emulator had fallen behind.
        size_t seen = framesOnWire().size();
        double seenAtFirmwareMs = server.boardMs();
        auto quietSince = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntil(
            [&] {
                const size_t now = framesOnWire().size();
                if (now != seen) {
                    seen = now;
                    seenAtFirmwareMs = server.boardMs();
                    quietSince = std::chrono::steady_clock::now();
                }
                return server.boardMs() - seenAtFirmwareMs > 1500 &&
                       std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(500);
            },
            kLimitMs))
            << "the robot never settled after the click on fret " << fret << lag();
    }
    EXPECT_EQ(c.snapshot().manualCurrentFret, kClicks.back().first);
    EXPECT_EQ(c.snapshot().manualCurrentString, kLastString);
    // Where the firmware's pins took the motors is where the console believes them.
    const auto positions = server.positions();
    EXPECT_EQ(positions[kCarriageMotor], FretPosition(kClicks.back().first));
    EXPECT_EQ(positions[kSelectorMotor], StringPosition(kLastString));

    stop = true;
    firmware.join();
    const Frames got = framesOnWire(), expected = framesAgainstTheModel();
    EXPECT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
        ASSERT_EQ(got[i], expected[i]) << "frame " << i + 1 << " of " << expected.size();
    EXPECT_TRUE(boxes.size() == 2) << "the two homing completions, nothing else";
}

}  // namespace
}  // namespace fretlox::testing
