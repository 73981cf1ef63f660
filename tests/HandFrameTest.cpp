// A frame typed in the traffic monitor: refused outside motor testing mode
// and when the board could not count it as a frame; otherwise sent as it
// stands, owed like any frame, and the robot must be homed again.
#include "Rig.h"
#include "core/Messages.h"

namespace fretlox::testing {
namespace {

struct HandCase {
    const char* name;
    Mode mode;
    CommandFrame frame;
    bool sent;
};

void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }

class HandFrame : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandFrame, GoesOutAsTypedOnlyWhereAndWhenItMay) {
    const HandCase& c = GetParam();
    Rig rig;
    rig.homedIn(c.mode);
    ASSERT_TRUE(rig.state().initialised);
    const std::string refusal = rig.controller.sendByHand(c.frame);
    if (c.sent) {
        EXPECT_EQ(refusal, "");
        EXPECT_EQ(rig.takeBytes(), (std::vector<Bytes>{Bytes(c.frame.begin(), c.frame.end())}));
        EXPECT_FALSE(rig.state().initialised) << "anything may have moved";
        EXPECT_EQ(rig.console.status, kSentByHandText);
    } else {
        EXPECT_NE(refusal, "");
        EXPECT_TRUE(rig.takeBytes().empty());
        EXPECT_TRUE(rig.state().initialised);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, HandFrame,
    ::testing::Values(HandCase{"carriage_move", Mode::MotorTesting, {31, 6, 5, 2, 46, 4, 1, 0}, true},
                      HandCase{"lead_0_as_at_power_on", Mode::MotorTesting, {0, 7, 1, 1, 1, 1, 1, 0}, true},
                      HandCase{"in_automatic_mode", Mode::Automatic, {31, 6, 5, 2, 46, 4, 1, 0}, false},
                      HandCase{"in_manual_mode", Mode::Manual, {31, 6, 5, 2, 46, 4, 1, 0}, false},
                      HandCase{"eighth_byte_not_0", Mode::MotorTesting, {31, 6, 5, 2, 46, 4, 1, 7}, false},
                      HandCase{"a_field_of_0", Mode::MotorTesting, {31, 6, 0, 2, 46, 4, 1, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The typed move is owed like the panel's: Initialize waits for its report.
TEST(HandFrame, IsOwedLikeAnyFrame) {
    Rig rig;
    rig.startUp();
    rig.controller.applyEnableMotors(true);
    rig.homedIn(Mode::MotorTesting);
    rig.controller.applyEnableMotors(true);
    ASSERT_EQ(rig.controller.sendByHand({31, 6, 5, 2, 46, 4, 1, 0}), "");  // carriage, 300 steps
    rig.sink.sent.clear();
    rig.controller.startHoming();
    EXPECT_TRUE(rig.sink.sent.empty());
    rig.report({127});
    EXPECT_EQ(rig.takeBytes(), (std::vector<Bytes>{{31, 6, 17, 1, 200, 1, 1, 0}}));
}

}  // namespace
}  // namespace fretlox::testing
