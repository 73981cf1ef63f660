#include <fstream>
#include <functional>

#include "Rig.h"
#include "core/motion/ManualPlayer.h"
#include "core/motion/Positions.h"
#include "core/song/SongPlayer.h"

namespace fretlox::testing {
namespace {

std::string songsDir() { return FRETLOX_SOURCE_DIR "/songs"; }

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        rig.controller.startUp();
        rig.controller.applyEnableMotors(true);
    }
    Rig rig{kSimulatedBoard};
};

TEST_F(EndToEnd, HomingReachesInitialisedWithTheStagesInOrder) {
    const int64_t t0 = rig.timers.nowMs();
    const size_t before = rig.sink.sent.size();
    rig.controller.startHoming();
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.state().initialised; }));
    ASSERT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_EQ(rig.console.boxes[0].title, "Initialisation complete");

    std::vector<std::pair<int64_t, int>> leads;  // when each stage's lead byte went out
    for (size_t i = before; i < rig.sink.sent.size(); ++i)
        leads.push_back({rig.sink.sent[i].atMs - t0, rig.sink.sent[i].bytes[0]});
    // Lift at once; stage 1 after 800 ms. Each frame takes 8.33 ms to reach
    // the board and each report 1.04 ms to come back: the selector's 41 steps
    // to its switch (102.5 ms) answer at 800 + 8.33 + 102.5 + 1.04; the
    // carriage's 199 (248.75 ms) start when the second of two frames lands;
    // the picker's 12 (40 ms) likewise.
    EXPECT_EQ(leads, (std::vector<std::pair<int64_t, int>>{
                         {0, 1}, {800, 29}, {912, 27}, {912, 27}, {1179, 7}, {1179, 7}, {1237, 31},
                         {1237, 31}, {1237, 31}}));
    // The carriage's 318 steps back to fret 1 (397.5 ms) start when the second
    // of the three frames lands; with lead byte 31 each step is reported, and
    // the final 127 comes in behind the last step's report.
    EXPECT_EQ(rig.timers.nowMs() - t0, 1237 + 17 + 398 + 2);
    EXPECT_EQ(rig.board().position(2, rig.board().nowUs()), 0);
    EXPECT_EQ(rig.board().position(1, rig.board().nowUs()), 0);
}

TEST_F(EndToEnd, AFretboardClickMovesPressesAndPlucks) {
    rig.controller.selectMode(Mode::Manual);
    rig.home();
    const int64_t t0 = rig.timers.nowMs();
    rig.controller.fretboardClick(3, 1);  // fret 3, string 5
    ASSERT_TRUE(rig.runFor(5000, [&] { return rig.state().pickSide == "right"; }));

    std::vector<Sent> frames;
    for (const Sent& s : rig.framesFrom(t0)) frames.push_back({s.atMs - t0, s.bytes});
    // Lift (the presser is already up: answered at once), 500 ms, the moves,
    // the press once the selector's 72 steps (180 ms, starting when its frame
    // lands 16.7 ms later) are reported: carriage and selector report every
    // step, 1,200 a second, more than the line's 960, so the 255 comes in
    // behind a queue of step reports. The pluck follows the press's 219 steps
    // (365 ms), its last step report and 220, and 1 ms.
    EXPECT_EQ(frames, (std::vector<Sent>{
                          {0, {31, 6, 17, 1, 200, 1, 1, 0}},
                          {500, {31, 6, 5, 1, 91, 4, 1, 0}},
                          {500, {31, 6, 3, 1, 73, 1, 1, 0}},
                          {699, {31, 6, 17, 1, 220, 17, 1, 0}},
                          {1076, {63, 6, 9, 1, 30, 9, 1, 0}},
                      }));
    EXPECT_EQ(rig.state().manualCurrentFret, 3);
    EXPECT_EQ(rig.state().manualCurrentString, 5);
    EXPECT_NEAR(rig.board().position(2, rig.board().nowUs()), 90, 0.5);
    EXPECT_NEAR(rig.board().position(1, rig.board().nowUs()), 72, 0.5);
}

