/*
 * Checks motor testing mode: the frame each button sends, the entries it refuses, the tick
 * counters and the key filter of the step entry. A panel case starts a Rig, enters the mode, runs
 * its actions on the controller and compares what the sink caught with the expected bytes. The
 * counter tests go the other way and feed in report codes, where codes 1 to 4 are ticks of the
 * motor with that number.
 */
#include "Rig.h"
#include "core/motion/StepEntry.h"

namespace fretlox::testing {
namespace {

// `frames` is empty in exactly the cases that set `refused`: a refused entry sends nothing.
struct PanelCase {
    const char* name;
    std::function<void(Controller&)> actions;
    std::vector<Bytes> frames;
    bool refused;
};

void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class MotorPanelTest : public ::testing::TestWithParam<PanelCase> {};

TEST_P(MotorPanelTest, WritesTheFramesOfTheButtons) {
    const PanelCase& c = GetParam();
    Rig rig;
    rig.startUp();
    rig.enter(Mode::MotorTesting);
    c.actions(rig.controller);
    EXPECT_EQ(rig.sink.bytes(), c.frames);
    if (c.refused) {
        ASSERT_EQ(rig.console.boxes.size(), 1u);
        EXPECT_EQ(rig.console.boxes[0].kind, "warning");
        EXPECT_NE(rig.console.boxes[0].text.find("0 to 65024"), std::string::npos);
        EXPECT_TRUE(rig.console.counters.empty()) << "a refused start leaves the counter alone";
    } else {
        EXPECT_TRUE(rig.console.boxes.empty());
    }
    // motorSelect reads 1 after a frame has gone out and 16 after a refused start.
    EXPECT_EQ(rig.state().motorSelect, c.frames.empty() ? 16 : 1);
}

// The third byte is 1 plus 2 to the power of the motor number: 3, 5, 9, 17. The next two carry the
// count in base 255, each raised by one: 300 is 1 * 255 + 45, sent as 2, 46, and 65024 is 254 *
// 255 + 254, sent as 255, 255. An empty entry counts as 0, sent as 1, 1.
INSTANTIATE_TEST_SUITE_P(
    Buttons, MotorPanelTest,
    ::testing::Values(
        PanelCase{"on_motor_2_with_its_direction",
                  [](Controller& c) {
                      // A ticked box sets the direction byte to 2 to the power of the motor
                      // number, here 4.
                      c.directionClick(2, true);
                      c.motorOn(2, "300");
                  },
                  {{31, 5, 5, 2, 46, 4, 1, 0}}, false},
        PanelCase{"on_with_an_empty_entry", [](Controller& c) { c.motorOn(1, ""); },
                  {{31, 5, 3, 1, 1, 1, 1, 0}}, false},
        PanelCase{"on_with_the_largest_count", [](Controller& c) { c.motorOn(3, "65024"); },
                  {{31, 5, 9, 255, 255, 1, 1, 0}}, false},
        PanelCase{"off_motor_4",
                  [](Controller& c) {
                      c.directionClick(4, true);
                      c.motorOff(4);
                  },
                  {{31, 5, 17, 1, 2, 16, 1, 0}}, false},
        PanelCase{"one_direction_byte_for_all_motors",
                  [](Controller& c) {
                      // Motor 1's box decides the byte, 2, that goes out with motor 3's frame.
                      c.directionClick(1, true);
                      c.motorOn(3, "100");
                  },
                  {{31, 5, 9, 1, 101, 2, 1, 0}}, false},
        PanelCase{"clearing_a_box_turns_every_motor_back",
                  [](Controller& c) {
                      c.directionClick(3, true);
                      // Box 3 was ticked last, yet clearing box 1 puts the shared byte back to 1.
                      c.directionClick(1, false);
                      c.motorOn(3, "1");
                  },
                  {{31, 5, 9, 1, 2, 1, 1, 0}}, false},
        PanelCase{"count_above_the_range", [](Controller& c) { c.motorOn(2, "65025"); }, {}, true},
        PanelCase{"pasted_text", [](Controller& c) { c.motorOn(2, "12 steps"); }, {}, true},
        PanelCase{"pasted_negative", [](Controller& c) { c.motorOn(4, "-5"); }, {}, true},
        PanelCase{"huge_number", [](Controller& c) { c.motorOn(1, "99999999999999999999"); }, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MotorCounters, TicksCountUpWithALeadingBlankAndOnRestartsAtZero) {
    Rig rig;
    rig.startUp();
    rig.enter(Mode::MotorTesting);
    rig.controller.motorOn(2, "3");
    // On shows a bare "0"; the leading blank comes with the first tick.
    EXPECT_EQ(rig.console.counters[2], "0");
    rig.report({2, 2, 2, 1});
    EXPECT_EQ(rig.console.counters[2], " 3");
    EXPECT_EQ(rig.console.counters[1], " 1");
    rig.controller.motorOn(2, "3");
    rig.report({2});
    EXPECT_EQ(rig.console.counters[2], " 1");
}

TEST(MotorCounters, TicksCountInEveryMode) {
    Rig rig;
    rig.startUp();  // automatic mode, not initialised
    rig.report({4});
    EXPECT_EQ(rig.console.counters[4], " 1");
}

// Code 8 is backspace. '/' and ':' sit right before '0' and right after '9' in ASCII, so they
// catch a range that is off by one.
TEST(StepEntry, KeyFilterLetsDigitsAndBackspaceThrough) {
    for (char32_t c : {U'0', U'5', U'9', char32_t{8}}) EXPECT_TRUE(IsStepEntryKey(c)) << int(c);
    for (char32_t c : {U'a', U'-', U' ', U'.', U'/', U':', U'\u00e9'}) EXPECT_FALSE(IsStepEntryKey(c)) << int(c);
}

}  // namespace
}  // namespace fretlox::testing
