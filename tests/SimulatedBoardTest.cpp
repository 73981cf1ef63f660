#include <gtest/gtest.h>

#include "ExampleSongs.h"
#include "core/song/SongFile.h"
#include "core/wire/ReportRoute.h"
#include "sim/SimulatedBoard.h"
#include "timeline/SongTimeline.h"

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

SimulatedBoard::Rates idealLine() {
    SimulatedBoard::Rates rates;
    rates.lineBytesPerSecond = 0;
    return rates;
}

TEST_P(BoardModelTest, AnswersAtTheEndOfTheMove) {
    const BoardCase& c = GetParam();
    // Selector 400, carriage 800, picker 300, presser 600 steps/s; the firmware
    // on its own, behind a line that takes no time.
    SimulatedBoard board(idealLine());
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
        BoardCase{"drivers_off_ignore_frames", {{0, {1, 5, 17, 1, 220, 17, 1, 0}}, {0, {31, 5, 3, 1, 11, 1, 1, 0}}},
                  {}},
        BoardCase{"drivers_switched_off_stop_a_move",
                  {{0, {1, 6, 5, 8, 201, 4, 1, 0}}, {1'000, {1, 5, 1, 1, 1, 1, 1, 0}},
                   {2'000, {1, 6, 1, 1, 1, 1, 1, 0}}},
                  {}},
        BoardCase{"a_move_for_a_running_motor_waits_for_it",
                  {{0, {1, 6, 3, 1, 90, 1, 1, 0}}, {100'000, {1, 6, 3, 1, 11, 2, 1, 0}}},
                  {{222'500, 255}, {247'500, 255}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardModel, DriversOffLeaveTheMechanismWhereItIs) {
    SimulatedBoard board(idealLine());
    board.receive({1, 6, 3, 1, 90, 1, 1, 0}, 0);  // selector +89 from 40
    // Drivers off as the 20th step falls due: the frame is acted on first.
    board.receive({1, 5, 1, 1, 1, 1, 1, 0}, 50'000);
    board.advanceTo(1'000'000);
    EXPECT_EQ(board.position(1, 1'000'000), 40 + 19);
    EXPECT_FALSE(board.motorsEnabled());
}

TEST(BoardModel, KeepsPositionsAcrossMoves) {
    SimulatedBoard board(idealLine());
    board.receive({1, 6, 3, 1, 90, 1, 1, 0}, 0);  // selector +89 from 40
    EXPECT_EQ(board.position(1, 111'250), 40 + 44);
    board.advanceTo(1'000'000);
    EXPECT_EQ(board.position(1, 1'000'000), 129);
    EXPECT_FALSE(board.isMoving(1'000'000));
    board.receive({29, 6, 3, 100, 100, 3, 1, 0}, 1'000'000);  // back to the switch at -1
    board.advanceTo(2'000'000);
    EXPECT_EQ(board.position(1, 2'000'000), SimulatedBoard::kSelectorSwitch);
}


// What the strings sound follows from the mechanism alone. At power-on the
// selector stands at 40 steps (nearest string 3, open G, 55), the carriage
// at 120 (nearest fret 4), the presser up and the picker 12 steps right of home.
struct StringCase {
    const char* name;
    std::vector<Timed> frames;
    std::vector<StringEvent> events;
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

[[maybe_unused]] void PrintTo(const StringEvent& e, std::ostream* os) {
    *os << (e.kind == StringEvent::Kind::Pluck ? "pluck " : "damp ") << e.string << "/" << e.pitch << "@" << e.atUs
        << "us";
}

class StringsTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringsTest, SoundWhatTheMechanismDoes) {
    const StringCase& c = GetParam();
    SimulatedBoard board(idealLine());
    for (const Timed& t : c.frames) {
        board.advanceTo(t.atUs);
        board.receive(t.frame, t.atUs);
    }
    board.advanceTo(10'000'000);
    EXPECT_EQ(board.takeStringEvents(), c.events);
    EXPECT_TRUE(board.takeStringEvents().empty()) << "taking them empties the list";
}

constexpr StringEvent pluck(int64_t atUs, int string, int pitch) {
    return {atUs, StringEvent::Kind::Pluck, string, pitch};
}

constexpr CommandFrame kPickRight{63, 6, 9, 1, 30, 9, 1, 0};
constexpr CommandFrame kPickLeft{63, 6, 9, 100, 100, 1, 1, 0};
constexpr CommandFrame kPress{1, 6, 17, 1, 220, 17, 1, 0};
constexpr CommandFrame kLift{1, 6, 17, 1, 200, 1, 1, 0};

INSTANTIATE_TEST_SUITE_P(
    Strings, StringsTest,
    ::testing::Values(
        // 300 steps a second: the swing from 12 crosses the string at 14.5 on its third step.
        StringCase{"pick_right_sounds_the_open_string", {{0, kPickRight}}, {pluck(10'000, 3, 55)}},
        StringCase{"and_back_left_sounds_it_again",
                   {{0, kPickRight}, {200'000, kPickLeft}},
                   {pluck(10'000, 3, 55), pluck(290'000, 3, 55)}},
        StringCase{"pressed_at_fret_4",
                   {{0, kPress}, {400'000, kPickRight}},
                   {pluck(410'000, 3, 59)}},
        // Lifting lets go of the stopped string: it is damped at the lift's first step.
        StringCase{"a_lift_damps_the_pressed_string",
                   {{0, kPress}, {400'000, kPickRight}, {500'000, kLift}},
                   {pluck(410'000, 3, 59), {501'667, StringEvent::Kind::Damp, 3, 59}}},
        StringCase{"a_swing_that_stops_short_sounds_nothing", {{0, {63, 6, 9, 1, 3, 9, 1, 0}}}, {}},
        StringCase{"drivers_off_sound_nothing", {{0, {63, 5, 9, 1, 30, 9, 1, 0}}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A short lift after a press at fret 4, then a pick: the string rings open
// only when the lift took the presser past the robot's clearance; within it
// the pluck is dead, reported at the stopped pitch and damped at once.
struct ClearanceCase {
    const char* name;
    int clearance;
    int liftSteps;
    int pitch;
    bool muted;
};

void PrintTo(const ClearanceCase& c, std::ostream* os) { *os << c.name; }

class ClearanceTest : public ::testing::TestWithParam<ClearanceCase> {};

TEST_P(ClearanceTest, DecidesWhetherALiftedStringRingsOpen) {
    const ClearanceCase& c = GetParam();
    SimulatedBoard::Rates rates = idealLine();
    rates.presserClearance = c.clearance;
    SimulatedBoard board(rates);
    board.receive(kPress, 0);
    board.advanceTo(400'000);
    board.receive({1, 6, 17, 1, static_cast<uint8_t>(c.liftSteps + 1), 1, 1, 0}, 400'000);
    board.advanceTo(600'000);
    board.receive(kPickRight, 600'000);
    board.advanceTo(1'000'000);
    std::vector<StringEvent> expected{{401'667, StringEvent::Kind::Damp, 3, 59},
                                      {610'000, StringEvent::Kind::Pluck, 3, c.pitch, c.muted}};
    if (c.muted) expected.push_back({610'000, StringEvent::Kind::Damp, 3, c.pitch});
    EXPECT_EQ(board.takeStringEvents(), expected);
    EXPECT_EQ(board.faults().size(), c.muted ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lifts, ClearanceTest,
    ::testing::Values(ClearanceCase{"default_40_steps_clear_30", SimulatedBoard::kPresserClearance, 40, 55, false},
                      ClearanceCase{"default_30_steps_still_touch", SimulatedBoard::kPresserClearance, 30, 59, true},
                      ClearanceCase{"default_5_steps_still_touch", SimulatedBoard::kPresserClearance, 5, 59, true},
                      ClearanceCase{"a_clearance_of_4_lets_5_steps_ring", 4, 5, 55, false},
                      ClearanceCase{"a_clearance_of_5_does_not", 5, 5, 59, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The line: 960 bytes a second each way, so a frame takes 8.33 ms to reach
// the board and a report 1.04 ms to come back, each behind those before it.
constexpr double kByteUs = 1e6 / 960;
constexpr int64_t us(double t) { return static_cast<int64_t>(t + 0.5); }

struct LineCase {
    const char* name;
    SimulatedBoard::Rates rates;
    std::vector<Timed> frames;
    std::vector<Expected> reports;  // only the codes other than step reports
    size_t stepReports;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTest, ReportsArriveInOrderNoFasterThanTheLine) {
    const LineCase& c = GetParam();
    SimulatedBoard board(c.rates);
    std::vector<BoardReport> got;
    for (const Timed& t : c.frames) {
        for (const BoardReport& r : board.advanceTo(t.atUs)) got.push_back(r);
        board.receive(t.frame, t.atUs);
    }
    for (const BoardReport& r : board.advanceTo(60'000'000)) got.push_back(r);

    std::vector<Expected> ends;
    size_t steps = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i].code >= 1 && got[i].code <= 4)
            ++steps;
        else
            ends.push_back({got[i].atUs, got[i].code});
        if (i > 0) {
            EXPECT_GE(got[i].atUs - got[i - 1].atUs, us(kByteUs) - 1) << "report " << i;
        }
    }
    // Times to the microsecond the model rounds each landing to.
    ASSERT_EQ(ends.size(), c.reports.size());
    for (size_t i = 0; i < ends.size(); ++i) {
        EXPECT_EQ(ends[i].code, c.reports[i].code) << "report " << i;
        EXPECT_NEAR(ends[i].atUs, c.reports[i].atUs, 1) << "report " << i;
    }
    EXPECT_EQ(steps, c.stepReports);
    EXPECT_EQ(board.reportsOnTheLine(), 0u);
}

SimulatedBoard::Rates fastCarriage() {
    SimulatedBoard::Rates rates;
    rates.carriage = 2000;  // a step every 500 us, twice what the line carries
    return rates;
}

INSTANTIATE_TEST_SUITE_P(
    Line, LineTest,
    ::testing::Values(
        // 8 bytes in, 365 ms of pressing, 1 byte out.
        LineCase{"press", {}, {{0, {1, 6, 17, 1, 220, 17, 1, 0}}}, {{us(8 * kByteUs + 365'000 + kByteUs), 220}}, 0},
        // The second frame waits for the first to leave the line.
        LineCase{"frames_queue_in_order",
                 {},
                 {{0, {1, 6, 17, 1, 220, 17, 1, 0}}, {0, {1, 6, 3, 1, 2, 1, 1, 0}}},
                 {{us(16 * kByteUs + 2'500 + kByteUs), 255}, {us(8 * kByteUs + 365'000 + kByteUs), 220}},
                 0},
        // 100 step reports made every 500 us leave one per byte time: the
        // move's end, made with the last step, comes 101 byte times after the
        // first step report left, 53 ms after the carriage stopped.
        LineCase{"step_flood_delays_the_move_end",
                 fastCarriage(),
                 {{0, {31, 6, 5, 1, 101, 4, 1, 0}}},
                 {{us(8 * kByteUs + 500 + 101 * kByteUs), 127}},
                 100}),
    [](const auto& info) { return std::string(info.param.name); });

// Frame boundaries: nothing but the count marks them. A board whose eighth
// byte is not 0 has lost count; it drops bytes up to and including the next
// 0 and counts afresh from the byte after it. On the 960-byte line each byte
// lands a byte's time after the one before it.
struct Sent {
    int64_t atUs;
    std::vector<uint8_t> bytes;
};

struct FramingCase {
    const char* name;
    std::vector<Sent> sent;
    std::vector<FramedBytes::Kind> read;
    std::vector<Expected> reports;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

using Read = FramedBytes::Kind;

// The console's first frames, a stray 0, a reset pulse whose frames it
// shifts, and the carriage 100 steps towards fret 1: a board that cuts every
// eight bytes reads "0 1 6 5 1 101 1 1", drivers off, and never moves again.
const std::vector<uint8_t> kStrayByteStream{0, 7, 1, 1, 1, 1, 1, 0,
                                            1, 6, 1, 1, 1, 1, 1, 0,
                                            0,
                                            31, 2, 1, 1, 1, 1, 1, 0,
                                            31, 6, 1, 1, 1, 1, 1, 0,
                                            1, 6, 5, 1, 101, 1, 1, 0};

std::vector<FramedBytes> sendAll(SimulatedBoard& board, const std::vector<Sent>& sent, std::vector<Expected>& got) {
    std::vector<FramedBytes> read;
    for (const Sent& s : sent) {
        for (const BoardReport& r : board.advanceTo(s.atUs)) got.push_back({r.atUs, r.code});
        for (FramedBytes& f : board.receiveBytes(s.bytes, s.atUs)) read.push_back(std::move(f));
    }
    for (const BoardReport& r : board.advanceTo(60'000'000)) got.push_back({r.atUs, r.code});
    return read;
}

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, CountsFramesAsTheFirmwareDoes) {
    const FramingCase& c = GetParam();
    SimulatedBoard board;
    std::vector<Expected> got;
    std::vector<Read> kinds;
    for (const FramedBytes& f : sendAll(board, c.sent, got)) kinds.push_back(f.kind);
    EXPECT_EQ(got, c.reports);
    EXPECT_EQ(kinds, c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FramingTest,
    ::testing::Values(
        // The last frame's eighth byte is the 41st: it lands at 42,708 us, the
        // carriage takes 125 ms and its 127 a byte's time.
        FramingCase{"a_stray_byte_costs_the_frame_it_shifts",
                    {{0, kStrayByteStream}},
                    {Read::Frame, Read::Frame, Read::LostCount, Read::Skipped, Read::Frame, Read::Frame},
                    {{168'750, 127}}},
        // The stray byte and the frame it shifts are lost; the next frame,
        // counted afresh from its 0, lands after 17 bytes: the selector's 10
        // steps take 25 ms.
        FramingCase{"a_stray_byte_before_a_frame",
                    {{0, {0}}, {0, {1, 6, 3, 1, 11, 1, 1, 0}}, {0, {1, 6, 3, 1, 11, 1, 1, 0}}},
                    {Read::LostCount, Read::Skipped, Read::Frame},
                    {{us(17 * kByteUs) + 25'000 + us(kByteUs), 255}}},
        // A frame with no 0 at its end: the board drops the lift after it up
        // to the lift's 0, and the carriage frame after that runs.
        FramingCase{"an_eighth_byte_not_0_mid_stream",
                    {{0, {1, 6, 3, 1, 11, 1, 1, 0}},
                     {100'000, {1, 6, 5, 1, 11, 4, 1, 1}},
                     {100'000, {1, 6, 17, 1, 200, 1, 1, 0}},
                     {100'000, {1, 6, 5, 1, 11, 4, 1, 0}}},
                    {Read::Frame, Read::LostCount, Read::Skipped, Read::Frame},
                    {{us(8 * kByteUs) + 25'000 + us(kByteUs), 255},
                     {100'000 + us(24 * kByteUs) + 12'500 + us(kByteUs), 127}}},
        // Skipping goes on across calls until a 0 comes.
        FramingCase{"looking_for_a_0_across_calls",
                    {{0, {1, 6, 3, 1, 11, 1, 1, 1}}, {0, {5, 5}}, {0, {5, 0}}, {0, {1, 6, 3, 1, 11, 1, 1, 0}}},
                    {Read::LostCount, Read::Skipped, Read::Skipped, Read::Frame},
                    {{us(20 * kByteUs) + 25'000 + us(kByteUs), 255}}},
        // A frame in two parts far apart is acted on when its eighth byte lands.
        FramingCase{"a_frame_in_two_parts_acts_on_its_last_byte",
                    {{5'000, {1, 6, 3}}, {200'000, {1, 11, 1, 1, 0}}},
                    {Read::Frame},
                    {{200'000 + us(5 * kByteUs) + 25'000 + us(kByteUs), 255}}}),
    [](const auto& info) { return std::string(info.param.name); });

// However the bytes come in calls, the board reads the same frames and
// answers at the same microseconds as for the stream in one piece.
TEST(Framing, BytesSplitAtAnyOffsetReadAsInOnePiece) {
    const std::vector<uint8_t>& stream = kStrayByteStream;
    std::vector<Expected> whole;
    SimulatedBoard reference;
    const std::vector<FramedBytes> wholeRead = sendAll(reference, {{0, stream}}, whole);
    ASSERT_FALSE(whole.empty());
    std::vector<std::vector<uint8_t>> wholeFrames;
    for (const FramedBytes& f : wholeRead)
        if (f.kind == Read::Frame) wholeFrames.push_back(f.bytes);
    for (size_t at = 1; at < stream.size(); ++at) {
        SCOPED_TRACE(::testing::Message() << "split after byte " << at);
        const std::vector<uint8_t> head(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
        const std::vector<uint8_t> tail(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end());
        SimulatedBoard board;
        std::vector<Expected> got;
        std::vector<std::vector<uint8_t>> frames;
        for (const FramedBytes& f : sendAll(board, {{0, head}, {0, tail}}, got))
            if (f.kind == Read::Frame) frames.push_back(f.bytes);
        EXPECT_EQ(got, whole);
        EXPECT_EQ(frames, wholeFrames);
    }
    // And a byte at a time.
    std::vector<Sent> single;
    for (uint8_t b : stream) single.push_back({0, {b}});
    SimulatedBoard board;
    std::vector<Expected> got;
    sendAll(board, single, got);
    EXPECT_EQ(got, whole);
}

// A whole frame after a stray byte is read the way the board reads it, not
// as the frame it was sent as.
TEST(Framing, AWholeFrameAfterAStrayByteIsNotTheFrameActedOn) {
    SimulatedBoard board(idealLine());
    const uint8_t stray = 0;
    board.receiveBytes({&stray, 1}, 0);
    board.receive({1, 6, 3, 1, 11, 1, 1, 0}, 0);
    board.receive({1, 6, 5, 1, 11, 4, 1, 0}, 0);
    const std::vector<BoardReport> reports = board.advanceTo(1'000'000);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 127) << "the selector frame is lost, the carriage frame after its 0 runs";
    EXPECT_EQ(reports[0].atUs, 12'500);
}

// The two kinds of board: ours answers every move; one that keeps only the
// protocol's promise answers a frame whose count is more than one step, and
// a one-step frame brings nothing but its ticks. Ticks are alike in both.
// Behind an ideal line: selector 2,500 us a step, carriage 1,250, picker
// 3,333, presser 1,667.
struct AnswersCase {
    const char* name;
    std::vector<Timed> frames;
    std::vector<Expected> everyMove;  // the end and stage reports
    std::vector<Expected> promised;
};

void PrintTo(const AnswersCase& c, std::ostream* os) { *os << c.name; }

class AnswersTest : public ::testing::TestWithParam<AnswersCase> {};

struct Heard {
    std::vector<Expected> ends, ticks;
};

Heard playAnswering(SimulatedBoard::Answers answers, const std::vector<Timed>& frames) {
    SimulatedBoard::Rates rates = idealLine();
    rates.answers = answers;
    SimulatedBoard board(rates);
    Heard heard;
    const auto take = [&heard](const std::vector<BoardReport>& reports) {
        for (const BoardReport& r : reports) (IsTick(r.code) ? heard.ticks : heard.ends).push_back({r.atUs, r.code});
    };
    for (const Timed& t : frames) {
        take(board.advanceTo(t.atUs));
        board.receive(t.frame, t.atUs);
    }
    take(board.advanceTo(60'000'000));
    return heard;
}

TEST_P(AnswersTest, EachKindOfBoardAnswersItsMoves) {
    const AnswersCase& c = GetParam();
    const Heard every = playAnswering(SimulatedBoard::Answers::EveryMove, c.frames);
    const Heard promised = playAnswering(SimulatedBoard::Answers::Promised, c.frames);
    EXPECT_EQ(every.ends, c.everyMove);
    EXPECT_EQ(promised.ends, c.promised);
    EXPECT_EQ(promised.ticks, every.ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AnswersTest,
    ::testing::Values(
        AnswersCase{"one_step_of_the_selector_at_rest", {{0, {31, 6, 3, 1, 2, 1, 1, 0}}}, {{2'500, 255}}, {}},
        AnswersCase{"one_step_of_the_carriage_at_rest", {{0, {1, 6, 5, 1, 2, 4, 1, 0}}}, {{1'250, 127}}, {}},
        AnswersCase{"one_step_of_the_presser_down_at_rest", {{0, {1, 6, 17, 1, 2, 17, 1, 0}}}, {{1'667, 220}}, {}},
        AnswersCase{"one_step_up_of_the_presser_while_up", {{0, {1, 6, 17, 1, 2, 1, 1, 0}}}, {{0, 200}}, {}},
        // Home already: the run home reports at once, and from the other kind not at all.
        AnswersCase{"one_step_run_home_of_the_picker_at_home",
                    {{0, {7, 6, 9, 100, 100, 1, 1, 0}}, {100'000, {7, 6, 9, 1, 2, 1, 1, 0}}},
                    {{40'000, 140}, {100'000, 140}},
                    {{40'000, 140}}},
        // A one-step homing frame still seeks the whole way to its switch:
        // the run after it finds the selector there.
        AnswersCase{"one_step_homing_run_still_seeks_the_switch",
                    {{0, {29, 6, 3, 1, 2, 3, 1, 0}}, {200'000, {29, 6, 3, 100, 100, 3, 1, 0}}},
                    {{102'500, 100}, {200'000, 100}},
                    {{200'000, 100}}},
        // A single step for a running motor stops it, with no report from either kind.
        AnswersCase{"one_step_stops_each_running_motor",
                    {{0, {31, 6, 3, 1, 101, 1, 1, 0}},
                     {0, {31, 6, 5, 1, 101, 4, 1, 0}},
                     {0, {31, 6, 9, 1, 30, 9, 1, 0}},
                     {0, {31, 6, 17, 1, 220, 17, 1, 0}},
                     {10'000, {31, 6, 3, 1, 2, 1, 1, 0}},
                     {10'000, {31, 6, 5, 1, 2, 4, 1, 0}},
                     {10'000, {31, 6, 9, 1, 2, 9, 1, 0}},
                     {10'000, {31, 6, 17, 1, 2, 17, 1, 0}}},
                    {},
                    {}},
        AnswersCase{"a_count_of_0", {{0, {1, 6, 3, 1, 1, 1, 1, 0}}, {0, {31, 6, 5, 1, 1, 4, 1, 0}}}, {}, {}},
        AnswersCase{"a_two_step_move", {{0, {31, 6, 3, 1, 3, 1, 1, 0}}}, {{5'000, 255}}, {{5'000, 255}}},
        // 199 steps up with the presser up: no steps, and a count above one.
        AnswersCase{"a_lift_while_up", {{0, {1, 6, 17, 1, 200, 1, 1, 0}}}, {{0, 200}}, {{0, 200}}},
        // The homing the console sends: stages 2a and 3a are one-step frames,
        // and stage 4a's picker step finds the picker home.
        AnswersCase{"a_homing",
                    {{0, {1, 6, 17, 1, 200, 1, 1, 0}},
                     {800'000, {29, 6, 3, 100, 100, 3, 1, 0}},
                     {1'000'000, {27, 6, 3, 1, 2, 5, 1, 0}},
                     {1'000'000, {27, 6, 5, 100, 100, 5, 1, 0}},
                     {1'300'000, {7, 6, 5, 1, 2, 1, 1, 0}},
                     {1'300'000, {7, 6, 9, 100, 100, 1, 1, 0}},
                     {1'400'000, {31, 6, 9, 1, 2, 1, 1, 0}},
                     {1'400'000, {31, 6, 5, 2, 64, 1, 1, 0}},
                     {1'400'000, {31, 6, 2, 1, 142, 1, 1, 0}}},
                    {{0, 200}, {902'500, 100}, {1'002'500, 255}, {1'248'750, 120}, {1'301'250, 127},
                     {1'340'000, 140}, {1'797'500, 127}},
                    {{0, 200}, {902'500, 100}, {1'248'750, 120}, {1'340'000, 140}, {1'797'500, 127}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A listener that drops every step tick is woken only for the other
// reports: each must still reach it the moment it arrives, the ticks with
// them, and the board and the line must run exactly as for one that hears
// every tick.
struct Delivered {
    int64_t wokenUs;  // when the listener took it
    int64_t atUs;     // when it reached the console
    int code;
};

// The listener's loop: to the next frame or the next report, whichever comes first.
std::vector<Delivered> playScene(const std::vector<Timed>& frames, bool ticksHeard, size_t& wakes) {
    SimulatedBoard::Rates rates;
    rates.ticksHeard = ticksHeard;
    SimulatedBoard board(rates);
    std::vector<Delivered> out;
    size_t next = 0;
    wakes = 0;
    for (;;) {
        const std::optional<int64_t> report = board.nextReportUs();
        if (!report && next == frames.size()) break;
        const bool frameFirst = next < frames.size() && (!report || frames[next].atUs <= *report);
        const int64_t nowUs = frameFirst ? frames[next].atUs : *report;
        ++wakes;
        for (const BoardReport& r : board.advanceTo(nowUs)) out.push_back({nowUs, r.atUs, r.code});
        if (frameFirst) board.receive(frames[next++].frame, nowUs);
    }
    return out;
}

struct SceneCase {
    const char* name;
    std::vector<Timed> frames;
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class UnheardTicksTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(UnheardTicksTest, WakeTheListenerForEveryOtherReportOnTime) {
    size_t heardWakes = 0, unheardWakes = 0;
    const std::vector<Delivered> heard = playScene(GetParam().frames, true, heardWakes);
    const std::vector<Delivered> unheard = playScene(GetParam().frames, false, unheardWakes);
    ASSERT_EQ(heard.size(), unheard.size());
    size_t others = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "report " << i << ", code " << heard[i].code);
        EXPECT_EQ(unheard[i].code, heard[i].code);
        EXPECT_EQ(unheard[i].atUs, heard[i].atUs);
        EXPECT_EQ(heard[i].wokenUs, heard[i].atUs);
        if (heard[i].code >= 1 && heard[i].code <= 4) continue;
        ++others;
        EXPECT_EQ(unheard[i].wokenUs, unheard[i].atUs);
    }
    EXPECT_GT(others, 0u);
    EXPECT_LT(unheardWakes, heardWakes);
}

// Lead byte 31: a report for every step. Selector 3, carriage 5, picker 9, presser 17.
INSTANTIATE_TEST_SUITE_P(
    Scenes, UnheardTicksTest,
    ::testing::Values(
        // 1200 ticks a second against the line's 960: the ends wait behind them.
        SceneCase{"carriage_and_selector_flood_the_line",
                  {{0, {31, 6, 5, 1, 201, 4, 1, 0}}, {0, {31, 6, 3, 1, 121, 1, 1, 0}}}},
        // The second carriage frame runs when the first move ends, unreported.
        SceneCase{"a_move_queued_behind_a_running_one",
                  {{0, {31, 6, 5, 1, 101, 4, 1, 0}}, {20'000, {31, 6, 5, 1, 51, 0, 1, 0}}}},
        // The pick home comes while the swing right still runs: it waits, and
        // its report comes from a move no frame started then.
        SceneCase{"a_press_a_lift_and_a_pick",
                  {{0, {31, 6, 17, 1, 220, 17, 1, 0}},
                   {400'000, {31, 6, 17, 1, 41, 1, 1, 0}},
                   {400'000, {63, 6, 9, 1, 30, 9, 1, 0}},
                   {450'000, {63, 6, 9, 1, 60, 1, 1, 0}}}},
        SceneCase{"a_stop_frame_ends_a_ticking_move",
                  {{0, {31, 6, 3, 1, 101, 1, 1, 0}}, {30'000, {31, 6, 3, 1, 2, 1, 1, 0}},
                   {31'000, {31, 6, 5, 1, 21, 4, 1, 0}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The song player waits on end reports alone: an example song played in
// virtual time by a board that wakes it for no tick is the same play, each
// note's start, pick frame, pluck and damp to the microsecond.
TEST(UnheardTicks, PlayTheExampleSongsAsBefore) {
    for (const char* name : {"frere-jacques.song", "ode-to-joy.song", "twinkle-twinkle.song"}) {
        SongParseResult parsed = ParseSong(testing::ExampleSongText(name));
        ASSERT_TRUE(std::holds_alternative<Song>(parsed)) << name;
        for (const StrokeMode mode : {StrokeMode::Fixed, StrokeMode::Quick}) {
            SCOPED_TRACE(::testing::Message() << name << (mode == StrokeMode::Quick ? ", quick strokes" : ""));
            Song song = std::get<Song>(parsed);
            song.strokes = mode;
            SimulatedBoard::Rates deaf;
            deaf.ticksHeard = false;
            const SongTimeline heard = PlayInVirtualTime(song);
            const SongTimeline unheard = PlayInVirtualTime(song, deaf);
            ASSERT_TRUE(heard.completed);
            EXPECT_TRUE(unheard.completed);
            EXPECT_EQ(unheard.lengthMs, heard.lengthMs);
            ASSERT_EQ(unheard.notes.size(), heard.notes.size());
            for (size_t i = 0; i < heard.notes.size(); ++i) {
                EXPECT_EQ(unheard.notes[i].startMs, heard.notes[i].startMs) << "note " << i + 1;
                EXPECT_EQ(unheard.notes[i].pluckFrameMs, heard.notes[i].pluckFrameMs) << "note " << i + 1;
            }
            EXPECT_EQ(unheard.strings, heard.strings);
        }
    }
}

}  // namespace
}  // namespace fretlox

namespace fretlox {
namespace {

// A restart, as a reset of the board, with the presser down on the string:
// the drivers go off, the hello (230, then the version 20) goes out, and
// the presser's place is forgotten: a press is refused with 150 and the
// first lift runs to the top switch where one is fitted, else its whole
// travel, 240 steps at 600 a second, into the top stop, whatever its count.
// The board that answers only what the protocol promises is the first
// firmware, which says no hello.
TEST(BoardModel, ARestartSaysHelloAndForgetsThePresser) {
    struct Case {
        const char* name;
        SimulatedBoard::Answers answers;
        bool topSwitch;
        std::vector<BoardReport> expected;  // from the restart on
    };
    constexpr int64_t byteUs = 1'042;
    const std::vector<Case> cases{
        {"every answer, no top switch", SimulatedBoard::Answers::EveryMove, false,
         {{400'000 + byteUs, 230}, {400'000 + 2 * byteUs, 20}, {410'000 + byteUs, 150},
          {420'000 + 400'000 + byteUs, 200}, {900'000 + 365'000 + byteUs, 220}}},
        {"every answer, the top switch", SimulatedBoard::Answers::EveryMove, true,
         {{400'000 + byteUs, 230}, {400'000 + 2 * byteUs, 20}, {410'000 + byteUs, 150},
          {420'000 + 365'000 + byteUs, 200}, {900'000 + 365'000 + byteUs, 220}}},
        {"only what is promised", SimulatedBoard::Answers::Promised, false,
         {{410'000 + byteUs, 150}, {420'000 + 400'000 + byteUs, 200}, {900'000 + 365'000 + byteUs, 220}}},
    };
    const CommandFrame press{1, 6, 17, 1, 220, 17, 1, 0}, lift{1, 6, 17, 1, 200, 1, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedBoard::Rates rates;
        rates.answers = c.answers;
        SimulatedBoard board(rates);
        board.setPresserTopSwitch(c.topSwitch);
        const auto landingAt = [](int64_t us) { return us - 8 * 1'042 + 2; };
        board.receive(press, landingAt(0));
        board.advanceTo(400'000);
        ASSERT_EQ(board.position(4, 400'000), 219);
        board.restart();
        EXPECT_FALSE(board.motorsEnabled());
        EXPECT_FALSE(board.presserKnown());
        std::vector<BoardReport> reports;
        const auto take = [&](int64_t us) {
            for (const BoardReport& r : board.advanceTo(us)) reports.push_back(r);
        };
        take(landingAt(410'000));
        board.receive(press, landingAt(410'000));
        take(landingAt(420'000));
        board.receive(lift, landingAt(420'000));
        take(landingAt(900'000));
        EXPECT_EQ(board.position(4, board.nowUs()), 0);
        board.receive(press, landingAt(900'000));
        take(1'500'000);
        EXPECT_EQ(board.position(4, 1'500'000), 219);
        ASSERT_EQ(reports.size(), c.expected.size());
        for (size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].code, c.expected[i].code) << i;
            EXPECT_NEAR(reports[i].atUs, c.expected[i].atUs, 3) << i;
        }
    }
}

}  // namespace
}  // namespace fretlox
