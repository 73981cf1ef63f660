// The console on a serial port, the firmware in the emulator on the other
// end, at most in real time and on the chip's own time: homing, a whole song
// and three fretboard clicks, with the frames the console sends against the
// board model.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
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
    // The model starts from a reset as the chip does, with its hello.
    rig.board().restart();
    c.startUp();
    robot.runFor(2000, [&] { return c.view().connection.find("firmware 2.0") != std::string::npos; });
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

// The console and the firmware keep one time: the console's clock follows
// the emulated chip's, and the chip runs no further than a moment ahead of
// the console, both at most at the wall clock's pace. So neither a slow
// emulator nor a busy event loop changes what happens when: only how long
// the run takes on the wall clock. The line between them is the real pty.
class SharedTime {
public:
    static constexpr int64_t kAheadUs = 2000;  // the chip may run this far ahead of the console

    // The server's clock: the wall clock, held back to the console's.
    int64_t serverUs() const {
        const int64_t real =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
        return std::min(real, consoleUs_.load() + kAheadUs);
    }
    // Brings the console's clock up to the chip's, waking its timers in order.
    void follow(SteppedClock& clock, double chipMs) {
        const auto chip = epoch_ + std::chrono::microseconds(static_cast<int64_t>(chipMs * 1000));
        if (chip > clock.now()) clock.advance(std::chrono::duration_cast<std::chrono::microseconds>(chip - clock.now()));
        consoleUs_ = std::chrono::duration_cast<std::chrono::microseconds>(clock.now() - epoch_).count();
    }
    void setEpoch(WakeClock::time_point epoch) { epoch_ = epoch; }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<int64_t> consoleUs_{0};
    WakeClock::time_point epoch_{};
};

TEST(FirmwareEndToEnd, TheConsoleHomesPlaysAndClicksAgainstTheFirmware) {
#if FRETLOX_SANITIZED
    GTEST_SKIP() << "runs on the real clock for half a minute; the plain build runs it";
#endif
    std::string why;
    auto board = FirmwareBoard::load(FRETLOX_FIRMWARE_ELF, &why);
    ASSERT_TRUE(board) << why;
    SteppedClock clock;
    SharedTime time;
    time.setEpoch(clock.now());
    std::mutex lock;
    Frames wire;
    BoardServer::Options options;
    options.realUs = [&time] { return time.serverUs(); };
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

    ConsoleApp app(clock);
    MainWindow& window = app.window();
    std::vector<std::string> boxes;
    window.setBoxHandler([&](const QString&, const QString& text, const QString&) { boxes.push_back(text.toStdString()); });
    window.setSongChooser([] { return QString(kSong); });
    StartOptions start;
    start.port = QString::fromStdString(server.devicePath());
    start.portGiven = true;
    app.start(start, nullptr);
    Controller& c = app.controller();

    // Runs the shared time on for ms of the chip's time, or until done()
    // holds; as the model's run in virtual time does. A run whose chip has
    // stopped, or that has not got there in ten minutes of the wall clock,
    // fails.
    const auto runFor = [&](int64_t ms, const std::function<bool()>& done = nullptr) {
        const double until = server.boardMs() + static_cast<double>(ms);
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        for (;;) {
            QCoreApplication::processEvents();
            if (done && done()) return true;
            time.follow(clock, std::min(server.boardMs(), until));
            if (server.boardMs() >= until) return !done;
            if (server.stopped() || std::chrono::steady_clock::now() > guard) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    const auto lag = [&] {
        return " (at " + std::to_string(server.boardMs()) + " ms of the chip's time" +
               (server.stopped() ? ", stopped: " + *server.stopped() : std::string()) + ")";
    };
    // The chip resets as the port opens; its hello makes the console start
    // afresh, so the operator's first steps come once it has been heard.
    ASSERT_TRUE(runFor(2000, [&] { return c.view().connection.find("firmware 2.0") != std::string::npos; }))
        << c.view().connection << lag();
    c.applyEnableMotors(true);
    c.startHoming();
    ASSERT_TRUE(runFor(20000, [&] { return c.snapshot().initialised; })) << "homing against the firmware" << lag();
    c.loadSong();
    c.playSong();
    ASSERT_TRUE(runFor(120000, [&] { return !c.snapshot().initialised; }))
        << window.statusLine->text().toStdString() << lag();
    EXPECT_TRUE(window.statusLine->text().startsWith(kSongPlayedText)) << window.statusLine->text().toStdString();
    c.selectMode(Mode::Manual);
    c.startHoming();
    ASSERT_TRUE(runFor(20000, [&] { return c.snapshot().initialised; })) << lag();
    for (const auto& [fret, string] : kClicks) {
        const size_t before = framesOnWire().size();
        c.fretboardClick(fret, string);
        // Each click has 5 s to itself, as in the model's run.
        ASSERT_TRUE(runFor(5000)) << lag();
        const Frames now = framesOnWire();
        EXPECT_TRUE(std::any_of(now.begin() + static_cast<std::ptrdiff_t>(std::min(before, now.size())), now.end(),
                                [](const std::vector<int>& f) { return f[0] == 63; }))
            << "no pluck after the click on fret " << fret << lag();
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