TEST_F(EndToEnd, AnExampleSongPlaysToTheEnd) {
    rig.home();
    rig.console.chosenFile = songsDir() + "/twinkle-twinkle.song";
    rig.controller.loadSong();
    ASSERT_TRUE(rig.console.boxes.size() == 1) << rig.console.boxes.back().text;  // the homing box only
    ASSERT_EQ(rig.state().noteCount, 14);
    const int64_t t0 = rig.timers.nowMs();
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(120000, [&] { return rig.console.status == kSongPlayedText; }));
    EXPECT_TRUE(rig.console.modeOptionsEnabled);
    EXPECT_FALSE(rig.state().initialised);

    int picks = 0;
    for (const Sent& s : rig.framesFrom(t0))
        if (s.bytes[0] == 63) ++picks;
    EXPECT_EQ(picks, 14) << "one pluck per note";
    EXPECT_EQ(rig.console.statusHistory.front(), "Playing note 1 of 14");
    EXPECT_EQ(rig.console.lyric, "are");
}

// Each homing run seeks its switch from whichever side the motor stands, so
// homing ends at fret 1 and string 1 wherever the mechanism was left.
struct HomingCase {
    const char* name;
    std::function<void(Rig&)> leaveTheMechanism;
    double carriageBefore, selectorBefore;  // steps
};

void PrintTo(const HomingCase& c, std::ostream* os) { *os << c.name; }

class HomingFromAnywhere : public ::testing::TestWithParam<HomingCase> {};

TEST_P(HomingFromAnywhere, EndsAtFretOneStringOne) {
    const HomingCase& c = GetParam();
    Rig rig{kSimulatedBoard};
    rig.controller.startUp();
    rig.controller.applyEnableMotors(true);
    c.leaveTheMechanism(rig);
    rig.runFor(10000);
    ASSERT_NEAR(rig.board().position(2, rig.board().nowUs()), c.carriageBefore, 0.5);
    ASSERT_NEAR(rig.board().position(1, rig.board().nowUs()), c.selectorBefore, 0.5);

    rig.console.boxes.clear();
    rig.controller.selectMode(Mode::Automatic);
    rig.home();
    ASSERT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_EQ(rig.console.boxes[0].title, "Initialisation complete");
    EXPECT_EQ(rig.board().position(2, rig.board().nowUs()), 0) << "carriage at fret 1";
    EXPECT_EQ(rig.board().position(1, rig.board().nowUs()), 0) << "selector at string 1";
}

void playManually(Rig& rig, int column, int element) {
    rig.controller.selectMode(Mode::Manual);
    rig.home();
    rig.controller.fretboardClick(column, element);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, HomingFromAnywhere,
    ::testing::Values(
        HomingCase{"fret_12", [](Rig& r) { playManually(r, 12, 5); }, 2300, 0},
        HomingCase{"string_6", [](Rig& r) { playManually(r, 1, 0); }, 0, 89},
        // The motor panel drives both past their switches: the selector 600
        // steps towards string 1 from 40, the carriage 500 towards fret 1 from 120.
        HomingCase{"beyond_the_travel",
                   [](Rig& r) {
                       r.controller.selectMode(Mode::MotorTesting);
                       r.controller.directionClick(1, true);
                       r.controller.motorOn(1, "600");
                       r.runFor(3000);
                       r.controller.directionClick(1, false);
                       r.controller.motorOn(2, "500");
                   },
                   -380, -560}),
    [](const auto& info) { return std::string(info.param.name); });

// The selected option is the one left enabled while a song plays; clicking
// it again used to clear the homing and stall the song for good.
TEST_F(EndToEnd, ClickingTheSelectedModeWhilePlayingChangesNothing) {
    rig.home();
    rig.console.chosenFile = songsDir() + "/twinkle-twinkle.song";
    rig.controller.loadSong();
    const int64_t t0 = rig.timers.nowMs();
    rig.controller.playSong();
    rig.runFor(3000);
    rig.controller.selectMode(Mode::Automatic);
    ASSERT_TRUE(rig.runFor(120000, [&] { return rig.console.status == kSongPlayedText; }))
        << rig.console.status;
    int picks = 0;
    for (const Sent& s : rig.framesFrom(t0))
        if (s.bytes[0] == 63) ++picks;
    EXPECT_EQ(picks, 14);
    EXPECT_EQ(rig.console.mode, Mode::Automatic);
}

