// "Initialize" pressed again while the robot still moves: the operator guide
// offers it to end a song and to get out of a stuck homing. Whatever the
// moment, the homing that follows must leave every motor within its travel
// and the robot where the console believes it.
#include <filesystem>
#include <fstream>

#include "Rig.h"
#include "core/Messages.h"
#include "core/motion/Positions.h"

namespace fretlox::testing {
namespace {

// --- In virtual time against the simulated board ---------------------------

struct PressCase {
    const char* name;
    SimulatedBoard::Answers answers;
    bool song;        // a song whose first note is on fret 12; else a click on fret 12, string 6
    int firstPressMs;  // after Play Song or the click
    int secondPressMs;  // after the first press
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class SecondInitialize : public ::testing::TestWithParam<PressCase> {};

TEST_P(SecondInitialize, HomesWithinTheTravelToWhereTheConsoleBelieves) {
    const PressCase& c = GetParam();
    SimulatedBoard::Rates rates;
    rates.answers = c.answers;
    Rig rig(rates);
    if (c.song) {
        rig.homeAndLoad("12\t6\t300\t;\r\n1\t1\t300\t;\r\n12\t6\t300\t;\r\n");
        rig.controller.playSong();
    } else {
        rig.homedIn(Mode::Manual);
        rig.controller.fretboardClick(12, 0);  // fret 12, string 6
    }
    const auto withinTravel = [&] {
        const int64_t now = rig.board().nowUs();
        const double selector = rig.board().position(kSelectorMotor, now);
        const double carriage = rig.board().position(kCarriageMotor, now);
        return selector >= StringPosition(1) - 1 && selector <= StringPosition(6) && carriage >= FretPosition(1) &&
               carriage <= FretPosition(12) + 20;  // the carriage's switch sits 19 steps past fret 11
    };
    bool alwaysWithin = true;
    rig.sink.onFrame = [&](const CommandFrame&) { alwaysWithin = alwaysWithin && withinTravel(); };

    rig.runFor(c.firstPressMs);
    rig.controller.startHoming();
    rig.runFor(c.secondPressMs);
    rig.controller.startHoming();
    ASSERT_TRUE(rig.runFor(60000, [&] { return rig.state().initialised; })) << rig.console.status;
    rig.runFor(5000);  // anything still owed arrives, and must move nothing

    EXPECT_TRUE(alwaysWithin && withinTravel());
    const int64_t now = rig.board().nowUs();
    EXPECT_FALSE(rig.board().isMoving(now));
    EXPECT_EQ(rig.board().position(kCarriageMotor, now), FretPosition(1));
    EXPECT_EQ(rig.board().position(kSelectorMotor, now), StringPosition(1));
    for (int motor : {kSelectorMotor, kCarriageMotor, kPickerMotor, kPresserMotor}) {
        ASSERT_TRUE(rig.controller.belief().position(motor).has_value()) << "motor " << motor;
        EXPECT_EQ(*rig.controller.belief().position(motor), rig.board().position(motor, now)) << "motor " << motor;
    }
}

// The moments cover each stage of the first homing run: its 800 ms wait, the
// selector's and the carriage's seeks (the carriage on its way back from fret
// 12 for 2.6 s), the picker and the last 318 steps.
std::vector<PressCase> pressCases() {
    std::vector<PressCase> cases;
    static std::vector<std::string> names;
    names.reserve(128);
    using Answers = SimulatedBoard::Answers;
    for (Answers answers : {Answers::EveryMove, Answers::Promised})
        for (bool song : {true, false})
            for (int first : song ? std::vector<int>{300, 1000} : std::vector<int>{300})
                for (int second : {1, 300, 799, 801, 1000, 1500, 2000, 2500, 3000, 3500, 4200, 5000})
                    cases.push_back(
                        {names
                             .emplace_back(std::string(answers == Answers::EveryMove ? "" : "one_steps_unanswered_") +
                                           (song ? "song" : "click") + "_at_" + std::to_string(first) + "_then_" +
                                           std::to_string(second))
                             .c_str(),
                         answers, song, first, second});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Moments, SecondInitialize, ::testing::ValuesIn(pressCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Reports in and out of turn, against the frames sent --------------------

const Bytes kLift{1, 6, 17, 1, 200, 1, 1, 0};
const Bytes kStage1{29, 6, 3, 100, 100, 3, 1, 0};
const std::vector<Bytes> kStage2{{27, 6, 3, 1, 2, 5, 1, 0}, {27, 6, 5, 100, 100, 5, 1, 0}};
const std::vector<Bytes> kStage3{{7, 6, 5, 1, 2, 1, 1, 0}, {7, 6, 9, 100, 100, 1, 1, 0}};
const std::vector<Bytes> kStage4{{31, 6, 9, 1, 2, 1, 1, 0}, {31, 6, 5, 2, 64, 1, 1, 0}, {31, 6, 2, 1, 142, 1, 1, 0}};

std::vector<Bytes> join(std::initializer_list<std::vector<Bytes>> parts) {
    std::vector<Bytes> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A robot with its drivers on, in automatic mode, the homing pressed.
struct Enabled : Rig {
    Enabled() {
        startUp();
        controller.applyEnableMotors(true);
        sink.sent.clear();
        controller.startHoming();
    }
};

struct TurnCase {
    const char* name;
    std::function<void(Rig&)> play;
    std::vector<Bytes> frames;  // from the first homing press on
    bool initialised;
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class ReportsOutOfTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(ReportsOutOfTurn, AnswerEachOwedReportOnce) {
    const TurnCase& c = GetParam();
    Enabled rig;
    c.play(rig);
    EXPECT_EQ(rig.sink.bytes(), c.frames);
    EXPECT_EQ(rig.state().initialised, c.initialised);
}

INSTANTIATE_TEST_SUITE_P(
    Ledger, ReportsOutOfTurn,
    ::testing::Values(
        TurnCase{"in_turn",
                 [](Rig& r) {
                     r.report({200});
                     r.timers.advance(800);
                     r.report({100, 255, 120, 127, 140, 127});
                 },
                 join({{kLift, kStage1}, kStage2, kStage3, kStage4}), true},
        TurnCase{"a_100_before_stage_1",
                 [](Rig& r) {
                     r.report({200, 100});
                     r.timers.advance(800);
                 },
                 {kLift, kStage1}, false},
        TurnCase{"a_duplicate_120",
                 [](Rig& r) {
                     r.timers.advance(800);
                     r.report({100, 255, 120, 120});
                 },
                 join({{kLift, kStage1}, kStage2, kStage3}), false},
        // The one-step move of stage 3 ends on a 127 of its own: the first 127
        // after the 140 is that one, not the end of the homing.
        TurnCase{"the_stage_3_move_ends_before_the_last",
                 [](Rig& r) {
                     r.timers.advance(800);
                     r.report({100, 255, 120, 140, 127});
                 },
                 join({{kLift, kStage1}, kStage2, kStage3, kStage4}), false},
        TurnCase{"an_extra_127_after_the_end",
                 [](Rig& r) {
                     r.timers.advance(800);
                     r.report({100, 255, 120, 127, 140, 127, 127, 127});
                 },
                 join({{kLift, kStage1}, kStage2, kStage3, kStage4}), true},
        // The first run's late reports come while the second waits: they are
        // answered by nobody, and the second run starts once they are in.
        TurnCase{"a_late_140_of_an_earlier_run",
                 [](Rig& r) {
                     r.report({200});
                     r.timers.advance(800);
                     r.report({100, 255, 120, 127});
                     r.controller.startHoming();
                     r.timers.advance(2000);
                     r.report({140});
                     r.timers.advance(800);
                     r.report({200, 100});
                 },
                 // Stage 0 carries the lead byte stage 3 left.
                 join({{kLift, kStage1}, kStage2, kStage3, {{7, 6, 17, 1, 200, 1, 1, 0}, kStage1}, kStage2}),
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SecondInitialize, WaitsForTheMovesThenHomesAtOnce) {
    Enabled rig;
    rig.timers.advance(800);
    rig.report({100, 255});  // the carriage's seek is under way, its 120 owed
    rig.sink.sent.clear();
    rig.timers.advance(100);
    rig.controller.startHoming();
    EXPECT_EQ(rig.console.status.rfind(kHomingWaitsText, 0), 0u) << rig.console.status;
    rig.timers.advance(3000);
    EXPECT_TRUE(rig.sink.sent.empty()) << "nothing goes out while a motor still runs";
    rig.report({200});  // the lift of the first press: the 120 is still owed
    EXPECT_TRUE(rig.sink.sent.empty());
    rig.report({120});
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{{3900, {27, 6, 17, 1, 200, 1, 1, 0}}}));  // lead as stage 2 left it
    EXPECT_EQ(rig.console.status, "") << "the wait is over";
    rig.timers.advance(800);
    EXPECT_EQ(rig.sink.sent.back(), (Sent{4700, {29, 6, 3, 100, 100, 3, 1, 0}}));
}

// A robot that lost a report cannot be waited for for ever: the wait ends
// when the move must be over, at the slowest rates the robot is allowed, and
// then nothing is owed and the next press homes at once.
TEST(SecondInitialize, HomesOnceTheMovesMustBeOver) {
    Enabled rig;
    rig.timers.advance(800);  // the selector's seek: its 100 never comes
    rig.sink.sent.clear();
    rig.controller.startHoming();
    EXPECT_EQ(rig.console.status, std::string(kHomingWaitsText) +
                                      ": the selector's move must be over within 2 min 7 s. " + kHomingResetText);
    rig.timers.advance(5000);
    rig.controller.startHoming();  // pressed again: the same deadline
    // Its frame lands 9 ms after it left, its 25,344 steps take 126.72 s at
    // 200 steps a second, and its report has 50 ms to come back.
    const int64_t dueMs = 800 + 9 + 126720 + 50;
    rig.timers.advance(dueMs - 1 - rig.now());
    EXPECT_TRUE(rig.sink.sent.empty());
    rig.timers.advance(1);
    EXPECT_EQ(rig.console.status, kHomingWaitedText);
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{{dueMs, {29, 6, 17, 1, 200, 1, 1, 0}}}));
    rig.report({200});  // the new lift's; the lost 100 is no longer owed
    rig.sink.sent.clear();
    rig.controller.startHoming();
    EXPECT_EQ(rig.sink.bytes(), (std::vector<Bytes>{{29, 6, 17, 1, 200, 1, 1, 0}}));
}

// Pressed again while the first press's lift is owed: the first run's stage
// 1, 800 ms after the first press, must not go out, or it homes once on its
// own and the late 200 starts a second homing.
TEST(SecondInitialize, BeforeStageOneSendsOneHoming) {
    Rig rig;
    rig.controller.setRobotSettings(patientRobot());  // the lift may take until its 200 comes
    rig.startUp();
    rig.controller.applyEnableMotors(true);
    rig.sink.sent.clear();
    rig.controller.startHoming();
    rig.timers.advance(300);
    rig.controller.startHoming();
    rig.timers.advance(1900 - 300);
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{{0, {1, 6, 17, 1, 200, 1, 1, 0}}})) << "nothing while the lift is owed";
    rig.report({200});
    rig.timers.advance(800);
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{{0, {1, 6, 17, 1, 200, 1, 1, 0}},
                                                {1900, {1, 6, 17, 1, 200, 1, 1, 0}},
                                                {2700, {29, 6, 3, 100, 100, 3, 1, 0}}}));
    rig.report({200, 100, 255, 120, 127, 140, 127});
    rig.timers.advance(5000);
    EXPECT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_TRUE(rig.state().initialised);
    EXPECT_EQ(rig.sink.sent.size(), 3u + 2 + 2 + 3) << "one homing: stages 0 and 1, 2a/b, 3a/b, 4a/b/c";
}

// Reset stops every motor: a homing that waits for them goes at once.
TEST(SecondInitialize, ResetLetsAWaitingHomingGoAtOnce) {
    Rig rig;
    rig.startUp();
    rig.controller.applyEnableMotors(true);
    rig.enter(Mode::Manual);
    rig.home();
    rig.controller.fretboardClick(12, 0);
    rig.report({200});
    rig.timers.advance(500);  // the carriage sets off on its 2,300 steps to fret 12
    rig.controller.startHoming();
    ASSERT_EQ(rig.console.status.rfind(kHomingWaitsText, 0), 0u) << rig.console.status;
    rig.timers.advance(1000);
    rig.sink.sent.clear();
    rig.controller.sendResetPulse();
    EXPECT_EQ(rig.sink.bytes(), (std::vector<Bytes>{{31, 2, 3, 1, 1, 1, 1, 0},
                                                    {31, 6, 3, 1, 1, 1, 1, 0},
                                                    {31, 6, 17, 1, 200, 1, 1, 0}}));
}

// A manual pick's 112 that arrives after the change to automatic mode once
// started a note of the loaded song, in the middle of the homing.
TEST(SecondInitialize, AManualPicksLate112StartsNoSongNote) {
    Rig rig;
    rig.startUp();
    rig.home();
    const std::string path = scratchPath("phantom.song");
    std::ofstream(path, std::ios::binary) << "Title: t\r\n\r\n\r\n5\t3\t300\t;\r\n";
    rig.console.chosenFile = path;
    rig.controller.loadSong();
    std::filesystem::remove(path);
    ASSERT_EQ(rig.state().noteCount, 1);

    rig.enter(Mode::Manual);
    rig.home();
    for (int click = 0; click < 2; ++click) {  // PickRight, then PickLeft
        rig.controller.fretboardClick(3, 5);
        rig.timers.advance(600);
        rig.report({127, 220});
        rig.timers.advance(100);
    }
    ASSERT_EQ(rig.sink.bytes().back(), pickLeftFrame());
    rig.enter(Mode::Automatic);
    rig.sink.sent.clear();
    rig.report({112});
    rig.timers.advance(125);
    rig.controller.startHoming();
    rig.timers.advance(2000);
    // The mode change left lead byte 1.
    EXPECT_EQ(rig.sink.bytes(), (std::vector<Bytes>{{1, 5, 9, 1, 2, 1, 1, 0},  // the picker's step home
                                                    {1, 5, 17, 1, 200, 1, 1, 0},
                                                    {29, 5, 3, 100, 100, 3, 1, 0}}));
}

}  // namespace
}  // namespace fretlox::testing
