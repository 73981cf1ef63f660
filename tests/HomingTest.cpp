#include "Rig.h"

namespace fretlox::testing {
namespace {

const Sent stage0{0, {1, 5, 17, 1, 200, 1, 1, 0}};
const Sent stage1{800, {29, 5, 3, 100, 100, 3, 1, 0}};

// GoogleTest builds a new fixture per test, so clock, sink and state start fresh, and the times in
// stage0 and stage1 count from there.
class Homing : public ::testing::Test {
protected:
    void SetUp() override { rig.startUp(); }
    Rig rig;
};

TEST_F(Homing, TheWholeConversationOnTheWire) {
    rig.controller.startHoming();
    rig.timers.advance(799);
    EXPECT_EQ(rig.sink.sent, std::vector<Sent>{stage0});
    rig.timers.advance(1);
    rig.timers.advance(100);
    rig.report({100});
    rig.timers.advance(100);
    rig.report({120});
    rig.timers.advance(100);
    rig.report({140});
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{
                                 stage0,
                                 stage1,
                                 {900, {27, 5, 3, 1, 2, 5, 1, 0}},
                                 {900, {27, 5, 5, 100, 100, 5, 1, 0}},
                                 {1000, {7, 5, 5, 1, 2, 1, 1, 0}},
                                 {1000, {7, 5, 9, 100, 100, 1, 1, 0}},
                                 {1100, {31, 5, 9, 1, 2, 1, 1, 0}},
                                 {1100, {31, 5, 5, 2, 64, 1, 1, 0}},
                                 {1100, {31, 5, 2, 1, 142, 1, 1, 0}},
                             }));
    EXPECT_FALSE(rig.state().initialised);

    // Stage 3a's one step must be over long since: the first 127 is the end.
    bool initialisedWhileBoxOpen = true;
    rig.console.whileInformOpen = [&] { initialisedWhileBoxOpen = rig.state().initialised; };
    rig.report({127});
    EXPECT_EQ(rig.console.boxes,
              (std::vector<Box>{{"information", "Initialisation is complete, enjoy playing!!",
                                 "Initialisation complete"}}));
    EXPECT_FALSE(initialisedWhileBoxOpen);
    EXPECT_TRUE(rig.state().initialised);
    EXPECT_FALSE(rig.state().homingAwaitingFinal);
    EXPECT_EQ(rig.sink.sent.size(), 9u);
}

