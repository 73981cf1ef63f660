#include "Rig.h"
#include "core/motion/Strokes.h"

namespace fretlox::testing {
namespace {

struct StrokeCase {
    const char* name;
    void (*stroke)(Context&);
    Bytes frame;
    int leadAfter, selectAfter, highAfter, lowAfter, directionAfter;
    const char* sideAfter;
};

void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }

class StrokeTest : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StrokeTest, SendsItsFrameAndRestoresItsRestingFields) {
    const StrokeCase& c = GetParam();
    Bench b;
    c.stroke(b.ctx);
    EXPECT_EQ(b.sink.bytes(), std::vector<Bytes>{c.frame});
    EXPECT_EQ(b.s.leadByte, c.leadAfter);
    EXPECT_EQ(b.s.motorSelect, c.selectAfter);
    EXPECT_EQ(b.s.stepsHigh, c.highAfter);
    EXPECT_EQ(b.s.stepsLow, c.lowAfter);
    EXPECT_EQ(b.s.directionByte, c.directionAfter);
    EXPECT_EQ(b.s.pickSide, c.sideAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, StrokeTest,
    ::testing::Values(
        StrokeCase{"press", PressStroke, {1, 5, 17, 1, 220, 17, 1, 0}, 1, 1, 1, 1, 17, "left"},
        StrokeCase{"lift", LiftStroke, {1, 5, 17, 1, 200, 1, 1, 0}, 1, 1, 1, 1, 1, "left"},
        StrokeCase{"pick_right", PickRight, {63, 5, 9, 1, 30, 9, 1, 0}, 31, 1, 1, 1, 9, "right"},
        StrokeCase{"pick_left", PickLeft, {63, 5, 9, 100, 100, 1, 1, 0}, 31, 1, 1, 1, 1, "left"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DoPick, AlternatesStartingWithTheRightSide) {
    Bench b;
    for (int i = 0; i < 4; ++i) DoPick(b.ctx);
    EXPECT_EQ(b.sink.bytes(),
              (std::vector<Bytes>{pickRightFrame(), pickLeftFrame(), pickRightFrame(), pickLeftFrame()}));
}

TEST(PickRight, ArmsTheNextNoteOnlyInAutomaticMode) {
    for (bool automatic : {true, false}) {
        Bench b;
        b.s.automaticMode = automatic;
        b.s.manualMode = !automatic;
        PickRight(b.ctx);
        EXPECT_EQ(b.timers.dueMs(TimerId::PickHomeArm), 300);
        EXPECT_EQ(b.timers.dueMs(TimerId::NextNote), automatic ? std::optional<int64_t>(400) : std::nullopt)
            << (automatic ? "automatic" : "manual");
    }
}

TEST(PickerHome, ArmedByPickLeftAnswersOnceWithOneStep) {
    Rig rig;
    rig.startUp();
    rig.enter(Mode::Manual);
    rig.home();
    rig.controller.fretboardClick(1, 5);  // fret 1, string 1: nothing moves, pick in 100 ms
    rig.timers.advance(100);               // PickRight
    rig.controller.fretboardClick(1, 5);
    rig.timers.advance(100);  // PickLeft
    rig.sink.sent.clear();
    rig.report({112, 112});
    EXPECT_EQ(rig.sink.bytes(), (std::vector<Bytes>{{31, 5, 9, 1, 2, 1, 1, 0}}));
    EXPECT_FALSE(rig.timers.isRunning(TimerId::NextNote)) << "manual mode arms no next note";

    // The one-step frame leaves select 9 and steps 1, 2 for whoever sends next.
    rig.sink.sent.clear();
    rig.controller.sendResetPulse();
    EXPECT_EQ(rig.sink.bytes(), (std::vector<Bytes>{{31, 1, 9, 1, 2, 1, 1, 0}, {31, 5, 9, 1, 2, 1, 1, 0}}));
}

TEST(PickerHome, CountsOnlyFrom300MsAfterPickRight) {
    Rig rig;
    rig.startUp();
    rig.enter(Mode::Manual);
    rig.home();
    rig.controller.fretboardClick(1, 5);
    rig.timers.advance(100);  // PickRight
    rig.sink.sent.clear();
    rig.timers.advance(299);
    rig.report({112});
    EXPECT_TRUE(rig.sink.sent.empty());
    rig.timers.advance(1);
    rig.report({112});
    // PickRight's direction byte 9 is still current.
    EXPECT_EQ(rig.sink.bytes(), (std::vector<Bytes>{{31, 5, 9, 1, 2, 9, 1, 0}}));
}

TEST(PickerHome, InAutomaticModeStartsTheNextNote400MsLater) {
    Bench b;
    b.s.automaticMode = true;
    PickLeft(b.ctx);
    b.timers.advance(50);
    OnPickerHome(b.ctx);
    EXPECT_EQ(b.timers.dueMs(TimerId::NextNote), 450);
    EXPECT_FALSE(b.s.pickHomeArmed);
}

}  // namespace
}  // namespace fretlox::testing
