/*
 * Clicks the fretboard in manual mode and checks which frames the controller sends and when. A
 * click goes in through the controller, the board's answers are fed by hand with rig.report, and
 * time moves only through rig.timers.advance. The frames gather in rig.sink.sent stamped with that
 * clock, so a test clears them once its preparation is done and counts from t0.
 */
#include "Rig.h"

namespace fretlox::testing {
namespace {

// Manual mode, homed: the mechanism is taken to stand at fret 1, string 1.
class ManualPress : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: homing comes after entering the mode, because entering manual mode
        // again leaves the system uninitialised, as the last test shows.
        rig.startUp();
        rig.enter(Mode::Manual);
        rig.home();
    }
    Rig rig;
};

TEST_F(ManualPress, FirstClickOnFretOnePressesAtOnceAndMovesOnlyTheSelector) {
    const int64_t t0 = rig.now();
    // The second argument is a row, and the string is 6 minus the row: row 3 is string 3, row 1 is
    // string 5.
    rig.controller.fretboardClick(1, 3);  // string 3
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{{t0, pressFrame()}, {t0, {31, 5, 3, 1, 36, 1, 1, 0}}}));
    rig.report({255});
    // The clock has not moved since t0, so the pluck falls due 1 ms after the report.
    EXPECT_EQ(rig.timers.dueMs(TimerId::ManualPick), t0 + 1);
}

TEST_F(ManualPress, ASecondHomingDoesNotBringTheFirstPressBack) {
    rig.controller.fretboardClick(1, 5);
    rig.home();
    rig.controller.fretboardClick(1, 5);
    EXPECT_TRUE(rig.sink.sent.empty());
}

TEST_F(ManualPress, TheSameButtonTwicePlucksAgainAfter100Ms) {
    rig.controller.fretboardClick(6, 2);
    rig.report({200});
    rig.timers.advance(500);
    rig.report({127, 255, 220});
    rig.timers.advance(1);
    rig.sink.sent.clear();

    const int64_t t0 = rig.now();
    rig.controller.fretboardClick(6, 2);
    EXPECT_TRUE(rig.sink.sent.empty());
    // 99 ms and then 1 ms pin the delay from both sides.
    rig.timers.advance(99);
    EXPECT_TRUE(rig.sink.sent.empty());
    rig.timers.advance(1);
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{{t0 + 100, pickLeftFrame()}}));
}

TEST_F(ManualPress, ADifferentFretLiftsWaitsMovesPressesAndPlucks) {
    rig.controller.fretboardClick(1, 5);  // the first press, at fret 1
    rig.timers.advance(100);
    rig.sink.sent.clear();

    const int64_t t0 = rig.now();
    rig.controller.fretboardClick(3, 1);  // fret 3, string 5
    // Lift at 0; the report at 20 does not shorten the wait, so both moves leave at 20 + 480 =
    // 500. Their reports come at 550 and 580, and the press waits for the later one. Its own
    // report at 620 puts the pluck at 621.
    rig.timers.advance(20);
    rig.report({200});
    rig.timers.advance(480);
    rig.timers.advance(50);
    rig.report({127});
    rig.timers.advance(30);
    rig.report({255});
    rig.timers.advance(40);
    rig.report({220});
    rig.timers.advance(1);
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{
                                 {t0, liftFrame()},
                                 {t0 + 500, {31, 5, 5, 1, 91, 4, 1, 0}},
                                 {t0 + 500, {31, 5, 3, 1, 73, 1, 1, 0}},
                                 {t0 + 580, pressFrame()},
                                 {t0 + 621, pickLeftFrame()},
                             }));
    EXPECT_EQ(rig.console.manualPosition, (std::pair{3, 5}));
}

TEST_F(ManualPress, RefusedWhileNotInitialised) {
    rig.enter(Mode::Manual);
    const ControllerSnapshot before = rig.state();
    rig.controller.fretboardClick(7, 0);
    EXPECT_EQ(rig.console.boxes,
              (std::vector<Box>{{"warning", "You have to initialise the system first", "Initialise first"}}));
    EXPECT_TRUE(rig.sink.sent.empty());
    EXPECT_EQ(rig.state(), before);
    // A refused click must leave no timer behind that sends something later.
    rig.timers.advance(1000);
    EXPECT_TRUE(rig.sink.sent.empty());
}


}  // namespace
}  // namespace fretlox::testing