// Which 127 ends the homing, against a board that answers every move and one
// that answers only moves of more than one step: stage 3a's one step brings
// a 127 from the first, at once, and nothing from the second.
struct EndCase {
    const char* name;
    std::vector<std::pair<int, int>> reports;  // ms after stage 3 went out, code
    int boxesAfterEach;                        // how many reports it takes
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class HomingEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(HomingEnd, ComesWithTheLastMovesReportFromEitherBoard) {
    const EndCase& c = GetParam();
    Rig rig;
    rig.startUp();
    rig.controller.startHoming();
    rig.timers.advance(800);
    rig.report({100, 255, 120});  // stage 3 goes out at 800
    int taken = 0;
    for (const auto& [atMs, code] : c.reports) {
        rig.timers.advance(800 + atMs - rig.now());
        rig.report({code});
        ++taken;
        if (!rig.console.boxes.empty()) break;
    }
    EXPECT_EQ(taken, c.boxesAfterEach);
    EXPECT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_TRUE(rig.state().initialised);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, HomingEnd,
    ::testing::Values(EndCase{"every_move_answered", {{1, 127}, {20, 140}, {420, 127}}, 3},
                      EndCase{"one_steps_unanswered", {{20, 140}, {420, 127}}, 2},
                      // The picker was home already: the 140 came at once.
                      EndCase{"every_move_answered_picker_home", {{1, 127}, {2, 140}, {400, 127}}, 3},
                      EndCase{"one_steps_unanswered_picker_home", {{2, 140}, {400, 127}}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the 140 the last stage never starts, so this 127 cannot complete the homing.
TEST_F(Homing, FinalReportBeforeTheLastStageDoesNothing) {
    rig.controller.startHoming();
    rig.timers.advance(800);
    rig.report({100, 120, 127});
    EXPECT_TRUE(rig.console.boxes.empty());
    EXPECT_FALSE(rig.state().initialised);
}

TEST_F(Homing, StageReportsAfterHomingDoNothing) {
    rig.home();
    rig.report({100, 120, 140});
    EXPECT_TRUE(rig.sink.sent.empty());
}

// Taken as the last stage, a 140 no homing asked for would send the carriage
// 318 steps from wherever it stands.
TEST_F(Homing, LastStageReportOfNoRunMovesNothing) {
    rig.enter(Mode::MotorTesting);
    rig.report({140});
    EXPECT_TRUE(rig.sink.sent.empty());
    EXPECT_FALSE(rig.state().homingAwaitingFinal);
}

TEST_F(Homing, ASecondPressStartsAgainFromTheLift) {
    rig.controller.startHoming();
    rig.timers.advance(800);
    rig.report({100, 120, 140});
    // Leaves just the second run's frames to compare: its lift at 800 + 50 = 850 ms and the next
    // at 850 + 800 = 1650.
    rig.sink.sent.clear();
    rig.timers.advance(50);
    rig.controller.startHoming();
    EXPECT_FALSE(rig.state().homingAwaitingFinal);
    rig.report({127});  // the old conversation's last report no longer counts
    EXPECT_TRUE(rig.console.boxes.empty());
    rig.timers.advance(800);
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{{850, {31, 5, 17, 1, 200, 1, 1, 0}},
                                                {1650, {29, 5, 3, 100, 100, 3, 1, 0}}}));
}

TEST_F(Homing, RepeatedFinalReportWhileTheBoxIsOpenShowsOneBox) {
    rig.controller.startHoming();
    rig.timers.advance(800);
    // This 127 is the picker's single step; the next one completes the homing.
    rig.report({100, 120, 140, 127});
    rig.console.whileInformOpen = [&] {
        rig.console.whileInformOpen = nullptr;
        rig.report({127, 127});
    };
    rig.report({127});
    EXPECT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_TRUE(rig.state().initialised);
}

TEST_F(Homing, TakesTheManualMechanismToFretOneStringOne) {
    rig.enter(Mode::Manual);
    // Still 0, 0 before homing, so the 1, 1 below can only come from it.
    EXPECT_EQ(rig.console.manualPosition, (std::pair{0, 0}));
    rig.home();
    EXPECT_EQ(rig.state().manualCurrentFret, 1);
    EXPECT_EQ(rig.state().manualCurrentString, 1);
    EXPECT_EQ(rig.console.manualPosition, (std::pair{1, 1}));
}

// A switch that never closes: the board ends the run at its motor's travel
// with the drivers off and a code of its own; the console names the switch,
// sends nothing more of the homing and stays uninitialised.
struct DeadSwitchCase {
    const char* name;
    int motor;
    size_t framesAfterTheLift;  // the stages that went out before the fault
    const char* text;
};

void PrintTo(const DeadSwitchCase& c, std::ostream* os) { *os << c.name; }

class DeadSwitch : public ::testing::TestWithParam<DeadSwitchCase> {};

TEST_P(DeadSwitch, IsNamedAndEndsTheHoming) {
    const DeadSwitchCase& c = GetParam();
    Rig rig(kSimulatedBoard);
    rig.board().setSwitchDead(c.motor, true);
    rig.controller.startUp();
    rig.controller.applyEnableMotors(true);
    const size_t before = rig.sink.sent.size();
    rig.controller.startHoming();
    rig.runFor(60000);
    EXPECT_EQ(rig.console.status, c.text);
    EXPECT_FALSE(rig.state().initialised);
    EXPECT_EQ(rig.sink.sent.size() - before, 1 + c.framesAfterTheLift) << "nothing of the homing after the fault";
    EXPECT_EQ(rig.console.status.find("Waiting"), std::string::npos) << "no wait for a report that cannot come";
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DeadSwitch,
    ::testing::Values(DeadSwitchCase{"selector", kSelectorMotor, 1,
                                     "The selector's homing switch was not found: check its wiring"},
                      DeadSwitchCase{"carriage", kCarriageMotor, 3,
                                     "The carriage's homing switch was not found: check its wiring"},
                      DeadSwitchCase{"picker", kPickerMotor, 5,
                                     "The picker's homing switch was not found: check its wiring"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing
