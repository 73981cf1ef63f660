#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <atomic>
#include <thread>

#include "QtHelpers.h"
#include "Rig.h"
#include "qt/QtTimers.h"
#include "qt/SerialPortLink.h"
#include "sim/BoardServer.h"
#include "qt/SimulatedLink.h"

namespace fretlox::testing {
namespace {

TEST(SimulatedLink, ReportsComeThroughTheEventLoopNeverFromInsideAWrite) {
    SteppedClock clock;
    SimulatedLink link(SimulatedBoard::Rates{}, clock);
    std::vector<std::pair<int, int64_t>> reports;  // code, when (us)
    ReportTap tap([&](uint8_t code) { reports.push_back({code, link.nowUs()}); });
    link.setListener(&tap);
    link.write({1, 6, 17, 1, 200, 1, 1, 0});  // lift while up: done at once
    link.write({1, 6, 3, 1, 2, 1, 1, 0});     // selector, one step: 2.5 ms
    EXPECT_TRUE(reports.empty());
    clock.advanceMs(50);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, 200);
    EXPECT_EQ(reports[1].first, 255);
    EXPECT_LT(reports[0].second, reports[1].second) << "each at its own time";
    EXPECT_EQ(clock.waiting(), 0) << "nothing more is due";
}

// The kind of board the link is told to be answers the moves after it: a
// one-step frame brings 255 from ours and nothing from one that keeps only
// the protocol's promise; the two-step move after it brings 127 from both.
TEST(SimulatedLink, AnswersAsItIsTold) {
    const struct {
        SimulatedBoard::Answers answers;
        std::vector<int> reports;
    } kinds[] = {{SimulatedBoard::Answers::EveryMove, {255, 127}}, {SimulatedBoard::Answers::Promised, {127}}};
    for (const auto& kind : kinds) {
        SteppedClock clock;
        SimulatedLink link(SimulatedBoard::Rates{}, clock);
        link.setAnswers(kind.answers);
        std::vector<int> reports;
        ReportTap tap([&](uint8_t code) { reports.push_back(code); });
        link.setListener(&tap);
        link.write({1, 6, 3, 1, 2, 1, 1, 0});  // selector, one step
        link.write({1, 6, 5, 1, 3, 4, 1, 0});  // carriage, two steps
        clock.advanceMs(100);
        EXPECT_EQ(reports, kind.reports);
        EXPECT_EQ(clock.waiting(), 0) << "nothing more is due";
    }
}

// A test move reports every step; nothing waits on those ticks, so they
// come in batches, in line order and all of them, ahead of the move's end
// report, which wakes the link itself.
TEST(SimulatedLink, HandsOnStepTicksInBatchesAheadOfTheEndReport) {
    SimulatedLink link;
    std::vector<int> reports;
    int wakes = 0;
    ReportTap tap([&](uint8_t code) { reports.push_back(code); });
    link.setListener(&tap);
    QObject::connect(&link, &SimulatedLink::changed, [&] { ++wakes; });
    link.write({1, 6, 1, 1, 1, 1, 1, 0});    // drivers on
    link.write({31, 6, 5, 1, 61, 4, 1, 0});  // the carriage, 60 steps with a tick each: 75 ms
    const int writes = wakes;
    ASSERT_TRUE(waitUntil([&] { return !reports.empty() && reports.back() == 127; }));
    std::vector<int> expected(60, 2);
    expected.push_back(127);
    EXPECT_EQ(reports, expected);
    EXPECT_LE(wakes - writes, 12) << "the link woke for each of 61 reports";
}

// The console's real serial code against the board model on a pty, the way
// fretlox-board serves it, in real time: its subject is the pty, so it waits
// on the wall clock.
TEST(BoardOverPty, HomingCompletesAndAClickPlucks) {
    BoardServer::Options options;
    options.speed = 4;
    BoardServer server(std::make_unique<SimulatedBoard>(), options);
    std::string why;
    ASSERT_TRUE(server.open(&why)) << why;
    std::atomic<bool> stop{false};
    std::thread board([&] { server.serve(stop); });

    RecordingConsole console;
    SerialPortLink link;
    std::unique_ptr<Controller> controller;
    QtTimers timers([&](TimerId id) { controller->onTimer(id); });
    std::vector<Bytes> frames;
    struct Tap : FrameSink {
        SerialPortLink& link;
        std::vector<Bytes>& frames;
        Tap(SerialPortLink& l, std::vector<Bytes>& f) : link(l), frames(f) {}
        void write(const CommandFrame& frame) override {
            frames.push_back(bytesOf(frame));
            link.write(frame);
        }
    } tap(link, frames);
    controller = std::make_unique<Controller>(tap, timers, console);
    link.setListener(controller.get());
    QString whyNot;
    ASSERT_TRUE(link.open(QString::fromStdString(server.devicePath()), &whyNot)) << whyNot.toStdString();

    controller->startUp();
    controller->applyEnableMotors(true);  // the board's drivers ignore the motors while off
    controller->selectMode(Mode::Manual);
    controller->startHoming();
    EXPECT_TRUE(waitUntil([&] { return controller->snapshot().initialised; }, 10000));
    controller->fretboardClick(3, 1);
    EXPECT_TRUE(waitUntil([&] { return !frames.empty() && frames.back()[0] == 63; }, 10000))
        << "no pluck after the click";
    EXPECT_EQ(controller->snapshot().manualCurrentFret, 3);

    stop = true;
    board.join();
    link.close();
}

// Raw bytes on the pty, one of them stray: the frame it shifts is lost, and
// the board counts afresh from the 0 after it, so the carriage's 100 steps
// still bring their 127, as the firmware answers the same bytes.
TEST(BoardOverPty, AStrayByteCostsOneFrameNotTheRest) {
    BoardServer::Options options;
    options.speed = 8;
    std::vector<std::string> log;
    options.log = [&log](double, const std::string& what) { log.push_back(what); };
    BoardServer server(std::make_unique<SimulatedBoard>(), options);
    std::string why;
    ASSERT_TRUE(server.open(&why)) << why;
    const int device = ::open(server.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(device, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(device, &raw), 0);
    cfmakeraw(&raw);
    tcsetattr(device, TCSANOW, &raw);
    const std::vector<uint8_t> bytes{0, 7, 1, 1, 1,   1, 1, 0, 1,  6, 1, 1, 1, 1, 1, 0, 0,  // the stray 0
                                     31, 2, 1, 1, 1,  1, 1, 0, 31, 6, 1, 1, 1, 1, 1, 0,
                                     1,  6, 5, 1, 101, 1, 1, 0};
    ASSERT_EQ(::write(device, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::vector<uint8_t> reports;
    for (int round = 0; round < 500 && reports.empty(); ++round) {
        ASSERT_TRUE(server.pump(10));
        uint8_t in[64];
        for (ssize_t n; (n = ::read(device, in, sizeof in)) > 0;) reports.insert(reports.end(), in, in + n);
    }
    ::close(device);
    EXPECT_EQ(reports, std::vector<uint8_t>{127});
    const auto logged = [&log](const std::string& line) { return std::count(log.begin(), log.end(), line); };
    EXPECT_EQ(logged("frame 31 6 1 1 1 1 1 0"), 1);
    EXPECT_EQ(logged("frame 1 6 5 1 101 1 1 0"), 1);
    EXPECT_EQ(logged("frame 31 2 1 1 1 1 1 0"), 0) << "the frame the stray byte shifted is lost";
    EXPECT_EQ(logged("dropped 8 bytes, no 0 in 8th place: 0 31 2 1 1 1 1 1"), 1);
    EXPECT_EQ(logged("dropped 1 byte up to the next 0: 0"), 1);
}

// The device end of a server's pty in raw mode, for bytes by hand.
struct RawDevice {
    int fd = -1;
    explicit RawDevice(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        termios raw{};
        if (fd < 0 || tcgetattr(fd, &raw) != 0) return;
        cfmakeraw(&raw);
        tcsetattr(fd, TCSANOW, &raw);
    }
    ~RawDevice() {
        if (fd >= 0) ::close(fd);
    }
    std::vector<uint8_t> read() const {
        std::vector<uint8_t> out;
        uint8_t in[64];
        for (ssize_t n; (n = ::read(fd, in, sizeof in)) > 0;) out.insert(out.end(), in, in + n);
        return out;
    }
};

// Once the motors have stood still for 50 ms the server says where they
// came to stand, once, when asked to; not otherwise.
TEST(BoardOverPty, WhereTheMotorsStoppedIsLoggedOnceWhenAsked) {
    for (const bool asked : {true, false}) {
        BoardServer::Options options;
        options.speed = 8;
        options.logPositions = asked;
        std::vector<std::string> log;
        options.log = [&log](double, const std::string& what) { log.push_back(what); };
        BoardServer server(std::make_unique<SimulatedBoard>(), options);
        std::string why;
        ASSERT_TRUE(server.open(&why)) << why;
        RawDevice device(server.devicePath());
        ASSERT_GE(device.fd, 0);
        const std::vector<uint8_t> move{1, 6, 5, 1, 11, 4, 1, 0};  // the carriage 10 steps up, from 120
        ASSERT_EQ(::write(device.fd, move.data(), move.size()), static_cast<ssize_t>(move.size()));
        std::vector<uint8_t> reports;
        // The 127 comes 21 ms after the frame; 50 ms more in the board's time
        // are a few rounds of the wall clock's.
        for (int round = 0; round < 500 && std::count(log.begin(), log.end(), "positions 40 130 12 0") == 0; ++round) {
            ASSERT_TRUE(server.pump(10));
            const auto in = device.read();
            reports.insert(reports.end(), in.begin(), in.end());
            if (!asked && server.boardMs() > 200) break;
        }
        EXPECT_EQ(reports, std::vector<uint8_t>{127}) << asked;
        EXPECT_EQ(std::count(log.begin(), log.end(), "positions 40 130 12 0"), asked ? 1 : 0);
        EXPECT_EQ(server.positions(), (std::array<int, 5>{0, 40, 130, 12, 0}));
    }
}

// A board that stops for good (a firmware that crashed) ends the serving:
// the reports it made before go out, its reason is logged and kept.
TEST(BoardOverPty, ABoardThatStopsEndsTheServingAndSaysWhy) {
    struct Stopping : Board {
        bool heard = false;
        int64_t now = 0;
        std::vector<FramedBytes> receiveBytes(std::span<const uint8_t>, int64_t) override {
            heard = true;
            return {};
        }
        std::vector<BoardReport> advanceTo(int64_t atUs) override {
            now = std::max(now, atUs);
            if (!heard) return {};
            return {{now, 200}};
        }
        std::optional<int64_t> nextReportUs() const override { return std::nullopt; }
        int64_t nowUs() const override { return now; }
        double position(int, int64_t) const override { return 0; }
        std::optional<std::string> stopped() const override {
            return heard ? std::optional<std::string>("the firmware stopped or crashed") : std::nullopt;
        }
    };
    BoardServer::Options options;
    std::vector<std::string> log;
    options.log = [&log](double, const std::string& what) { log.push_back(what); };
    BoardServer server(std::make_unique<Stopping>(), options);
    std::string why;
    ASSERT_TRUE(server.open(&why)) << why;
    RawDevice device(server.devicePath());
    ASSERT_GE(device.fd, 0);
    EXPECT_TRUE(server.pump(1));
    EXPECT_FALSE(server.stopped());
    const uint8_t byte = 1;
    ASSERT_EQ(::write(device.fd, &byte, 1), 1);
    int rounds = 0;
    while (server.pump(10) && ++rounds < 500) {
    }
    EXPECT_LT(rounds, 500) << "the server went on serving a stopped board";
    EXPECT_EQ(server.stopped(), std::optional<std::string>("the firmware stopped or crashed"));
    EXPECT_FALSE(server.pump(1)) << "and stays stopped";
    EXPECT_EQ(device.read(), std::vector<uint8_t>{200});
    EXPECT_EQ(log, (std::vector<std::string>{"report 200", "the firmware stopped or crashed"}));
}

// Reports a board made faster than the line carries them (an emulator
// catching up on a busy machine) leave the pty at the line's rate, a byte
// at a time and in order: never more in any 100 ms than 9600 baud carries,
// and no slower. On a clock the test moves, 100 us a round.
TEST(BoardOverPty, ReportsLeaveAtTheLinesRateHoweverTheyWereMade) {
    struct Bursting : Board {
        std::deque<BoardReport> made;
        int64_t now = 0;
        std::vector<FramedBytes> receiveBytes(std::span<const uint8_t>, int64_t) override { return {}; }
        std::vector<BoardReport> advanceTo(int64_t atUs) override {
            now = std::max(now, atUs);
            std::vector<BoardReport> out;
            while (!made.empty() && made.front().atUs <= now) {
                out.push_back(made.front());
                made.pop_front();
            }
            return out;
        }
        std::optional<int64_t> nextReportUs() const override {
            return made.empty() ? std::nullopt : std::optional<int64_t>(made.front().atUs);
        }
        int64_t nowUs() const override { return now; }
        double position(int, int64_t) const override { return 0; }
    };
    auto board = std::make_unique<Bursting>();
    constexpr int kReports = 300;
    for (int i = 0; i < kReports; ++i)  // ten times the line's rate
        board->made.push_back({i * 100, static_cast<uint8_t>(1 + i % 250)});
    int64_t realUs = 0;
    BoardServer::Options options;
    options.realUs = [&realUs] { return realUs; };
    int said = 0;
    options.behind = [&said](double, double, double) { ++said; };
    BoardServer server(std::move(board), options);
    std::string why;
    ASSERT_TRUE(server.open(&why)) << why;
    RawDevice device(server.devicePath());
    ASSERT_GE(device.fd, 0);
    std::vector<uint8_t> got;
    std::vector<int64_t> arrivedUs;
    for (; realUs <= 400'000; realUs += 100) {
        ASSERT_TRUE(server.pump(0));
        for (const uint8_t byte : device.read()) {
            got.push_back(byte);
            arrivedUs.push_back(realUs);
        }
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(kReports));
    for (int i = 0; i < kReports; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], 1 + i % 250) << "in order";
    size_t most = 0;
    for (size_t first = 0; first < arrivedUs.size(); ++first) {
        const auto end = std::lower_bound(arrivedUs.begin(), arrivedUs.end(), arrivedUs[first] + 100'000);
        most = std::max(most, static_cast<size_t>(end - arrivedUs.begin()) - first);
    }
    EXPECT_LE(most, 97u) << "9600 baud carries 96 bytes in 100 ms";
    EXPECT_NEAR(static_cast<double>(arrivedUs.back()), (kReports - 1) * BoardServer::kByteUs, 1000)
        << "and the line is kept busy";
    EXPECT_EQ(said, 0) << "a board that keeps up is not said to be behind";
}

// A board whose time runs at half the wall clock's (an emulator on a loaded
// machine), its UART never idle: the server says how far behind it is and
// how fast it runs, what it made goes out as it is made, not held back
// while the board catches up, and a frame from the console lands at the
// board's time of its arrival, not in a future the board reaches only
// later, so its answer is not late by the whole lag.
TEST(BoardOverPty, ABoardBehindTheWallClockIsServedOnItsOwnTimeAndSaysSo) {
    int64_t realUs = 0;
    struct HalfSpeed : Board {
        int64_t& real;
        int64_t now = 0;
        std::vector<int64_t> landed;
        explicit HalfSpeed(int64_t& r) : real(r) {}
        std::vector<FramedBytes> receiveBytes(std::span<const uint8_t>, int64_t atUs) override {
            landed.push_back(atUs);
            return {};
        }
        int made = 0;
        std::vector<BoardReport> advanceTo(int64_t atUs) override {
            std::vector<BoardReport> out;
            if (atUs <= now) return out;
            real += 2 * (atUs - now);  // each microsecond of its time takes two
            now = atUs;
            for (; (made + 1) * BoardServer::kByteUs <= static_cast<double>(now); ++made)
                out.push_back({static_cast<int64_t>((made + 1) * BoardServer::kByteUs), 2});
            return out;
        }
        std::optional<int64_t> nextReportUs() const override { return now + 1000; }
        int64_t nowUs() const override { return now; }
        double position(int, int64_t) const override { return 0; }
    };
    auto owned = std::make_unique<HalfSpeed>(realUs);
    HalfSpeed& board = *owned;
    BoardServer::Options options;
    options.realUs = [&realUs] { return realUs; };
    std::vector<std::pair<double, double>> said;  // behind ms, pace
    options.behind = [&said](double, double behindMs, double pace) { said.push_back({behindMs, pace}); };
    std::vector<std::string> log;
    options.log = [&log](double, const std::string& what) { log.push_back(what); };
    BoardServer server(std::move(owned), options);
    std::string why;
    ASSERT_TRUE(server.open(&why)) << why;
    RawDevice device(server.devicePath());
    ASSERT_GE(device.fd, 0);
    realUs = 1000;
    size_t heard = 0;
    while (realUs < 3'000'000) {
        ASSERT_TRUE(server.pump(0));
        heard += device.read().size();
    }
    EXPECT_GT(board.made, 1400) << "a second and a half of its time";
    EXPECT_GE(heard + 2, static_cast<size_t>(board.made)) << "its reports went out as it made them";
    ASSERT_FALSE(said.empty());
    EXPECT_GT(said.back().first, 1000) << "over a second behind after three";
    EXPECT_NEAR(said.back().second, 0.5, 0.05);
    const auto behind = std::find_if(log.rbegin(), log.rend(),
                                     [](const std::string& line) { return line.rfind("behind real time by ", 0) == 0; });
    ASSERT_NE(behind, log.rend());
    EXPECT_NE(behind->find("running at 0.5"), std::string::npos) << *behind;

    const int64_t boardBefore = board.now;
    const std::vector<uint8_t> frame{1, 6, 5, 1, 11, 4, 1, 0};
    ASSERT_EQ(::write(device.fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    realUs += 1000;
    ASSERT_TRUE(server.pump(0));
    ASSERT_EQ(board.landed.size(), 1u);
    EXPECT_GE(board.landed[0], boardBefore);
    EXPECT_LE(board.landed[0], boardBefore + 2000) << "at the board's time, a round after its last";
}

}  // namespace
}  // namespace fretlox::testing
