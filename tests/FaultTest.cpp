#include <algorithm>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include "ConsoleRig.h"
#include "Pty.h"
#include "QtHelpers.h"
#include "Rig.h"
#include "qt/ConsoleApp.h"
#include "qt/SerialPortLink.h"
#include "core/song/SongPlayer.h"

namespace fretlox::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer holds freed memory in quarantine, so resident size
// says nothing there; its leak checker covers that build instead.
constexpr bool kResidentSizeMeansSomething = false;
#else
constexpr bool kResidentSizeMeansSomething = true;
#endif

// The second field of statm is the resident set in pages, so 250 pages of 4096 bytes give 1000
// KiB. An unreadable file leaves the count at 0.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        window.setSongChooser([] { return QString(FRETLOX_SOURCE_DIR "/songs/twinkle-twinkle.song"); });
        window.show();
    }
    int warnings(const char* title) const {
        int n = 0;
        for (const Box& b : boxes) n += b.kind == "warning" && b.title == title;
        return n;
    }
    // The real serial link on the wall clock: the line is the subject.
    ConsoleRig rig{ConsoleRig::Link::Own, ConsoleRig::Time::Wall};
    ConsoleApp& app = rig.app;
    MainWindow& window = rig.window;
    SerialPortLink& link = app.links().serial;
    std::vector<Box>& boxes = rig.boxes;

    void start(const QString& port) { rig.startOn(port); }
};

// The console is usable without the robot: why the port would not open is a
// notice in the message area, not a box the operator must close first.
TEST_F(Console, APortThatIsNotThereGivesOneNoticeAndTheWindowWorks) {
    start("/dev/fretlox-absent");
    EXPECT_TRUE(boxes.empty());
    const std::string notice = app.controller().view().message;
    EXPECT_EQ(notice.rfind("Could not open serial port /dev/fretlox-absent: ", 0), 0u) << notice;
    EXPECT_NE(notice.find("--port DEVICE"), std::string::npos);

    QTest::mouseClick(window.resetButton, Qt::LeftButton);
    QTest::mouseClick(window.manualOption, Qt::LeftButton);
    EXPECT_TRUE(window.manualPanel->isVisible());
    EXPECT_EQ(app.controller().snapshot().leadByte, 1);
    // Nothing can move: the click says why instead of waiting for the robot.
    QTest::mouseClick(window.fretboard->button(2, 2), Qt::LeftButton);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(window.statusLine->text().startsWith("Not connected: /dev/fretlox-absent. Nothing moves"))
        << window.statusLine->text().toStdString();
}

// The test plays the board on the other end of a pty; its subject is the
// real line, so it waits for the line on the wall clock.
class ConsoleOnPty : public Console {
protected:
    void SetUp() override {
        Console::SetUp();
        ASSERT_TRUE(pty.ok());
        start(pty.device());
        ASSERT_TRUE(boxes.empty()) << boxes.front().text;
        // Seven whole frames, 56 bytes, must have arrived before a test body runs, so that they
        // are not mistaken for the answer to something the test does.
        ASSERT_TRUE(waitUntil([&] { return drain() >= 7 * 8; }));
    }
    // The total is cumulative, so callers note it before an action and wait for it to grow by 8
    // for each expected frame.
    size_t drain() {
        const auto bytes = pty.receive();
        received += bytes.size();
        return received;
    }
    // Sends one code at a time and waits until it is handled before the next. Works only while
    // countingTap is the link's listener, since nothing else raises reports.
    template <typename Codes>
    void answer(const Codes& codes) {
        for (int code : codes) {
            pty.send({static_cast<uint8_t>(code)});
            const size_t before = reports;
            ASSERT_TRUE(waitUntil([&] { return reports > before; }, 5000)) << "report " << int(code) << " not handled";
        }
    }
    Pty pty;
    size_t received = 0;
    size_t reports = 0;
    // Counts each report on its way to the controller.
    ReportTap countingTap{[this](uint8_t) { ++reports; }, &app.controller()};
};

