// The board firmware in the AVR emulator, in its own cycle time: held to the
// board model script by script, and to the rules the model does not show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>

#include "avr/AvrBoard.h"
#include "avr/Conformance.h"
#include "avr/FirmwareBoard.h"
#include "core/motion/Positions.h"
#include "sim/SimulatedBoard.h"
#include "timeline/VirtualRobot.h"
#include "Rig.h"

namespace fretlox {
namespace {

const std::string kElf = FRETLOX_FIRMWARE_ELF;
constexpr double kByteMs = 16640 / 16e3;  // one byte at 9,615 baud

const std::vector<Script>& table() {
    static const std::vector<Script> scripts = ConformanceTable(FRETLOX_SOURCE_DIR "/songs/twinkle-twinkle.song");
    return scripts;
}

class Conformance : public ::testing::TestWithParam<size_t> {};

TEST_P(Conformance, TheFirmwareAnswersAsTheModelDoes) {
    const Script& script = table().at(GetParam());
    std::string why;
    const ScriptOutcome out = RunScript(script, kElf, &why);
    ASSERT_TRUE(why.empty()) << why;
    std::string differences;
    for (const std::string& d : out.differences) differences += "\n  " + d;
    EXPECT_TRUE(out.differences.empty()) << script.name << differences;
    // A row that says nothing proves little: all but start-up bring reports.
    if (script.name != "start-up") {
        EXPECT_FALSE(out.model.empty()) << script.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Conformance, ::testing::Range<size_t>(0, table().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = table().at(info.param).name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// The comparison itself: a firmware that is late, or says something else,
// or leaves a motor elsewhere, fails.
TEST(ConformanceRule, TwoPercentAndTwoMilliseconds) {
    EXPECT_TRUE(WithinTolerance(1'000'000 + 22'000, 1'000'000));
    EXPECT_FALSE(WithinTolerance(1'000'000 + 22'001, 1'000'000));
    EXPECT_TRUE(WithinTolerance(0, 2'000));
    EXPECT_FALSE(WithinTolerance(0, 2'100));
}

// ---- the console against the firmware in virtual time ----

// What the console sent and heard in a run of its own in virtual time.
struct Conversation {
    bool homed = false;
    std::vector<SentFrame> sent;
    std::vector<TimedReport> heard;  // when the console took each, in us
    std::array<int, 5> positions{};
};

// Start-up, "Enable Motors" and a homing, as the console does them, with
// half a second to settle; the first frame once the firmware has set up its
// UART.
Conversation homeAgainst(Board& board) {
    Conversation out;
    testing::Rig rig(board);
    VirtualRobot& robot = rig.robot;
    robot.timers.setNow(5);
    robot.onReport = [&out](int64_t atMs, uint8_t code) { out.heard.push_back({atMs * 1000, code}); };
    // The firmware starts from a reset and says so; the console starts afresh
    // on its hello, so "Initialize" comes once the board has been heard.
    robot.controller.startUp();
    robot.runFor(100);
    robot.controller.applyEnableMotors(true);
    robot.controller.startHoming();
    out.homed = robot.runFor(20000, [&robot] { return robot.controller.snapshot().initialised; });
    robot.runFor(500);
    out.sent = robot.sent;
    for (int m = 1; m <= 4; ++m)
        out.positions[m] = static_cast<int>(std::lround(robot.board.position(m, robot.board.nowUs())));
    return out;
}

// The board model at the firmware's own line rate, beside the firmware.
struct ModelAndFirmware {
    static SimulatedBoard::Rates atTheFirmwaresLineRate() {
        SimulatedBoard::Rates rates;
        rates.lineBytesPerSecond = kFirmwareLineBytesPerSecond;
        return rates;
    }
    SimulatedBoard model{atTheFirmwaresLineRate()};
    std::string why;
    std::unique_ptr<FirmwareBoard> firmware = FirmwareBoard::load(kElf, &why);
};

// The same console code against the firmware as against the model, through
// the same board interface: the homing conversation is the same frames at
// the same milliseconds, each report the same and within the conformance
// tolerance, and the motors end where the model's do.
TEST(FirmwareInVirtualTime, TheHomingConversationIsTheModels) {
    ModelAndFirmware boards;
    ASSERT_TRUE(boards.firmware) << boards.why;
    SimulatedBoard& model = boards.model;
    model.restart();  // as the firmware starts, from a reset
    const auto& firmware = boards.firmware;
    const Conversation withModel = homeAgainst(model), withFirmware = homeAgainst(*firmware);
    ASSERT_FALSE(firmware->stopped()) << *firmware->stopped();

    ASSERT_TRUE(withModel.homed);
    EXPECT_TRUE(withFirmware.homed);
    ASSERT_EQ(withFirmware.sent.size(), withModel.sent.size());
    for (size_t i = 0; i < withModel.sent.size(); ++i) {
        EXPECT_EQ(withFirmware.sent[i].frame, withModel.sent[i].frame) << "frame " << i + 1;
        EXPECT_EQ(withFirmware.sent[i].atMs, withModel.sent[i].atMs) << "frame " << i + 1;
    }
    ASSERT_EQ(withFirmware.heard.size(), withModel.heard.size());
    for (size_t i = 0; i < withModel.heard.size(); ++i) {
        EXPECT_EQ(withFirmware.heard[i].code, withModel.heard[i].code) << "report " << i + 1;
        EXPECT_TRUE(WithinTolerance(withFirmware.heard[i].atUs, withModel.heard[i].atUs))
            << "report " << i + 1 << " (" << withModel.heard[i].code << "): firmware at "
            << withFirmware.heard[i].atUs << " us, model at " << withModel.heard[i].atUs << " us";
    }
    EXPECT_EQ(withFirmware.positions, withModel.positions);
    // The firmware's own pins took the mechanism home, not a model in its place.
    EXPECT_EQ(firmware->avr().position(kCarriageMotor), FretPosition(1));
    EXPECT_EQ(firmware->avr().position(kSelectorMotor), StringPosition(1));
    EXPECT_GE(firmware->nowUs(), withModel.sent.back().atMs * 1000 + 500'000);
}

// Both boards tell the line's bytes into frames alike, each landing at the
// same time: what a server logs of either. A stray 0 shifts the frame after
// it, which is dropped, and the count starts afresh after the next 0.
TEST(FirmwareLine, TheLinesBytesFallIntoFramesAsOnTheModel) {
    ModelAndFirmware boards;
    ASSERT_TRUE(boards.firmware) << boards.why;
    SimulatedBoard& model = boards.model;
    const auto& firmware = boards.firmware;
    const std::vector<uint8_t> bytes{1, 6, 1, 1, 1, 1, 1, 0, 0,  // the stray 0
                                     31, 2, 1, 1, 1, 1, 1, 0, 31, 6, 1, 1, 1, 1, 1, 0};
    model.advanceTo(5000);
    firmware->advanceTo(5000);
    const auto onModel = model.receiveBytes(bytes, 5000), onFirmware = firmware->receiveBytes(bytes, 5000);
    using Kind = FramedBytes::Kind;
    const std::vector<std::pair<Kind, std::vector<uint8_t>>> expected{
        {Kind::Frame, {1, 6, 1, 1, 1, 1, 1, 0}},
        {Kind::LostCount, {0, 31, 2, 1, 1, 1, 1, 1}},
        {Kind::Skipped, {0}},
        {Kind::Frame, {31, 6, 1, 1, 1, 1, 1, 0}}};
    for (const auto* read : {&onModel, &onFirmware}) {
        ASSERT_EQ(read->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ((*read)[i].kind, expected[i].first) << i;
            EXPECT_EQ((*read)[i].bytes, expected[i].second) << i;
        }
    }
    const int64_t byteUs = std::llround(kByteMs * 1000);
    const std::array<int64_t, 4> lastByte{8, 16, 17, 25};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(onModel[i].atUs, 5000 + lastByte[i] * byteUs, 1) << i;
        EXPECT_NEAR(onFirmware[i].atUs, onModel[i].atUs, 1) << i;
    }
}

// A file that is not the firmware is refused in words before any chip runs:
// a song, an empty file, a file that is not there.
TEST(FirmwareFile, AnythingButAnAvrElfIsRefused) {
    const std::string song = FRETLOX_SOURCE_DIR "/songs/twinkle-twinkle.song";
    const std::string empty = ::testing::TempDir() + "/empty.elf";
    std::ofstream{empty};
    for (const std::string& path : {song, empty, std::string("/nonexistent/fretlox-board.elf")}) {
        std::string why;
        EXPECT_EQ(AvrBoard::load(path, &why), nullptr) << path;
        EXPECT_EQ(why, "cannot read " + path + " as an AVR ELF");
    }
}

// ---- what the model does not show: the firmware against the wire alone ----

struct Wire {
    std::unique_ptr<AvrBoard> board;
    // The firmware from power-on, its hello said.
    Wire() {
        std::string why;
        board = AvrBoard::load(kElf, &why);
        if (!board) {
            ADD_FAILURE() << why;
            return;
        }
        const auto hello = runTo(4);
        EXPECT_EQ(codes(hello), (std::vector<int>{230, 20}));
    }
    static std::vector<int> codes(const std::vector<TimedReport>& reports) {
        std::vector<int> out;
        for (const TimedReport& r : reports) out.push_back(r.code);
        return out;
    }
    void send(double atMs, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) board->sendAt(AvrBoard::cyclesOfUs(atMs * 1000), b);
    }
    std::vector<TimedReport> runTo(double ms) {
        EXPECT_TRUE(board->runTo(AvrBoard::cyclesOfUs(ms * 1000)));
        std::vector<TimedReport> out;
        for (const AvrBoard::Report& r : board->takeReports())
            out.push_back({std::llround(AvrBoard::usOfCycles(r.cycle)), r.code});
        return out;
    }
};

// A frame whose bytes come in two parts, far apart: the firmware acts when
// the eighth byte has come, and not before.
TEST(FirmwareWire, AFrameSplitAcrossTwoReadsActsOnItsLastByte) {
    Wire w;
    w.send(5, {1, 6, 3});
    EXPECT_TRUE(w.runTo(200).empty());
    w.send(200, {1, 11, 1, 1, 0});  // selector, 10 steps, first sense: 25 ms
    const auto reports = w.runTo(400);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 255);
    const double landed = 200 + 5 * kByteMs;
    EXPECT_NEAR(reports[0].atUs / 1000.0, landed + 25 + kByteMs, 0.1);
    EXPECT_EQ(w.board->position(1), 40 + 10);
}

// A byte lost mid-frame: the eighth byte is not 0, so the firmware drops up
// to the next 0 and counts afresh; only that frame is lost.
TEST(FirmwareWire, ALostByteCostsOneFrame) {
    Wire w;
    w.send(5, {1, 6, 3, 1, 11, 1, 1});     // seven bytes: the next frame's first fills the gap
    w.send(20, {1, 6, 5, 1, 11, 1, 1, 0});  // read as ...1 | 6 5 1 11 1 1 0: lost with it
    w.send(40, {1, 6, 17, 1, 200, 1, 1, 0});  // after the 0: counted afresh, the first lift: 240 steps
    const auto reports = w.runTo(600);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 200);
    EXPECT_EQ(w.board->position(1), 40);
    EXPECT_EQ(w.board->position(2), 120);
}

// All four motors ticking at once make 2,100 reports a second against the
// line's 961: the queue fills to its bound and ticks drop, but every end
// report comes, in the order the moves ended, and none waits behind more
// than the queue's worth of ticks.
TEST(FirmwareWire, AFloodOfTicksNeverCostsAnEndReport) {
    Wire w;
    w.board->fitPresserTopSwitch(true);         // the first lift finds the top at once
    w.send(4, {1, 6, 17, 1, 200, 1, 1, 0});     // 200
    w.send(5, {31, 6, 5, 9, 105, 4, 1, 0});     // carriage 2144 steps: 2.68 s
    w.send(5, {31, 6, 3, 5, 26, 1, 1, 0});      // selector 1045 steps: 2.61 s
    w.send(5, {31, 6, 9, 4, 56, 8, 1, 0});      // picker 820 steps right: 2.73 s, no end report
    w.send(5, {31, 6, 17, 1, 220, 16, 1, 0});   // presser down 219: 0.37 s, 220
    w.send(500, {31, 6, 17, 1, 200, 1, 1, 0});  // and up again behind the queue: 200
    const auto reports = w.runTo(4000);
    std::vector<int> ends;
    int ticks = 0;
    for (const TimedReport& r : reports) {
        if (r.code <= 4) ++ticks;
        else ends.push_back(r.code);
    }
    EXPECT_EQ(ends, (std::vector<int>{200, 220, 200, 255, 127}));
    const int made = 2144 + 1045 + 820 + 219 + 199;
    EXPECT_LT(ticks, made) << "ticks should have dropped";
    // The line never idles while ticks wait, so what got through is the line's worth.
    EXPECT_GT(ticks, 2300);
    // The carriage's last step falls 2.679 s after its frame landed; its 127
    // then waits behind at most the 240 ticks the queue holds.
    const double carriageEnd = 5 + 8 * kByteMs + 2144 / 0.8;
    const auto last = std::find_if(reports.begin(), reports.end(), [](const TimedReport& r) { return r.code == 127; });
    ASSERT_NE(last, reports.end());
    EXPECT_LT(last->atUs / 1000.0, carriageEnd + 242 * kByteMs);
    EXPECT_EQ(w.board->position(2), 120 + 2144);
    EXPECT_EQ(w.board->position(4), 219 - 199);
}

// A frame that lands while another motor is stepping starts its own move on
// time and leaves the running one's steps where they were.
TEST(FirmwareWire, AFrameLandingMidStepLeavesTheRunningMoveOnTime) {
    Wire w;
    w.send(5, {31, 6, 3, 1, 101, 1, 1, 0});  // selector 100 steps, ticking every 2.5 ms
    const double selectorStart = 5 + 8 * kByteMs;
    // The carriage frame's last byte lands on the selector's tenth step.
    w.send(selectorStart + 25 - 8 * kByteMs, {31, 6, 5, 1, 11, 4, 1, 0});
    w.runTo(600);
    std::vector<double> selector, carriage;
    for (const AvrBoard::Step& s : w.board->takeSteps())
        (s.motor == 1 ? selector : carriage).push_back(AvrBoard::usOfCycles(s.cycle) / 1000);
    ASSERT_EQ(selector.size(), 100u);
    ASSERT_EQ(carriage.size(), 10u);
    // Each step on the 50 us tick after its exact time; the one whose tick
    // comes while the frame is being acted on waits for that, some 12 us.
    for (size_t k = 0; k < selector.size(); ++k)
        EXPECT_NEAR(selector[k], selectorStart + 2.5 * (k + 1) + 0.032, 0.032) << "selector step " << k + 1;
    for (size_t k = 0; k < carriage.size(); ++k)
        EXPECT_NEAR(carriage[k], selectorStart + 25 + 1.25 * (k + 1) + 0.032, 0.032) << "carriage step " << k + 1;
}

// The switch pins as the firmware sees them: a homing run from the far side
// of the selector's switch, once the firmware knows where it stands, turns
// round, and the motor ends on the switch's middle.
TEST(FirmwareWire, HomingFromTheFarSideEndsOnTheSwitch) {
    Wire w;
    w.send(5, {29, 6, 3, 100, 100, 3, 1, 0});  // 41 steps to -1: 100
    w.send(200, {1, 6, 3, 1, 21, 3, 1, 0});    // 20 past it, to -21: 255
    w.send(300, {29, 6, 3, 100, 100, 3, 1, 0});  // back up 20: 100
    const auto reports = w.runTo(500);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].code, 100);
    EXPECT_EQ(reports[1].code, 255);
    EXPECT_EQ(reports[2].code, 100);
    EXPECT_NEAR(reports[2].atUs / 1000.0, 300 + 8 * kByteMs + 20 * 2.5 + kByteMs, 0.1);
    EXPECT_EQ(w.board->position(1), -1);
}

// A motor that slipped is not where the firmware counted it: a homing run
// after the slip still turns until its switch closes and ends on its
// middle, with its stage report as the switch's middle is reached. Each
// case homes the motor, makes a move that loses 5 steps, and homes again.
TEST(FirmwareWire, AHomingRunSeeksItsSwitchAfterASlip) {
    struct Case {
        const char* name;
        int motor;
        std::vector<uint8_t> home, move;  // the move from the switch loses 5 steps
        int code;
        int stepsToHomeAgain;  // from where the slipped move leaves the mechanism
        double stepMs;
    };
    const Case cases[] = {
        // 41 steps to -1; 30 up to 29 counted, 24 made; 25 back
        {"selector", 1, {29, 6, 3, 100, 100, 3, 1, 0}, {1, 6, 3, 1, 31, 1, 1, 0}, 100, 25, 2.5},
        // 199 steps to 319; 100 down to 219 counted, 224 made; 95 back up
        {"carriage", 2, {27, 6, 5, 100, 100, 5, 1, 0}, {1, 6, 5, 1, 101, 1, 1, 0}, 120, 95, 1.25},
        // 12 steps home; 20 right to 20 counted, 15 made; 15 back
        {"picker", 3, {7, 6, 9, 100, 100, 1, 1, 0}, {1, 6, 9, 1, 21, 9, 1, 0}, 140, 15, 1000.0 / 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        [&] {  // an ASSERT ends its case, not the table
            Wire w;
            for (uint8_t b : c.home) w.board->sendAt(AvrBoard::cyclesOfUs(5000), b);
            auto first = w.runTo(300);
            ASSERT_EQ(first.size(), 1u);
            EXPECT_EQ(first[0].code, c.code);
            const int home = w.board->position(c.motor);
            EXPECT_TRUE(w.board->switchClosed(c.motor));

            w.board->loseSteps(c.motor, 5);
            for (uint8_t b : c.move) w.board->sendAt(AvrBoard::cyclesOfUs(300'000), b);
            w.runTo(600);
            EXPECT_FALSE(w.board->switchClosed(c.motor));

            for (uint8_t b : c.home) w.board->sendAt(AvrBoard::cyclesOfUs(600'000), b);
            const auto again = w.runTo(900);
            ASSERT_EQ(again.size(), 1u);
            EXPECT_EQ(again[0].code, c.code);
            EXPECT_NEAR(again[0].atUs / 1000.0, 600 + 8 * kByteMs + c.stepsToHomeAgain * c.stepMs + kByteMs, 0.1);
            EXPECT_EQ(w.board->position(c.motor), home);
            EXPECT_TRUE(w.board->switchClosed(c.motor));
        }();
    }
}

// Noise on a switch line: a 1.5 ms false closure of the carriage's switch,
// far from it, is not the switch. The next homing run (or the one under
// way) still ends on the switch's middle, its 120 when the 319 is reached.
TEST(FirmwareWire, AFalseClosureOfASwitchIsNotTheSwitch) {
    struct Sent {
        double atMs;
        std::vector<uint8_t> bytes;
    };
    struct Case {
        const char* name;
        std::vector<Sent> frames;
        double glitchMs;       // 1.5 ms from here
        double homeFrameMs;    // the homing frame's first byte
        int stepsToTheSwitch;  // from where the homing run starts
    };
    const Case cases[] = {
        {"during a plain move (120 to 220) before homing",
         {{5, {1, 6, 5, 1, 101, 5, 1, 0}}, {300, {27, 6, 5, 100, 100, 5, 1, 0}}}, 52, 300, 99},
        {"during the homing run",
         {{5, {27, 6, 5, 100, 100, 5, 1, 0}}}, 60, 5, 199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        [&] {  // an ASSERT ends its case, not the table
            Wire w;
            w.board->glitchSwitch(2, AvrBoard::cyclesOfUs(c.glitchMs * 1000), AvrBoard::cyclesOfUs((c.glitchMs + 1.5) * 1000));
            for (const Sent& f : c.frames)
                for (uint8_t b : f.bytes) w.board->sendAt(AvrBoard::cyclesOfUs(f.atMs * 1000), b);
            std::vector<TimedReport> reports = w.runTo(800);
            std::erase_if(reports, [](const TimedReport& r) { return r.code != 120; });
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NEAR(reports[0].atUs / 1000.0, c.homeFrameMs + 8 * kByteMs + c.stepsToTheSwitch * 1.25 + kByteMs, 0.1);
            EXPECT_EQ(w.board->position(2), 319);
            EXPECT_TRUE(w.board->switchClosed(2));
        }();
    }
}

// A switch that never closes: the homing run turns its motor's seek limit
// (its travel and a margin, not 8,192 or 25,344 steps), reports the motor's
// seek fault, a code outside the console's table, and switches the drivers
// off.
TEST(FirmwareWire, ADeadSwitchEndsTheSeekAtItsLimitWithTheDriversOff) {
    struct Case {
        int motor;
        std::vector<uint8_t> home;
        int limit, sign, fault;
        double stepMs;
    };
    const Case cases[] = {
        {1, {29, 6, 3, 100, 100, 3, 1, 0}, 128, -1, 101, 2.5},
        {2, {27, 6, 5, 100, 100, 5, 1, 0}, 2560, +1, 121, 1.25},
        {3, {7, 6, 9, 100, 100, 1, 1, 0}, 64, -1, 141, 1000.0 / 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motor);
        [&] {
            Wire w;
            w.board->setSwitchDead(c.motor, true);
            const int from = w.board->position(c.motor);
            for (uint8_t b : c.home) w.board->sendAt(AvrBoard::cyclesOfUs(5000), b);
            const auto reports = w.runTo(5 + 8 * kByteMs + c.limit * c.stepMs + 500);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].code, c.fault);
            EXPECT_NEAR(reports[0].atUs / 1000.0, 5 + 8 * kByteMs + c.limit * c.stepMs + kByteMs, 0.1);
            EXPECT_EQ(w.board->position(c.motor), from + c.sign * c.limit);
            EXPECT_FALSE(w.board->driversEnabled());
        }();
    }
}

// Room to spare on the chip.
TEST(FirmwareWire, FitsInHalfTheChip) {
    Wire w;
    EXPECT_LT(w.board->flashBytes(), 16u * 1024);
    EXPECT_GT(w.board->flashBytes(), 1000u);
    EXPECT_LT(w.board->ramBytes(), 1024u);
}

}  // namespace
}  // namespace fretlox

namespace fretlox {
namespace {

// The script's frames to the firmware alone, each at its time.
void sendTo(Wire& w, const Script& script) {
    for (const ScriptFrame& f : script.frames)
        for (size_t i = 0; i < std::min(f.bytes, f.frame.size()); ++i)
            w.board->sendAt(AvrBoard::cyclesOfUs(static_cast<double>(f.atUs)), f.frame[i]);
}

// What the drivers' data sheets ask of STEP and DIR, in microseconds: the
// shortest high pulse, DIR set before a rising STEP and held after it.
struct DriverTiming {
    const char* name;
    double highUs, setUpUs, holdUs;
};

// Every motor in every direction, moves ending on one tick with frames
// waiting behind them: each pulse lasts the firmware's set width or a
// little more, at least what each common driver needs, and DIR changes
// only well away from a rising STEP.
TEST(FirmwareWire, StepPulsesAndDirectionKeepTheDriversTiming) {
    Wire w;
    w.board->recordEdges(true);
    sendTo(w, AlignedEndsScript());
    w.runTo(1500);
    const std::vector<AvrBoard::Edge> edges = w.board->takeEdges();
    std::array<int, 5> rises{};
    std::array<int64_t, 5> lastDir{}, lastRise{};
    lastDir.fill(-1);
    lastRise.fill(-1);
    double shortestHigh = 1e9, longestHigh = 0, shortestSetUp = 1e9, shortestHold = 1e9;
    for (const AvrBoard::Edge& e : edges) {
        const auto at = static_cast<int64_t>(e.cycle);
        const double us = AvrBoard::usOfCycles(e.cycle);
        if (e.pin == AvrBoard::Edge::Pin::Dir) {
            if (lastRise[e.motor] >= 0) shortestHold = std::min(shortestHold, us - AvrBoard::usOfCycles(lastRise[e.motor]));
            lastDir[e.motor] = at;
        } else if (e.high) {
            ++rises[e.motor];
            if (lastDir[e.motor] >= 0) shortestSetUp = std::min(shortestSetUp, us - AvrBoard::usOfCycles(lastDir[e.motor]));
            lastRise[e.motor] = at;
        } else {
            ASSERT_GE(lastRise[e.motor], 0) << "a STEP fall without its rise, motor " << e.motor;
            const double high = us - AvrBoard::usOfCycles(lastRise[e.motor]);
            shortestHigh = std::min(shortestHigh, high);
            longestHigh = std::max(longestHigh, high);
        }
    }
    // Every pulse the script asks for came, and ended.
    EXPECT_EQ(rises, (std::array<int, 5>{0, 200 + 20, 393 + 40, 140 + 29, 240 + 219}));
    // At least the set width; longer only by another interrupt that was
    // running as the width ran out (the line's, some 4 us).
    EXPECT_GE(shortestHigh, 2.0);
    EXPECT_LE(longestHigh, 10.0);
    const DriverTiming drivers[] = {{"A4988", 1.0, 0.2, 0.2}, {"DRV8825", 1.9, 0.65, 0.65}};
    for (const DriverTiming& d : drivers) {
        SCOPED_TRACE(d.name);
        EXPECT_GE(shortestHigh, d.highUs);
        EXPECT_GE(shortestSetUp, d.setUpUs);
        EXPECT_GE(shortestHold, d.holdUs);
    }
}

// With every motor's move ending at one instant and a frame waiting behind
// each, and all four ticking, the step interrupt (with the line's
// interrupts inside it, and a tick that fell due meanwhile counted right
// after) stays well under two 50 us ticks, and no tick is lost: each
// motor's last step of the aligned moves falls on the tick after its exact
// time.
TEST(FirmwareWire, TheStepInterruptStaysShortWithMoveEndsAligned) {
    Wire w;
    sendTo(w, AlignedEndsScript());
    w.runTo(1500);
    EXPECT_LT(w.board->worstInterruptCycles(), 1400u) << "at " << AvrBoard::usOfCycles(w.board->worstInterruptAt()) << " us";
    std::array<double, 5> alignedEnd{};
    std::array<int, 5> steps{};
    for (const AvrBoard::Step& s : w.board->takeSteps())
        if (++steps[s.motor] == kAlignedSteps[s.motor]) alignedEnd[s.motor] = AvrBoard::usOfCycles(s.cycle);
    for (int m = 1; m <= 3; ++m) {  // the presser's lift runs into its top: no step turns it
        SCOPED_TRACE(m);
        EXPECT_GE(alignedEnd[m], kAlignedEndUs);
        EXPECT_LT(alignedEnd[m], kAlignedEndUs + 120);
    }
}

}  // namespace
}  // namespace fretlox

namespace fretlox {
namespace {

// A reset with the presser down on the string (the console opening the
// port resets the chip on the common boards): the firmware says its hello
// again and no longer takes the presser for up. A press before a lift
// moves nothing and is answered 150; the first lift goes all the way up,
// to the top switch where one is fitted, else its whole travel into the
// top stop; the next press then stops on the string, not past it.
TEST(FirmwareWire, AResetForgetsWhereThePresserStands) {
    struct Case {
        const char* name;
        bool topSwitch;
        int liftSteps;  // pulses of the first lift after the reset
    };
    const Case cases[] = {{"no top switch: the step limit", false, 240}, {"the top switch", true, 219}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        [&] {
            Wire w;
            w.board->fitPresserTopSwitch(c.topSwitch);
            w.send(5, {1, 6, 17, 1, 200, 1, 1, 0});   // the first lift from power-on: at the top
            w.send(500, {1, 6, 17, 1, 220, 17, 1, 0});  // down to the string
            w.runTo(1000);
            ASSERT_EQ(w.board->position(4), 219);
            w.board->reset();
            EXPECT_EQ(w.board->resets(), 1);
            EXPECT_FALSE(w.board->driversEnabled());
            EXPECT_EQ(Wire::codes(w.runTo(1005)), (std::vector<int>{230, 20}));
            w.board->recordEdges(true);
            w.send(1010, {1, 6, 17, 1, 220, 17, 1, 0});  // a press first: refused
            const double liftAt = 1100;
            w.send(liftAt, {1, 6, 17, 1, 200, 1, 1, 0});  // stage 0's lift
            const auto afterLift = w.runTo(1600);
            ASSERT_EQ(afterLift.size(), 2u);
            EXPECT_EQ(afterLift[0].code, 150);
            EXPECT_EQ(afterLift[1].code, 200);
            EXPECT_NEAR(afterLift[1].atUs / 1000.0, liftAt + 8 * kByteMs + c.liftSteps / 0.6 + kByteMs, 0.2);
            EXPECT_EQ(w.board->position(4), 0);
            int pulses = 0;
            for (const AvrBoard::Edge& e : w.board->takeEdges()) pulses += e.motor == 4 && e.high;
            EXPECT_EQ(pulses, c.liftSteps);
            w.send(1600, {1, 6, 17, 1, 220, 17, 1, 0});
            EXPECT_EQ(Wire::codes(w.runTo(2100)), (std::vector<int>{220}));
            EXPECT_EQ(w.board->position(4), 219);
        }();
    }
}

// A byte the UART flags (a framing error: noise, a wrong rate) spoils the
// frame it is in, wherever in the frame: the frame is dropped and the board
// reports 240 in its place; the count goes on, so the next frame acts.
TEST(FirmwareWire, AFrameWithAFlaggedByteIsDroppedAndReported) {
    const CommandFrame move{1, 6, 3, 1, 11, 1, 1, 0};  // selector 10 steps: 255
    for (size_t flagged : {0u, 3u, 7u}) {
        SCOPED_TRACE(flagged);
        Wire w;
        for (size_t i = 0; i < move.size(); ++i) w.board->sendAt(AvrBoard::cyclesOfUs(5000), move[i], i == flagged);
        for (uint8_t b : move) w.board->sendAt(AvrBoard::cyclesOfUs(100'000), b);
        const auto reports = w.runTo(300);
        EXPECT_EQ(Wire::codes(reports), (std::vector<int>{240, 255}));
        EXPECT_EQ(w.board->position(1), 40 + 10);
    }
}

// A firmware that hangs with its interrupts off is reset by the watchdog:
// the drivers go off (the ENABLE pull-up) and the board starts afresh,
// saying its hello.
TEST(FirmwareWire, TheWatchdogResetsAHungFirmware) {
    Wire w;
    w.send(5, {1, 6, 5, 9, 105, 4, 1, 0});  // carriage 2144 steps
    w.runTo(100);
    ASSERT_TRUE(w.board->driversEnabled());
    const int before = w.board->position(2);
    w.board->wedge();
    const auto reports = w.runTo(400);
    EXPECT_EQ(w.board->resets(), 1);
    EXPECT_FALSE(w.board->driversEnabled());
    EXPECT_EQ(Wire::codes(reports), (std::vector<int>{230, 20}));
    ASSERT_FALSE(reports.empty());
    EXPECT_LT(reports[0].atUs / 1000.0, 100 + 150);
    EXPECT_LT(w.board->position(2) - before, 10);
}

}  // namespace
}  // namespace fretlox
