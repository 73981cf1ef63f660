// Where the console believes the robot stands, against where the simulated
// board has it, once all is still: a move stopped before its end stands
// where its ticks say, or is not known; another robot is not known at all.
#include <functional>

#include "Rig.h"
#include "core/motion/Positions.h"

namespace fretlox::testing {
namespace {

struct StopCase {
    const char* name;
    Mode mode;
    std::function<void(Rig&)> stop;
    bool known;  // the carriage's place is still known afterwards
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StoppedMove : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedMove, IsBelievedWhereItsTicksSayOrNotKnown) {
    const StopCase& c = GetParam();
    Rig rig{kSimulatedBoard};
    rig.homedIn(c.mode);
    ASSERT_TRUE(rig.state().initialised);
    c.stop(rig);
    rig.runFor(10000);
    const double carriage = rig.board().position(kCarriageMotor, rig.board().nowUs());
    ASSERT_GT(carriage, FretPosition(1) + 10) << "the move got under way";
    ASSERT_LT(carriage, FretPosition(12) - 10) << "and was stopped before its end";
    const auto believed = rig.controller.belief().position(kCarriageMotor);
    if (c.known) {
        ASSERT_TRUE(believed.has_value());
        EXPECT_EQ(*believed, carriage);
    } else {
        EXPECT_FALSE(believed.has_value()) << "believed at " << *believed << ", stands at " << carriage;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedMove,
    ::testing::Values(
        StopCase{"motor_panel_off",
                 Mode::MotorTesting,
                 [](Rig& r) {
                     r.controller.directionClick(kCarriageMotor, true);  // towards fret 12
                     r.controller.motorOn(kCarriageMotor, "800");
                     r.runFor(500);
                     r.controller.motorOff(kCarriageMotor);
                 },
                 true},
        StopCase{"motor_panel_off_as_a_tick_is_on_the_line",
                 Mode::MotorTesting,
                 [](Rig& r) {
                     r.controller.directionClick(kCarriageMotor, true);
                     r.controller.motorOn(kCarriageMotor, "800");
                     r.runFor(333);
                     r.controller.motorOff(kCarriageMotor);
                 },
                 true},
        StopCase{"drivers_off_on_the_way_to_fret_12",
                 Mode::Manual,
                 [](Rig& r) {
                     r.controller.fretboardClick(12, 5);  // string 1: only the carriage moves
                     r.runFor(1500);
                     r.controller.applyEnableMotors(false);
                 },
                 true},
        // Both motors ticked at once: the board may have dropped some.
        StopCase{"drivers_off_after_both_motors_ticked",
                 Mode::Manual,
                 [](Rig& r) {
                     r.controller.fretboardClick(12, 0);  // string 6: the selector too
                     r.runFor(1500);
                     r.controller.applyEnableMotors(false);
                 },
                 false},
        StopCase{"reset_on_the_way_to_fret_12",
                 Mode::Manual,
                 [](Rig& r) {
                     r.controller.fretboardClick(12, 5);
                     r.runFor(1500);
                     r.controller.sendResetPulse();
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// A move without ticks (a homing run's) cannot be followed.
TEST(StoppedMove, WithoutTicksIsNotKnown) {
    Rig rig{kSimulatedBoard};
    rig.homedIn(Mode::Manual);
    rig.controller.selectMode(Mode::MotorTesting);
    rig.controller.startHoming();
    rig.runFor(800 + 200);  // the carriage's seek towards its switch
    ASSERT_TRUE(rig.board().motorMoving(kCarriageMotor, rig.board().nowUs()));
    rig.controller.applyEnableMotors(false);
    rig.runFor(5000);
    EXPECT_FALSE(rig.controller.belief().position(kCarriageMotor).has_value());
}

TEST(Belief, IsForgottenWhenTheLineChangesRobot) {
    for (const LinkState::Kind kind : {LinkState::Kind::Open, LinkState::Kind::Lost}) {
        Rig rig{kSimulatedBoard};
        rig.controller.linkChanged({LinkState::Kind::Open, "/dev/ttyUSB0"});
        rig.homedIn(Mode::Manual);
        ASSERT_TRUE(rig.controller.belief().position(kCarriageMotor).has_value());
        rig.controller.linkChanged({kind, kind == LinkState::Kind::Open ? "/dev/ttyUSB1" : "/dev/ttyUSB0"});
        for (int motor : {kSelectorMotor, kCarriageMotor})
            EXPECT_FALSE(rig.controller.belief().position(motor).has_value()) << "motor " << motor;
    }
}

}  // namespace
}  // namespace fretlox::testing