TEST_F(ConsoleOnPty, TheLineGoingAwayMidSongGivesOneNoticeAndTheConsoleGoesOn) {
    link.setListener(&countingTap);
    const size_t beforeHoming = drain();
    app.controller().startHoming();
    ASSERT_TRUE(waitUntil([&] { return drain() >= beforeHoming + 2 * 8; })) << "the lift and the first homing run";
    answer(kHomingAnswers);
    ASSERT_TRUE(app.controller().snapshot().initialised);
    QTest::mouseClick(window.loadSongButton, Qt::LeftButton);
    const size_t beforePlay = drain();
    QTest::mouseClick(window.playSongButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.statusLine->text().startsWith("Playing note 1"); }));
    ASSERT_TRUE(waitUntil([&] { return drain() >= beforePlay + 2 * 8; })) << "the press and the first move";

    pty.closeBoardSide();
    pty.closeDeviceSide();
    const std::string disconnected = DisconnectedText(pty.device()).toStdString();
    const auto notices = [&] {
        const std::vector<std::string>& messages = app.controller().view().messages;
        return std::count_if(messages.begin(), messages.end(),
                             [&](const std::string& m) { return m.rfind(disconnected, 0) == 0; });
    };
    ASSERT_TRUE(waitUntil([&] { return notices() >= 1; }));
    EXPECT_EQ(warnings("Robot not connected"), 0) << "a notice, not a box";
    // The song ends at once in its own words, and the lost port is named after them.
    const QString notConnected = "Not connected: " + pty.device();
    EXPECT_EQ(window.statusLine->text(), QString(kSongPortLostText) + " \u2014 " + notConnected);
    EXPECT_TRUE(app.controller().snapshot().songFinished);

    QTest::mouseClick(window.resetButton, Qt::LeftButton);  // writes to a closed line are dropped
    QTest::mouseClick(window.stopSongButton, Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_TRUE(window.statusLine->text().endsWith(notConnected)) << window.statusLine->text().toStdString();
    QTest::mouseClick(window.manualOption, Qt::LeftButton);  // a mode change clears the core's text, not this
    EXPECT_EQ(window.statusLine->text(), notConnected);
    EXPECT_EQ(notices(), 1);
}

struct FloodCase {
    const char* name;
    // A pointer to member, because the cases are built before any window exists; the test applies
    // it to its own window.
    QRadioButton* MainWindow::*option;
};

void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

// ConsoleOnPty already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Flood : public ConsoleOnPty, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(Flood, AMillionRandomBytesNeitherCrashNorStallNorGrow) {
    QTest::mouseClick(window.*GetParam().option, Qt::LeftButton);
    link.setListener(&countingTap);
    // Settle the allocator with a small flood first, then measure.
    std::mt19937 random(12345);
    // The fixed seed gives the same bytes on every run.
    std::vector<uint8_t> warmUp(20000), flood(1'000'000);
    for (uint8_t& b : warmUp) b = static_cast<uint8_t>(random());
    for (uint8_t& b : flood) b = static_cast<uint8_t>(random());

    // A second thread writes while this one runs the event loop, so a write that blocks on a full
    // pty can't keep the console from reading.
    auto pour = [&](const std::vector<uint8_t>& bytes) {
        // One report is expected per byte: after a complete warm-up of 20,000, the flood's target
        // is 1,020,000.
        const size_t target = reports + bytes.size();
        std::atomic<bool> done{false};
        std::thread board([&] {
            for (size_t at = 0; at < bytes.size(); at += 4096) {
                pty.send(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 4096)));
            }
            done = true;
        });
        QElapsedTimer sinceLastTick;
        sinceLastTick.start();
        qint64 longestGapMs = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // restart() returns the time since the previous tick, so a blocked loop shows up as
            // one gap far above the 5 ms interval.
            longestGapMs = std::max(longestGapMs, sinceLastTick.restart());
        });
        tick.start(5);
        // Draining inside the wait keeps frames the console sends meanwhile from filling the pty.
        const bool allIn = waitUntil([&] { drain(); return reports >= target; }, 60000);
        tick.stop();
        // The thread uses bytes by reference, and destroying it unjoined would end the process, so
        // it is joined even after a timeout.
        board.join();
        return std::pair{allIn, longestGapMs};
    };

    pour(warmUp);
    const long before = residentKiB();
    const auto [allIn, longestGapMs] = pour(flood);
    EXPECT_TRUE(allIn) << reports << " reports handled";
    EXPECT_LT(longestGapMs, 100) << "the event loop stalled";
    if (kResidentSizeMeansSomething) {
        // The limit of 4 MiB is about four bytes per flood byte, so keeping even 8 bytes for each
        // report would exceed it.
        EXPECT_LT(residentKiB() - before, 4 * 1024) << "KiB more after the flood";
    }
    EXPECT_EQ(warnings("Robot not connected"), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, Flood,
                         ::testing::Values(FloodCase{"motor_testing", &MainWindow::motorTestingOption},
                                           FloodCase{"automatic", &MainWindow::automaticOption}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing
