// What the board answers a frame with and what the operator reads it as,
// both from the one stroke table: frames spelled out byte by byte, as the
// board and the traffic monitor see them.
#include <gtest/gtest.h>

#include "core/wire/ReportLedger.h"
#include "core/wire/StrokeTable.h"
#include "core/wire/Traffic.h"

namespace fretlox {
namespace {

struct FrameCase {
    const char* name;
    CommandFrame frame;
    int report;         // owed by a board at rest; 0: none
    const char* words;  // as the monitor says it while a song plays
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class StrokeTableTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(StrokeTableTest, TheBoardsAnswerAndTheOperatorsWords) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(ReportOwedFor(c.frame), c.report);
    EXPECT_EQ(DescribeFrame(c.frame, {Origin::SongStep}), c.words);
}

// The board answers by motor, lead and sense; the count names a stroke but
// changes no answer, except that a frame of no steps moves nothing.
INSTANTIATE_TEST_SUITE_P(
    Frames, StrokeTableTest,
    ::testing::Values(
        FrameCase{"selector_homing_run", {29, 6, 3, 100, 100, 3, 1, 0}, 100, "selector 25344 steps, towards string 1"},
        FrameCase{"selector_lead_29_first_sense", {29, 6, 3, 100, 100, 1, 1, 0}, 255,
                  "selector 25344 steps, towards string 6"},
        FrameCase{"selector_move", {31, 6, 3, 1, 90, 2, 1, 0}, 255, "selector 89 steps, towards string 1"},
        FrameCase{"carriage_homing_run", {27, 6, 5, 100, 100, 5, 1, 0}, 120, "carriage 25344 steps, towards fret 12"},
        FrameCase{"carriage_move", {31, 6, 5, 1, 71, 4, 1, 0}, 127, "carriage 70 steps, towards fret 12"},
        FrameCase{"picker_homing_run", {7, 6, 9, 100, 100, 1, 1, 0}, 140, "picker 25344 steps, left"},
        FrameCase{"pick_right", {63, 6, 9, 1, 30, 9, 1, 0}, 0, "pick right: picker 29 steps, right"},
        FrameCase{"pick_left", {63, 6, 9, 100, 100, 1, 1, 0}, 112, "pick left: picker back home"},
        FrameCase{"a_short_run_home_on_the_picks_lead", {63, 6, 9, 1, 11, 1, 1, 0}, 112, "picker 10 steps, left"},
        FrameCase{"picker_stop_step", {31, 6, 9, 1, 2, 1, 1, 0}, 0, "picker 1 step, left"},
        FrameCase{"press", {31, 6, 17, 1, 220, 17, 1, 0}, 220, "press: presser 219 steps, down"},
        FrameCase{"presser_down_short", {31, 6, 17, 1, 101, 17, 1, 0}, 220, "presser 100 steps, down"},
        FrameCase{"full_lift", {31, 6, 17, 1, 200, 1, 1, 0}, 200, "lift: presser 199 steps, up"},
        FrameCase{"quick_lift", {31, 6, 17, 1, 41, 1, 1, 0}, 200, "lift: presser 40 steps, up"},
        FrameCase{"no_steps", {31, 6, 17, 1, 1, 1, 1, 0}, 0, "presser 0 steps, up"},
        FrameCase{"no_motor", {31, 6, 1, 1, 50, 1, 1, 0}, 0, "select 1, no motor"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each stroke's own frame is the one the table takes it for, so what the
// builders send is what the ledger and the monitor read.
TEST(StrokeTable, EachStrokesOwnFrameIsTakenForIt) {
    for (const Stroke& stroke : kStrokes) {
        FrameFields fields;
        fields.leadByte = stroke.lead == kCarriedLead ? 31 : stroke.lead;
        fields.motorSelect = stroke.select();
        EncodeSteps(fields, stroke.steps > 0 ? stroke.steps : 10);
        fields.directionByte = stroke.direction();
        const Stroke* taken = StrokeTakenFor(BuildFrame(fields));
        ASSERT_NE(taken, nullptr) << static_cast<int>(stroke.id);
        EXPECT_EQ(taken->id, stroke.id);
        EXPECT_EQ(StrokeNamedBy(BuildFrame(fields)), stroke.words ? &stroke : nullptr) << static_cast<int>(stroke.id);
    }
}

}  // namespace
}  // namespace fretlox
