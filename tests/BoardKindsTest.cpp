// The console against both kinds of board it must work with: ours, which
// ends every move with its report, and one that answers only the moves of
// more than one step. Homing, a song, the motor panel and Initialize again
// must come out the same on the wire, in virtual time.
#include <functional>

#include "Rig.h"
#include "core/Messages.h"
#include "core/motion/Positions.h"

namespace fretlox::testing {
namespace {

using Answers = SimulatedBoard::Answers;

std::string kindName(Answers a) { return a == Answers::EveryMove ? "every_move" : "moves_of_more_than_one_step"; }

class BothBoards : public ::testing::TestWithParam<Answers> {
protected:
    BothBoards() : rig(answering(GetParam())) {
        rig.controller.startUp();
        rig.controller.applyEnableMotors(true);
    }
    // When each frame after the first `before` went out, from t0, and its lead byte.
    std::vector<std::pair<int64_t, int>> leadsAfter(size_t before, int64_t t0) const {
        std::vector<std::pair<int64_t, int>> leads;
        for (size_t i = before; i < rig.sink.sent.size(); ++i)
            leads.push_back({rig.sink.sent[i].atMs - t0, rig.sink.sent[i].bytes[0]});
        return leads;
    }
    void expectAtFret1String1() {
        const int64_t now = rig.board().nowUs();
        EXPECT_FALSE(rig.board().isMoving(now));
        EXPECT_EQ(rig.board().position(kCarriageMotor, now), FretPosition(1));
        EXPECT_EQ(rig.board().position(kSelectorMotor, now), StringPosition(1));
        for (int motor : {kSelectorMotor, kCarriageMotor}) {
            ASSERT_TRUE(rig.controller.belief().position(motor).has_value()) << "motor " << motor;
            EXPECT_EQ(*rig.controller.belief().position(motor), rig.board().position(motor, now)) << "motor " << motor;
        }
    }
    Rig rig;  // on the simulated board of the kind under test (the constructor)
};

// The conversation's own time: stage 1 800 ms after the lift, the box on
// the carriage's last report, from either board.
TEST_P(BothBoards, HomeFromRestInTheConversationsTime) {
    const int64_t t0 = rig.timers.nowMs();
    const size_t before = rig.sink.sent.size();
    rig.controller.startHoming();
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.state().initialised; })) << rig.console.status;
    EXPECT_EQ(leadsAfter(before, t0), (std::vector<std::pair<int64_t, int>>{{0, 1}, {800, 29}, {912, 27}, {912, 27},
                                                                    {1179, 7}, {1179, 7}, {1237, 31}, {1237, 31},
                                                                    {1237, 31}}));
    EXPECT_EQ(rig.timers.nowMs() - t0, 1237 + 17 + 398 + 2);
    EXPECT_EQ(rig.console.boxes.size(), 1u);
    expectAtFret1String1();
}

TEST_P(BothBoards, HomeFromFret12) {
    rig.controller.selectMode(Mode::Manual);
    rig.home();
    rig.controller.fretboardClick(12, 0);  // fret 12, string 6
    ASSERT_TRUE(rig.runFor(10000, [&] { return rig.state().pickSide == "right"; }));
    rig.runFor(1000);
    rig.console.boxes.clear();
    rig.home();
    ASSERT_TRUE(rig.state().initialised) << rig.console.status;
    EXPECT_EQ(rig.console.boxes.size(), 1u);
    expectAtFret1String1();
}

// The panel's 2,000 steps are still under way: nothing goes out until their
// report, and the lift follows it at once.
TEST_P(BothBoards, InitializeAfterAMotorPanelMoveWaitsForItsEnd) {
    rig.controller.selectMode(Mode::MotorTesting);
    rig.home();
    rig.controller.directionClick(kCarriageMotor, true);
    rig.controller.motorOn(kCarriageMotor, "2000");
    rig.runFor(100);
    rig.controller.startHoming();
    int64_t reportedAt = -1;
    rig.robot.onReport = [&](int64_t atMs, uint8_t code) {
        if (code == 127 && reportedAt < 0) reportedAt = atMs;
    };
    const int64_t pressedAt = rig.timers.nowMs();
    ASSERT_TRUE(rig.runFor(20000, [&] { return !rig.framesFrom(pressedAt).empty(); }));
    ASSERT_GT(reportedAt, pressedAt + 2000) << "2,000 steps at 800 a second";
    EXPECT_EQ(rig.framesFrom(pressedAt).front().atMs, reportedAt);
    EXPECT_EQ(rig.framesFrom(pressedAt).front().bytes, (Bytes{31, 6, 17, 1, 200, 1, 1, 0}));
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.state().initialised; }));
}

// After a song nothing is owed: Initialize lifts at once.
TEST_P(BothBoards, PlaysASongThenHomesAtOnce) {
    const std::string path = FRETLOX_SOURCE_DIR "/songs/ode-to-joy.song";
    rig.controller.selectMode(Mode::Automatic);
    rig.home();
    rig.console.chosenFile = path;
    rig.controller.loadSong();
    ASSERT_GT(rig.state().noteCount, 0);
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(600000, [&] { return rig.console.status == kSongPlayedText; })) << rig.console.status;
    const int64_t endedAt = rig.timers.nowMs();
    rig.runFor(100);
    rig.controller.startHoming();
    ASSERT_FALSE(rig.framesFrom(endedAt + 100).empty());
    EXPECT_EQ(rig.framesFrom(endedAt + 100).front().atMs, endedAt + 100);
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.state().initialised; }));
    expectAtFret1String1();
}

INSTANTIATE_TEST_SUITE_P(Kinds, BothBoards, ::testing::Values(Answers::EveryMove, Answers::Promised),
                         [](const auto& info) { return kindName(info.param); });

}  // namespace
}  // namespace fretlox::testing
