#include "Rig.h"

namespace fretlox::testing {
namespace {

// A board that never answers (its motors allowed to be slow, so that
// nothing it owes falls due meanwhile): after 3 s without the report the console
// waits for, the status line says which, and counts the seconds.
struct WaitCase {
    const char* name;
    std::function<void(Rig&)> leaveWaiting;
    const char* waitingFor;
    int answer;  // the report that ends the wait
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WaitingForTheRobot : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitingForTheRobot, IsSaidAfterThreeSecondsAndGoesWithTheReport) {
    const WaitCase& c = GetParam();
    Rig rig;
    rig.controller.setRobotSettings(patientRobot());
    rig.startUp();
    c.leaveWaiting(rig);
    const std::string before = rig.console.status;
    rig.timers.advance(2999);
    EXPECT_EQ(rig.console.status, before) << "nothing said within 3 s";
    rig.timers.advance(1);
    EXPECT_EQ(rig.console.status, std::string("Waiting for the robot: ") + c.waitingFor + ", 3 s");
    rig.timers.advance(9000);
    EXPECT_EQ(rig.console.status, std::string("Waiting for the robot: ") + c.waitingFor + ", 12 s");
    rig.report({c.answer});
    EXPECT_EQ(rig.console.status.rfind("Waiting for the robot", 0), std::string::npos) << rig.console.status;
}

void clickFret4String1(Rig& r) {
    r.enter(Mode::Manual);
    r.home();
    r.controller.fretboardClick(4, 5);
    r.report({200});
    r.timers.advance(500);  // the moves go out
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, WaitingForTheRobot,
    ::testing::Values(
        WaitCase{"homing_stage_1",
                 [](Rig& r) {
                     r.controller.startHoming();
                     r.timers.advance(800);
                 },
                 "homing stage 1 (report 100)", 100},
        WaitCase{"homing_stage_4",
                 [](Rig& r) {
                     r.controller.startHoming();
                     r.timers.advance(800);
                     r.report({100, 255, 120, 127, 140});
                 },
                 "homing stage 4 (report 127)", 127},
        WaitCase{"a_move", clickFret4String1, "the carriage (report 127)", 127},
        WaitCase{"the_press",
                 [](Rig& r) {
                     clickFret4String1(r);
                     r.report({127});
                 },
                 "the press (report 220)", 220}),
    [](const auto& info) { return std::string(info.param.name); });

// The motors are off after start-up, so the click says so; the wait's text
// covers that, and the line says it again once the wait is over.
TEST(WaitingForTheRobot, GivesBackTheStatusItCovered) {
    Rig rig;
    rig.controller.setRobotSettings(patientRobot());
    rig.homedIn(Mode::Manual);
    rig.controller.fretboardClick(4, 5);
    ASSERT_EQ(rig.console.status, kMotorsDisabledText);
    rig.report({200});
    rig.timers.advance(500 + 3000);
    ASSERT_EQ(rig.console.status.rfind("Waiting for the robot", 0), 0u);
    rig.report({127});  // now the press is awaited: a new wait starts, the old text goes
    EXPECT_EQ(rig.console.statusHistory.back(), rig.console.status);
    EXPECT_EQ(rig.console.status, kMotorsDisabledText);
}

TEST(WaitingForTheRobot, NothingIsSaidWhileTheConsoleWaitsOnItself) {
    Rig rig;
    rig.homedIn(Mode::Manual);
    rig.controller.fretboardClick(1, 5);  // the first press, answered
    rig.report({220});
    rig.timers.advance(1);
    rig.console.statusHistory.clear();
    rig.controller.fretboardClick(1, 5);  // nothing moves: a pick 100 ms later, then idle
    rig.timers.advance(60000);
    for (const std::string& text : rig.console.statusHistory)
        EXPECT_EQ(text.rfind("Waiting for the robot", 0), std::string::npos) << text;
}

}  // namespace
}  // namespace fretlox::testing
