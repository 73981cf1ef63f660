/*
 * Checks how a command to the robot becomes bytes: a step count is split over two bytes that read
 * back as the same count, and a record of fields is laid out as the eight bytes of a frame.
 * EncodeSteps writes its two bytes into the same record that BuildFrame later turns into the
 * frame.
 */
#include <gtest/gtest.h>

#include "core/wire/CommandFrame.h"

namespace fretlox {
namespace {

struct EncodeCase {
    const char* name;
    int count;
    int high, low;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeStepsTest : public ::testing::TestWithParam<EncodeCase> {};

// The bytes are digits in base 255 with one added, so neither is 0, the value that ends a frame.
// For 318 the high byte is 318 / 255 + 1 = 2 and the low byte 318 % 255 + 1 = 64; 65024 brings
// both to 255.
TEST_P(EncodeStepsTest, BytesReadBackAsTheCount) {
    const EncodeCase& c = GetParam();
    FrameFields s;
    EncodeSteps(s, c.count);
    EXPECT_EQ(s.stepsHigh, c.high);
    EXPECT_EQ(s.stepsLow, c.low);
    EXPECT_EQ(DecodeSteps(static_cast<uint8_t>(s.stepsHigh), static_cast<uint8_t>(s.stepsLow)), c.count);
}

INSTANTIATE_TEST_SUITE_P(Counts, EncodeStepsTest,
                         ::testing::Values(EncodeCase{"zero", 0, 1, 1}, EncodeCase{"one", 1, 1, 2},
                                           EncodeCase{"pick_right", 29, 1, 30},
                                           EncodeCase{"last_low_byte", 254, 1, 255},
                                           EncodeCase{"first_carry", 255, 2, 1},
                                           EncodeCase{"homing_carriage", 318, 2, 64},
                                           EncodeCase{"homing_run", 25344, 100, 100},
                                           EncodeCase{"largest", 65024, 255, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandFrame, CarriesTheSevenFieldsInOrderAndATerminator) {
    FrameFields s;
    s.leadByte = 31;
    s.controlByte = 5;
    s.motorSelect = 9;
    s.stepsHigh = 2;
    s.stepsLow = 64;
    s.directionByte = 16;
    s.spareByte = 1;
    EXPECT_EQ(BuildFrame(s), (CommandFrame{31, 5, 9, 2, 64, 16, 1, 0}));
}

TEST(CommandFrame, AFreshRecordSendsZeroes) {
    EXPECT_EQ(BuildFrame(FrameFields{}), (CommandFrame{0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace fretlox
