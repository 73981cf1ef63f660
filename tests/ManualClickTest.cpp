#include "Rig.h"
#include "core/motion/Positions.h"

namespace fretlox::testing {
namespace {

// Manual mode, homed: the mechanism is taken to stand at fret 1, string 1.
class ManualClick : public ::testing::Test {
protected:
    void SetUp() override {
        rig.homedIn(Mode::Manual);
    }
    Rig rig;
};

TEST_F(ManualClick, FirstClickOnFretOnePressesAtOnceAndMovesOnlyTheSelector) {
    const int64_t t0 = rig.now();
    rig.controller.fretboardClick(1, 3);  // string 3
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{{t0, pressFrame()}, {t0, {31, 5, 3, 1, 36, 1, 1, 0}}}));
    rig.report({255});
    EXPECT_FALSE(rig.timers.isRunning(TimerId::ManualPick)) << "the press is still on its way";
    rig.timers.advance(300);
    rig.report({220});
    EXPECT_EQ(rig.timers.dueMs(TimerId::ManualPick), t0 + 301);
}

TEST_F(ManualClick, ASecondHomingDoesNotBringTheFirstPressBack) {
    rig.controller.fretboardClick(1, 5);
    rig.home();
    rig.controller.fretboardClick(1, 5);
    EXPECT_TRUE(rig.sink.sent.empty());
}

TEST_F(ManualClick, TheSameButtonTwicePlucksAgainAfter100Ms) {
    rig.controller.fretboardClick(6, 2);
    rig.report({200});
    rig.timers.advance(500);
    rig.report({127, 255, 220});
    rig.timers.advance(1);
    rig.sink.sent.clear();

    const int64_t t0 = rig.now();
    rig.controller.fretboardClick(6, 2);
    EXPECT_TRUE(rig.sink.sent.empty());
    rig.timers.advance(99);
    EXPECT_TRUE(rig.sink.sent.empty());
    rig.timers.advance(1);
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{{t0 + 100, pickLeftFrame()}}));
}

TEST_F(ManualClick, ADifferentFretLiftsWaitsMovesPressesAndPlucks) {
    rig.controller.fretboardClick(1, 5);  // the first press, at fret 1
    rig.report({220});
    rig.timers.advance(1);
    rig.sink.sent.clear();

    const int64_t t0 = rig.now();
    rig.controller.fretboardClick(3, 1);  // fret 3, string 5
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

TEST_F(ManualClick, RefusedWhileNotInitialised) {
    rig.enter(Mode::Manual);
    const ControllerSnapshot before = rig.state();
    rig.controller.fretboardClick(7, 0);
    EXPECT_EQ(rig.console.boxes,
              (std::vector<Box>{{"warning", "You have to initialise the system first", "Initialise first"}}));
    EXPECT_TRUE(rig.sink.sent.empty());
    EXPECT_EQ(rig.state(), before);
    rig.timers.advance(1000);
    EXPECT_TRUE(rig.sink.sent.empty());
}



// The first click after entering manual mode on fret 1 presses at once. Its
// pluck waits for that press (report 220) as for any other, whichever of the
// press and the selector's move ends first: plucked before it, the note
// sounded the open string, and the press's late 220 then plucked a second
// time and let a held click start while the mechanism was still moving.
struct FirstClickCase {
    const char* name;
    int row;
    double selectorRate;
};

void PrintTo(const FirstClickCase& c, std::ostream* os) { *os << c.name; }

class FirstClickOnFretOne : public ::testing::TestWithParam<FirstClickCase> {};

TEST_P(FirstClickOnFretOne, PlucksOnceWithThePresserDownThenPlaysTheHeldClick) {
    SimulatedBoard::Rates rates;
    rates.selector = GetParam().selectorRate;
    Rig rig(rates);
    rig.homedIn(Mode::Manual);
    std::vector<double> presserAtPicks;
    rig.sink.onFrame = [&](const CommandFrame& f) {
        if (f[0] == 63) presserAtPicks.push_back(rig.board().position(4, rig.board().nowUs()));
    };
    rig.controller.fretboardClick(1, GetParam().row);
    rig.controller.fretboardClick(12, 3);  // held until the first pluck is out
    rig.runFor(20000);
    ASSERT_EQ(presserAtPicks.size(), 2u);
    EXPECT_EQ(presserAtPicks[0], SimulatedBoard::kPresserDown);
    EXPECT_EQ(presserAtPicks[1], SimulatedBoard::kPresserDown);
    EXPECT_EQ(rig.board().position(2, rig.board().nowUs()), FretPosition(12));
    EXPECT_EQ(rig.board().position(1, rig.board().nowUs()), StringPosition(3));
    EXPECT_EQ(rig.state().manualCurrentFret, 12);
    EXPECT_EQ(rig.state().manualCurrentString, 3);
}

INSTANTIATE_TEST_SUITE_P(Strings, FirstClickOnFretOne,
                         ::testing::Values(FirstClickCase{"string_1_nothing_moves", 5, 400},
                                           FirstClickCase{"string_5", 1, 400},
                                           FirstClickCase{"string_6_slow_selector", 0, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing
