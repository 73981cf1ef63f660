#include <gtest/gtest.h>

#include "sim/SimulatedBoard.h"

namespace fretlox {
namespace {

struct Timed {
    int64_t atUs;
    CommandFrame frame;
};

struct Expected {
    int64_t atUs;
    int code;
    bool operator==(const Expected&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Expected& e) { return os << e.code << "@" << e.atUs << "us"; }

struct BoardCase {
    const char* name;
    std::vector<Timed> frames;
    std::vector<Expected> reports;
};

void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }

class BoardModelTest : public ::testing::TestWithParam<BoardCase> {};

TEST_P(BoardModelTest, AnswersAtTheEndOfTheMove) {
    const BoardCase& c = GetParam();
    SimulatedBoard board;  // selector 400, carriage 800, picker 300, presser 600 steps/s
    std::vector<Expected> got;
    for (const Timed& t : c.frames) {
        for (const BoardReport& r : board.advanceTo(t.atUs)) got.push_back({r.atUs, r.code});
        board.receive(t.frame, t.atUs);
    }
    for (const BoardReport& r : board.advanceTo(60'000'000)) got.push_back({r.atUs, r.code});
    EXPECT_EQ(got, c.reports);
}

// Control byte 6: motors enabled, reset line high. Lead byte 1: no ticks.
INSTANTIATE_TEST_SUITE_P(
    Frames, BoardModelTest,
    ::testing::Values(
        BoardCase{"press", {{0, {1, 6, 17, 1, 220, 17, 1, 0}}}, {{365'000, 220}}},
        BoardCase{"lift_after_press",
                  {{0, {1, 6, 17, 1, 220, 17, 1, 0}}, {400'000, {1, 6, 17, 1, 200, 1, 1, 0}}},
                  {{365'000, 220}, {731'667, 200}}},
        BoardCase{"lift_when_up_is_done_at_once", {{0, {1, 6, 17, 1, 200, 1, 1, 0}}}, {{0, 200}}},
        BoardCase{"pick_right_then_left_home",
                  {{0, {63, 6, 9, 1, 30, 9, 1, 0}}, {200'000, {63, 6, 9, 100, 100, 1, 1, 0}}},
                  {{336'667, 112}}},  // from 12 steps off home at power-on, 29 right, 41 back
        BoardCase{"homing_selector_to_its_switch", {{0, {29, 6, 3, 100, 100, 3, 1, 0}}}, {{102'500, 100}}},
        BoardCase{"homing_carriage_to_its_switch", {{0, {27, 6, 5, 100, 100, 5, 1, 0}}}, {{248'750, 120}}},
        BoardCase{"homing_picker_to_home", {{0, {7, 6, 9, 100, 100, 1, 1, 0}}}, {{40'000, 140}}},
        BoardCase{"homing_picker_already_home",
                  {{0, {7, 6, 9, 100, 100, 1, 1, 0}}, {50'000, {7, 6, 9, 100, 100, 1, 1, 0}}},
                  {{40'000, 140}, {50'000, 140}}},
        BoardCase{"carriage_fret_11_to_12", {{0, {1, 6, 5, 8, 201, 4, 1, 0}}}, {{2'481'250, 127}}},
        BoardCase{"selector_89_steps", {{0, {1, 6, 3, 1, 90, 1, 1, 0}}}, {{222'500, 255}}},
        BoardCase{"test_frame_ticks_each_step", {{0, {31, 6, 5, 1, 4, 4, 1, 0}}},
                  {{1'250, 2}, {2'500, 2}, {3'750, 2}, {3'750, 127}}},
        BoardCase{"off_stops_a_running_motor",
                  {{0, {31, 6, 3, 1, 101, 1, 1, 0}}, {5'000, {31, 6, 3, 1, 2, 1, 1, 0}}},
                  {{2'500, 1}, {5'000, 1}}},
        BoardCase{"reset_pulse_stops_everything",
                  {{0, {1, 6, 5, 8, 201, 4, 1, 0}}, {1'000, {31, 2, 5, 1, 1, 4, 1, 0}}}, {}},
        BoardCase{"frames_without_a_motor", {{0, {0, 7, 1, 1, 1, 1, 1, 0}}, {0, {1, 5, 16, 1, 1, 1, 1, 0}},
                                             {0, {31, 5, 2, 1, 142, 1, 1, 0}}},
                  {}},
        BoardCase{"a_move_for_a_running_motor_waits_for_it",
                  {{0, {1, 6, 3, 1, 90, 1, 1, 0}}, {100'000, {1, 6, 3, 1, 11, 2, 1, 0}}},
                  {{222'500, 255}, {247'500, 255}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardModel, KeepsPositionsAcrossMoves) {
    SimulatedBoard board;
    board.receive({1, 6, 3, 1, 90, 1, 1, 0}, 0);  // selector +89 from 40
    EXPECT_EQ(board.position(1, 111'250), 40 + 44);
    board.advanceTo(1'000'000);
    EXPECT_EQ(board.position(1, 1'000'000), 129);
    EXPECT_FALSE(board.isMoving(1'000'000));
    board.receive({29, 6, 3, 100, 100, 3, 1, 0}, 1'000'000);  // back to the switch at -1
    board.advanceTo(2'000'000);
    EXPECT_EQ(board.position(1, 2'000'000), SimulatedBoard::kSelectorSwitch);
}

}  // namespace
}  // namespace fretlox
