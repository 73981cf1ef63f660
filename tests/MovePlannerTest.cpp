/*
 * Checks how a change of fret and string becomes motor frames, and what must be reported back
 * before the string is pressed and picked. The plan tests put a player at one place with a target,
 * plan once, and read the frames, the join's done flags and the timers. The Join tests run the
 * whole controller in manual mode and feed it reports: 200 ends the lift, 127 the carriage move,
 * 255 the selector move and 220 the press. The last test pins the position tables the step counts
 * come from.
 */
#include "Rig.h"
#include "core/motion/ManualPlayer.h"
#include "core/motion/MoveJoin.h"
#include "core/song/SongPlayer.h"
#include "core/motion/Positions.h"

namespace fretlox::testing {
namespace {

// `fretDone` and `stringDone` are true where that part had no steps to make, so there is no report
// to wait for. An empty `timer3` means the pick is not armed yet.
struct PlanCase {
    const char* name;
    int fromFret, toFret, fromString, toString;
    std::vector<Bytes> frames;
    bool fretDone, stringDone;
    std::optional<int64_t> timer3;  // manual mode's ready-to-pick
    int currentFretAfter;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanManualMoveTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanManualMoveTest, SendsTheMovesTheTablesCallFor) {
    const PlanCase& c = GetParam();
    Bench b;
    ManualPlayer manual{b.wire, b.timers, b.view, b.join, b.picker};
    auto place = [](int fret, int string) { return Place{static_cast<int16_t>(fret), static_cast<int16_t>(string)}; };
    // The first place is where the player stands, the second is where it is to go.
    manual.standAt(place(c.fromFret, c.fromString), place(c.toFret, c.toString));
    manual.PlanManualMove();
    EXPECT_EQ(b.sink.bytes(), c.frames);
    EXPECT_EQ(b.join.fretDone(), c.fretDone);
    EXPECT_EQ(b.join.stringDone(), c.stringDone);
    EXPECT_EQ(b.timers.dueMs(TimerId::ManualPick), c.timer3);
    EXPECT_EQ(manual.current().fret, c.currentFretAfter);
    // Both step fields must be back at 1, which stands for zero steps, whatever the frames
    // carried.
    EXPECT_EQ(b.wire.fields.stepsHigh, 1);
    EXPECT_EQ(b.wire.fields.stepsLow, 1);
}

// The press goes to motor 4 with 219 steps, sent as 1, 220.
const Bytes press{1, 5, 17, 1, 220, 17, 1, 0};

// Steps are the difference between two table positions, sent in base 255 with each digit raised by
// one. Fret 11 to 12 is 2300 - 315 = 1985 = 7 * 255 + 200, sent as 8, 201; string 1 to 6 is 89,
// sent as 1, 90. The third byte is 5 for the carriage and 3 for the selector. A press goes out at
// once only if the fret changes and neither motor has steps to make.
INSTANTIATE_TEST_SUITE_P(
    Moves, PlanManualMoveTest,
    ::testing::Values(
        PlanCase{"fret_11_to_12", 11, 12, 3, 3, {{1, 5, 5, 8, 201, 4, 1, 0}}, false, true, {}, 11},
        PlanCase{"fret_12_to_2", 12, 2, 3, 3, {{1, 5, 5, 9, 216, 1, 1, 0}}, false, true, {}, 12},
        PlanCase{"string_1_to_6", 4, 4, 1, 6, {{1, 5, 3, 1, 90, 1, 1, 0}}, true, false, {}, 4},
        PlanCase{"string_6_to_1", 4, 4, 6, 1, {{1, 5, 3, 1, 90, 2, 1, 0}}, true, false, {}, 4},
        PlanCase{"both_carriage_first", 3, 5, 2, 4,
                 {{1, 5, 5, 1, 71, 4, 1, 0}, {1, 5, 3, 1, 37, 1, 1, 0}}, false, false, {}, 3},
        PlanCase{"nothing_to_move", 7, 7, 2, 2, {}, true, true, 100, 7},
        // 0 and 1 share a position: no steps, so no report will ever come.
        PlanCase{"fret_0_to_1_presses_at_once", 0, 1, 2, 2, {press}, true, true, {}, 1},
        PlanCase{"string_0_to_1_picks_at_once", 5, 5, 0, 1, {}, true, true, 1, 5},
        PlanCase{"fret_0_to_1_waits_for_the_selector", 0, 1, 1, 3, {{1, 5, 3, 1, 36, 1, 1, 0}},
                 true, false, {}, 0},
        PlanCase{"off_the_table_is_the_reference", 13, 1, 2, 2, {press}, true, true, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanSongMove, NothingToMoveArmsTheNoteLength) {
    Bench b;
    SongPlayer song{b.wire, b.timers, b.view, b.join, b.picker};
    song.song().string[2] = 4;
    song.song().lengthMs[2] = 750;
    // The target's string is 0 here, yet nothing moves: the string comes from the song's own entry
    // for the note, which is 4 like the current one.
    song.standAt(2, Place{6, 4}, Place{6, 0});
    song.PlanSongMove(2);
    EXPECT_TRUE(b.sink.sent.empty());
    EXPECT_EQ(b.timers.dueMs(TimerId::NoteLength), 750);
}

TEST(PlanSongMove, LeavesTheSelectorFieldsForTheNextSender) {
    Bench b;
    SongPlayer song{b.wire, b.timers, b.view, b.join, b.picker};
    song.song().string[1] = 1;
    song.standAt(1, Place{1, 6}, Place{3, 0});
    song.PlanSongMove(1);
    EXPECT_EQ(b.sink.bytes(), (std::vector<Bytes>{{1, 5, 5, 1, 91, 4, 1, 0}, {1, 5, 3, 1, 90, 2, 1, 0}}));
    // These are the third and sixth bytes of the selector frame, the last one sent; planning does
    // not reset them.
    EXPECT_EQ(b.wire.fields.motorSelect, 3);
    EXPECT_EQ(b.wire.fields.directionByte, 2);
}

// Join: manual mode after homing, at fret 1 string 1.
class Join : public ::testing::Test {
protected:
    // Ends at rest: 220 completes the press, the pick falls due 1 ms later, and the frames so far
    // are dropped.
    void SetUp() override {
        rig.homedIn(Mode::Manual);
        rig.controller.fretboardClick(1, 5);  // consume the first press at fret 1
        rig.report({220});
        rig.timers.advance(1);
        rig.sink.sent.clear();
    }
    // A click, the board's answer to its lift, and the 500 ms wait before the moves.
    void clickAndMove(int fret, int element) {
        rig.controller.fretboardClick(fret, element);
        rig.report({200});
        rig.timers.advance(500);
        rig.sink.sent.clear();
    }
    Rig rig;
};

TEST_F(Join, EitherReportOrderPressesOnceBothAreIn) {
    struct Step {
        int fret, element, first, second;
    };
    // Each step changes both fret and string, so both reports are due. Element 5 is string 1 and
    // element 0 is string 6, so the first step goes to string 4 and the second to string 2.
    for (Step step : {Step{4, 2, 127, 255}, Step{1, 4, 255, 127}}) {
        clickAndMove(step.fret, step.element);
        rig.report({step.first});
        EXPECT_TRUE(rig.sink.sent.empty()) << step.first << " alone";
        rig.report({step.second});
        EXPECT_EQ(rig.sink.bytes(), std::vector<Bytes>{pressFrame()}) << step.first << " then " << step.second;
        // Finishes the press and the pick, so that the next round starts from rest.
        rig.report({220});
        rig.timers.advance(1);
    }
}

TEST_F(Join, StringOnlyChangeNeverPresses) {
    rig.controller.fretboardClick(1, 0);  // string 6 on the same fret: no lift, moves at once
    EXPECT_EQ(rig.takeBytes(), (std::vector<Bytes>{{31, 5, 3, 1, 90, 1, 1, 0}}));
    rig.report({255});
    EXPECT_TRUE(rig.sink.sent.empty());
    EXPECT_EQ(rig.timers.dueMs(TimerId::ManualPick), rig.now() + 1);
}

TEST_F(Join, PressDoneArmsThePick) {
    // Element 5 is string 1, where the fixture already stands, so the carriage's 127 alone
    // completes the join.
    clickAndMove(5, 5);
    rig.report({127});
    EXPECT_EQ(rig.sink.bytes(), std::vector<Bytes>{pressFrame()});
    EXPECT_FALSE(rig.timers.isRunning(TimerId::ManualPick));
    rig.report({220});
    EXPECT_EQ(rig.timers.dueMs(TimerId::ManualPick), rig.now() + 1);
    EXPECT_EQ(rig.state().manualCurrentFret, 5);
    EXPECT_EQ(rig.console.manualPosition, (std::pair{5, 1}));
}

TEST(FretPositions, FollowTheNeckWithFretTwelveFarAway) {
    EXPECT_EQ(FretPosition(11), 315);
    EXPECT_EQ(FretPosition(12), 2300);
    // Frets and strings off the table give position 0, the same as the reference.
    EXPECT_EQ(FretPosition(-1), 0);
    EXPECT_EQ(FretPosition(13), 0);
    EXPECT_EQ(StringPosition(6), 89);
    EXPECT_EQ(StringPosition(7), 0);
}

}  // namespace
}  // namespace fretlox::testing
