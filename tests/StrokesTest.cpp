#include <filesystem>
#include <fstream>

#include "Rig.h"
#include "core/motion/Picker.h"
#include "core/motion/Strokes.h"

namespace fretlox::testing {
namespace {

struct StrokeCase {
    const char* name;
    void (*stroke)(Bench&);
    Bytes frame;
    int leadAfter, selectAfter, highAfter, lowAfter, directionAfter;
    const char* sideAfter;
};

void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }

class StrokeTest : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StrokeTest, SendsItsFrameAndRestoresItsRestingFields) {
    const StrokeCase& c = GetParam();
    Bench b;
    c.stroke(b);
    EXPECT_EQ(b.sink.bytes(), std::vector<Bytes>{c.frame});
    const FrameFields& f = b.wire.fields;
    EXPECT_EQ(f.leadByte, c.leadAfter);
    EXPECT_EQ(f.motorSelect, c.selectAfter);
    EXPECT_EQ(f.stepsHigh, c.highAfter);
    EXPECT_EQ(f.stepsLow, c.lowAfter);
    EXPECT_EQ(f.directionByte, c.directionAfter);
    EXPECT_EQ(b.picker.side() == PickSide::Right ? "right" : "left", std::string(c.sideAfter));
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, StrokeTest,
    ::testing::Values(
        StrokeCase{"press", [](Bench& b) { PressStroke(b.wire); }, {1, 5, 17, 1, 220, 17, 1, 0}, 1, 1, 1, 1, 17,
                   "left"},
        StrokeCase{"lift", [](Bench& b) { LiftStroke(b.wire); }, {1, 5, 17, 1, 200, 1, 1, 0}, 1, 1, 1, 1, 1, "left"},
        StrokeCase{"pick_right", [](Bench& b) { b.picker.PickRight(); }, {63, 5, 9, 1, 30, 9, 1, 0}, 31, 1, 1, 1, 9,
                   "right"},
        StrokeCase{"pick_left", [](Bench& b) { b.picker.PickLeft(); }, {63, 5, 9, 100, 100, 1, 1, 0}, 31, 1, 1, 1, 1,
                   "left"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DoPick, AlternatesStartingWithTheRightSide) {
    Bench b;
    for (int i = 0; i < 4; ++i) b.picker.DoPick();
    EXPECT_EQ(b.sink.bytes(),
              (std::vector<Bytes>{pickRightFrame(), pickLeftFrame(), pickRightFrame(), pickLeftFrame()}));
}

// Homed in the given mode. In automatic mode a song of two notes on fret 1,
// string 1 plays: nothing moves, so each note waits only its 400 ms length,
// the first from the 220 of the press it opens with.
// In manual mode the first click on fret 1, string 1 presses, and picks 1 ms
// after the press's 220.
struct PickScene {
    explicit PickScene(Mode mode) {
        rig.startUp();
        rig.enter(mode);
        rig.home();
        if (mode == Mode::Manual) {
            rig.controller.fretboardClick(1, 5);
            rig.report({220});
            return;
        }
        std::ofstream(songPath, std::ios::binary) << "Spot\r\n\r\n\r\n1\t1\t400\t\r\n1\t1\t400\t\r\n";
        rig.console.chosenFile = songPath;
        rig.controller.loadSong();
        rig.controller.playSong();
        rig.timers.advance(1);
        rig.report({220});
    }
    ~PickScene() { std::filesystem::remove(songPath); }
    // Steps the clock until the frame goes out; its time, or -1 within limitMs.
    int64_t until(const Bytes& frame, int64_t limitMs) {
        for (int64_t t = 0; t < limitMs; ++t) {
            rig.sink.sent.clear();
            rig.timers.advance(1);
            for (const Sent& sent : rig.sink.sent)
                if (sent.bytes == frame) return sent.atMs;
        }
        return -1;
    }
    Rig rig;
    std::string songPath = scratchPath("on-the-spot.song");
};

TEST(PickRight, ArmsTheNextNoteOnlyInAutomaticMode) {
    for (Mode mode : {Mode::Automatic, Mode::Manual}) {
        const bool automatic = mode == Mode::Automatic;
        SCOPED_TRACE(automatic ? "automatic" : "manual");
        PickScene scene(mode);
        const int64_t at = scene.until(pickRightFrame(), 2000);
        ASSERT_GE(at, 0) << "no right pick";
        EXPECT_EQ(scene.rig.timers.dueMs(TimerId::PickHomeArm), at + 300);
        EXPECT_EQ(scene.rig.timers.dueMs(TimerId::NextNote), automatic ? std::optional<int64_t>(at + 400) : std::nullopt);
    }
}

TEST(PickerHome, ArmedByPickLeftAnswersOnceWithOneStep) {
    Rig rig;
    rig.homedIn(Mode::Manual);
    rig.controller.fretboardClick(1, 5);  // fret 1, string 1: the first press, then the pick
    rig.report({220});
    rig.timers.advance(1);  // PickRight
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

// A swing to the right reports nothing, so a 112 after it is nobody's answer,
// whenever it comes: only a left pick's 112 brings the picker's one step.
TEST(PickerHome, A112AfterPickRightIsNotOwed) {
    Rig rig;
    rig.homedIn(Mode::Manual);
    rig.controller.fretboardClick(1, 5);
    rig.report({220});
    rig.timers.advance(1);  // PickRight
    rig.sink.sent.clear();
    rig.timers.advance(299);
    EXPECT_EQ(rig.controller.onReport(112), ReportRoute::DroppedNotOwed);
    rig.timers.advance(1);
    EXPECT_EQ(rig.controller.onReport(112), ReportRoute::DroppedNotOwed);
    EXPECT_TRUE(rig.sink.sent.empty());
}

TEST(PickerHome, InAutomaticModeStartsTheNextNote400MsLater) {
    PickScene scene(Mode::Automatic);
    Rig& rig = scene.rig;
    ASSERT_GE(scene.until(pickLeftFrame(), 3000), 0) << "no left pick";
    ASSERT_FALSE(rig.timers.isRunning(TimerId::NextNote));
    rig.timers.advance(50);
    rig.sink.sent.clear();
    rig.report({112});
    EXPECT_EQ(rig.sink.bytes(), (std::vector<Bytes>{{31, 5, 9, 1, 2, 1, 1, 0}}));
    EXPECT_EQ(rig.timers.dueMs(TimerId::NextNote), rig.now() + 400);
    EXPECT_FALSE(rig.state().pickHomeArmed);
}

}  // namespace
}  // namespace fretlox::testing