TEST(ExampleSongs, AllLoadWithoutARefusal) {
    for (const char* name : {"twinkle-twinkle.song", "ode-to-joy.song", "frere-jacques.song"}) {
        Rig rig{kSimulatedBoard};
        rig.controller.startUp();
        rig.controller.applyEnableMotors(true);
        rig.home();
        rig.console.boxes.clear();
        rig.console.chosenFile = songsDir() + "/" + name;
        rig.controller.loadSong();
        EXPECT_TRUE(rig.console.boxes.empty()) << name << ": " << rig.console.boxes.front().text;
        EXPECT_GT(rig.state().noteCount, 10) << name;
    }
}

}  // namespace
}  // namespace fretlox::testing

namespace fretlox::testing {
namespace {

// Clicks faster than a note takes: each one made while the last is under way
// is held, only the latest held one is played once the pluck is out, so the
// robot ends where the console believes it is: on the last click.
struct ClickCase {
    const char* name;
    int gapMs;
    int clicks;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class ClickPattern : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickPattern, LeavesTheRobotOnTheLastClick) {
    const ClickCase& c = GetParam();
    Rig rig{kSimulatedBoard};
    rig.homedIn(Mode::Manual);
    // Far corners and places between, so every click moves both axes.
    const int columns[] = {1, 11, 4, 9, 2, 12, 6};
    const int elements[] = {5, 0, 3, 1, 4, 2, 0};
    int column = 0, element = 0;
    for (int i = 0; i < c.clicks; ++i) {
        column = columns[i % 7];
        element = elements[i % 7];
        rig.controller.fretboardClick(column, element);
        rig.runFor(c.gapMs);
    }
    rig.runFor(20000);
    const ControllerSnapshot s = rig.state();
    EXPECT_EQ(s.manualCurrentFret, column);
    EXPECT_EQ(s.manualCurrentString, kStringRows - element);
    EXPECT_EQ(rig.board().position(2, rig.board().nowUs()), FretPosition(column)) << "carriage";
    EXPECT_EQ(rig.board().position(1, rig.board().nowUs()), StringPosition(kStringRows - element)) << "selector";
    EXPECT_EQ(rig.console.manualPosition, (std::pair{column, kStringRows - element}));
}

INSTANTIATE_TEST_SUITE_P(Patterns, ClickPattern,
                         ::testing::Values(ClickCase{"every_100_ms", 100, 12}, ClickCase{"every_500_ms", 500, 9},
                                           ClickCase{"every_700_ms", 700, 9}, ClickCase{"a_burst_of_ten", 10, 10},
                                           ClickCase{"one_at_a_time", 3000, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing

namespace fretlox::testing {
namespace {

// What the console believes from its own frames matches the board once the
// mechanism is at rest: after homing, clicks, a song, and from anywhere.
TEST(Belief, MatchesTheBoardAtRest) {
    Rig rig{kSimulatedBoard};
    rig.controller.startUp();
    rig.controller.applyEnableMotors(true);
    auto expectSame = [&](const char* when) {
        for (int motor = kSelectorMotor; motor <= kPresserMotor; ++motor) {
            const auto believed = rig.controller.belief().position(motor);
            ASSERT_TRUE(believed.has_value()) << when << ", motor " << motor;
            EXPECT_EQ(*believed, rig.board().position(motor, rig.board().nowUs())) << when << ", motor " << motor;
        }
    };
    EXPECT_FALSE(rig.controller.belief().position(kCarriageMotor).has_value()) << "unknown before homing";
    rig.home();
    rig.runFor(2000);
    expectSame("after homing");
    rig.controller.selectMode(Mode::Manual);
    rig.home();
    for (auto [column, element] : {std::pair{7, 2}, {12, 0}, {3, 5}, {3, 4}}) {
        rig.controller.fretboardClick(column, element);
        rig.runFor(5000);
        expectSame("after a click");
    }
    rig.controller.selectMode(Mode::Automatic);
    rig.home();
    rig.console.chosenFile = songsDir() + "/frere-jacques.song";
    rig.controller.loadSong();
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(120000, [&] { return rig.console.status == kSongPlayedText; }));
    rig.runFor(2000);
    expectSame("after a song");
}

}  // namespace
}  // namespace fretlox::testing
