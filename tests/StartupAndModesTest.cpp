#include "Rig.h"

namespace fretlox::testing {
namespace {

TEST(StartUp, WritesExactlySevenFramesInOrder) {
    Rig rig;
    rig.controller.startUp();
    EXPECT_EQ(rig.sink.bytes(), (std::vector<Bytes>{
                                    {0, 7, 1, 1, 1, 1, 1, 0},
                                    {1, 6, 1, 1, 1, 1, 1, 0},
                                    {1, 5, 1, 1, 1, 1, 1, 0},
                                    {1, 5, 2, 1, 1, 1, 1, 0},
                                    {1, 5, 4, 1, 1, 1, 1, 0},
                                    {1, 5, 8, 1, 1, 1, 1, 0},
                                    {1, 5, 16, 1, 1, 1, 1, 0},
                                }));
    for (const Sent& s : rig.sink.sent) EXPECT_EQ(s.atMs, 0);
}

TEST(StartUp, EndsInAutomaticModeNotInitialisedWithMotorsOff) {
    Rig rig;
    rig.controller.startUp();
    const ControllerSnapshot s = rig.state();
    EXPECT_TRUE(s.automaticMode);
    EXPECT_FALSE(s.manualMode);
    EXPECT_FALSE(s.initialised);
    EXPECT_EQ(s.pickSide, "left");
    EXPECT_EQ(rig.console.mode, Mode::Automatic);
    EXPECT_FALSE(rig.console.enableMotors);
    EXPECT_FALSE(rig.timers.nextDueMs().has_value());
}

TEST(ResetPulse, TwoPressesWriteFourFramesAndRestoreTheControlByte) {
    Rig rig;
    rig.startUp();
    rig.controller.sendResetPulse();
    rig.controller.sendResetPulse();
    EXPECT_EQ(rig.sink.bytes(), (std::vector<Bytes>{
                                    {31, 1, 16, 1, 1, 1, 1, 0},
                                    {31, 5, 16, 1, 1, 1, 1, 0},
                                    {31, 1, 16, 1, 1, 1, 1, 0},
                                    {31, 5, 16, 1, 1, 1, 1, 0},
                                }));
}

class EnableMotorsTest : public ::testing::TestWithParam<Mode> {};

TEST_P(EnableMotorsTest, TogglesTheControlByteByOneInEveryMode) {
    Rig rig;
    rig.startUp();
    rig.enter(GetParam());
    const int lead = GetParam() == Mode::MotorTesting ? 31 : 1;
    rig.controller.applyEnableMotors(true);
    rig.controller.applyEnableMotors(false);
    rig.controller.applyEnableMotors(true);
    EXPECT_EQ(rig.sink.bytes(), (std::vector<Bytes>{
                                    {lead, 6, 16, 1, 1, 1, 1, 0},
                                    {lead, 5, 16, 1, 1, 1, 1, 0},
                                    {lead, 6, 16, 1, 1, 1, 1, 0},
                                }));
}

INSTANTIATE_TEST_SUITE_P(Modes, EnableMotorsTest,
                         ::testing::Values(Mode::Automatic, Mode::Manual, Mode::MotorTesting));

struct ModeCase {
    const char* name;
    Mode mode;
    bool automatic, manual, firstPress;
    int lead;
    int manualFret;  // after the switch, from 5
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class SelectModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SelectModeTest, SetsTheFlagsOfTheMode) {
    const ModeCase& c = GetParam();
    Rig rig;
    rig.startUp();
    rig.enter(Mode::Manual);
    rig.home();
    rig.controller.fretboardClick(5, 0);  // leaves the join flags and positions set
    rig.timers.advance(500);
    rig.report({127, 255});
    ASSERT_EQ(rig.state().manualCurrentFret, 5);

    rig.enter(c.mode);
    const ControllerSnapshot s = rig.state();
    EXPECT_EQ(s.automaticMode, c.automatic);
    EXPECT_EQ(s.manualMode, c.manual);
    EXPECT_EQ(s.firstManualPress, c.firstPress);
    EXPECT_EQ(s.leadByte, c.lead);
    EXPECT_EQ(s.manualCurrentFret, c.manualFret);
    EXPECT_FALSE(s.initialised);
    EXPECT_FALSE(s.stringDone);
    EXPECT_FALSE(s.fretDone);
    EXPECT_FALSE(s.homingAwaitingFinal);
    EXPECT_EQ(rig.console.mode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SelectModeTest,
    ::testing::Values(ModeCase{"automatic", Mode::Automatic, true, false, false, 1, 5},
                      ModeCase{"manual_again", Mode::Manual, false, true, true, 1, 0},
                      ModeCase{"motor_testing", Mode::MotorTesting, false, false, false, 31, 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing
