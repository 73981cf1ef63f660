/*
 * Drives the controller through a rig and compares the exact bytes written with literal lists, so
 * an extra, missing or reordered frame fails. The first tests cover start-up, the reset pulse and
 * the motor enable switch; the parameterised ones cover switching modes and controls used outside
 * their own mode. Each test builds its own rig, and time moves only when the test advances the
 * rig's timers. Tests of start-up call the controller directly to see its frames; the others use
 * the rig's helpers, after which the sink holds only what the test itself causes.
 */
#include <filesystem>
#include <fstream>
#include <functional>

#include "Rig.h"

namespace fretlox::testing {
namespace {

TEST(StartUp, WritesExactlySevenFramesInOrder) {
    Rig rig;
    rig.controller.startUp();
    // The second byte steps 7, 6, 5 and then stays, while the third doubles from 1 to 16. Only the
    // first frame leads with 0. Later tests build on the last frame, whose 5 and 16 carry over.
    EXPECT_EQ(rig.sink.bytes(), (std::vector<Bytes>{
                                    {0, 7, 1, 1, 1, 1, 1, 0},
                                    {1, 6, 1, 1, 1, 1, 1, 0},
                                    {1, 5, 1, 1, 1, 1, 1, 0},
                                    {1, 5, 2, 1, 1, 1, 1, 0},
                                    {1, 5, 4, 1, 1, 1, 1, 0},
                                    {1, 5, 8, 1, 1, 1, 1, 0},
                                    {1, 5, 16, 1, 1, 1, 1, 0},
                                }));
    // The test advances no timer, so the whole sequence has to go out within the start-up call at
    // time 0.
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
    // Nothing may stay armed, or a later advance of the clock would set off leftover start-up
    // work.
    EXPECT_FALSE(rig.timers.nextDueMs().has_value());
}

// Each press drops the second byte from 5 to 1 and puts 5 back. Pressing twice shows that the
// second pulse starts from the restored 5, not from the 1 of the first. The lead byte is 31
// although the mode is still automatic.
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

// Start-up leaves the second byte at 5, so on, off, on must give 6, 5, 6. The final switch-on
// would expose a step that adds up instead of returning to 5. Only the lead byte depends on the
// mode.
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

// One mode switch and the state expected after it. Selecting manual again is no no-op: it sets the
// first-press flag and takes the fret from 5 to 0, while the other two modes keep the 5.
struct ModeCase {
    const char* name;
    Mode mode;
    bool automatic, manual, firstPress;
    int lead;
    int manualFret;  // after the switch, from 5
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class SelectModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SelectModeTest, SetsTheFlagsOfTheMode) {
    const ModeCase& c = GetParam();
    Rig rig;
    rig.homedIn(Mode::Manual);
    rig.controller.fretboardClick(5, 0);  // leaves the join flags and positions set
    rig.timers.advance(500);
    rig.report({127, 255});
    // The fret must really be 5 before the switch; were it still 0, the manual case would pass
    // without any reset.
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


// The song buttons, the fretboard and the motor panel's "ON" are on screen in
// their own mode only. One that reaches the console in another mode, homed
// there, moves nothing, arms nothing, asks nothing and changes no state: a
// fretboard click during a song once drove the selector past string 6.
struct ForeignControl {
    const char* name;
    Mode mode;
    std::function<void(Rig&)> press;
};

void PrintTo(const ForeignControl& c, std::ostream* os) { *os << c.name; }

class ControlOfAnotherMode : public ::testing::TestWithParam<ForeignControl> {};

TEST_P(ControlOfAnotherMode, DoesNothing) {
    const std::string first = scratchPath("first.song");
    const std::string second = scratchPath("second.song");
    // Binary mode keeps the \r\n line ends as written on every platform. The songs differ in title
    // and in number of notes, so loading the second over the first could not go unnoticed.
    std::ofstream(first, std::ios::binary) << "Title: first\r\n\r\n\r\n5\t3\t100\t;\r\n";
    std::ofstream(second, std::ios::binary) << "Title: second\r\n\r\n\r\n7\t2\t100\t;\r\n9\t4\t100\t;\r\n";
    Rig rig;
    rig.startUp();
    rig.home();
    rig.console.chosenFile = first;
    rig.controller.loadSong();
    rig.enter(GetParam().mode);
    // Switching modes clears the initialised flag, so the rig homes again; otherwise a control
    // might do nothing merely for want of homing.
    rig.home();
    rig.console.chosenFile = second;
    // Taken after all the setup, so any difference found later comes from the press or from the
    // time after it.
    const ControllerSnapshot before = rig.state();

    GetParam().press(rig);
    // Gives delayed work two seconds to show itself as frames or state changes. The files are
    // removed only afterwards, since a load that wrongly went ahead would need them.
    rig.timers.advance(2000);
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    EXPECT_TRUE(rig.sink.sent.empty());
    EXPECT_FALSE(rig.timers.nextDueMs().has_value());
    EXPECT_TRUE(rig.console.boxes.empty());
    EXPECT_EQ(rig.state(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ControlOfAnotherMode,
    ::testing::Values(
        ForeignControl{"fretboard_in_automatic", Mode::Automatic,
                       [](Rig& r) { for (int column : {1, 6, 12}) r.controller.fretboardClick(column, 2); }},
        ForeignControl{"fretboard_in_motor_testing", Mode::MotorTesting,
                       [](Rig& r) { r.controller.fretboardClick(6, 2); }},
        ForeignControl{"play_in_manual", Mode::Manual, [](Rig& r) { r.controller.playSong(); }},
        ForeignControl{"play_in_motor_testing", Mode::MotorTesting, [](Rig& r) { r.controller.playSong(); }},
        ForeignControl{"load_in_manual", Mode::Manual, [](Rig& r) { r.controller.loadSong(); }},
        ForeignControl{"stop_in_manual", Mode::Manual, [](Rig& r) { r.controller.stopSong(); }},
        ForeignControl{"motor_on_in_automatic", Mode::Automatic, [](Rig& r) { r.controller.motorOn(2, "300"); }},
        ForeignControl{"motor_on_in_manual", Mode::Manual, [](Rig& r) { r.controller.motorOn(1, "40"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing
