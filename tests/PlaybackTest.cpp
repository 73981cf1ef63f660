#include <functional>

#include "Rig.h"
#include "core/Messages.h"
#include "core/motion/Positions.h"

namespace fretlox::testing {
namespace {

// A song played to its end against the simulated board; at each pluck,
// whether the presser stood on the string (219 steps down; a lift of 199
// leaves it 20 steps clear of the string).
std::vector<bool> pressedAtEachPluck(const std::string& notes, SimulatedBoard::Rates rates = {}) {
    Rig rig(rates);
    rig.homeAndLoad(notes);
    std::vector<bool> pressed;
    rig.sink.onFrame = [&](const CommandFrame& f) {
        if (f[0] == 63) pressed.push_back(rig.board().position(4, rig.board().nowUs()) >= SimulatedBoard::kPresserDown);
    };
    rig.controller.playSong();
    EXPECT_TRUE(rig.runFor(60000, [&] { return rig.console.status == kSongPlayedText; }))
        << rig.console.status << " " << (rig.console.boxes.empty() ? "" : rig.console.boxes.back().text);
    return pressed;
}

struct OpenCase {
    const char* name;
    const char* notes;
    std::vector<bool> pressed;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenString : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenString, IsPluckedWithThePresserUp) {
    EXPECT_EQ(pressedAtEachPluck(GetParam().notes), GetParam().pressed);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, OpenString,
    // A first note on fret 1 is pressed as the song starts, so it is given the
    // 400 ms the press needs before its pluck.
    ::testing::Values(OpenCase{"fret_3_then_0", "3\t1\t100\t\r\n0\t1\t100\t\r\n", {true, false}},
                      OpenCase{"fret_0_then_1", "0\t1\t100\t\r\n1\t1\t100\t\r\n", {false, true}},
                      OpenCase{"fret_1_then_0_then_0", "1\t2\t400\t\r\n0\t2\t100\t\r\n0\t2\t100\t\r\n",
                               {true, false, false}},
                      OpenCase{"fret_0_then_5_then_0", "0\t3\t100\t\r\n5\t3\t100\t\r\n0\t4\t100\t\r\n",
                               {false, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });


// A selector slower than the press (a quarter of its usual speed) brings the
// first note's 220 before the move's 255: the note still waits for both, and
// the song goes on.
TEST(FirstNoteOnFretOne, WaitsForItsPressWhicheverReportComesFirst) {
    SimulatedBoard::Rates slowSelector;
    slowSelector.selector = 100;
    EXPECT_EQ(pressedAtEachPluck("1\t6\t100\t;\r\n3\t6\t100\t;\r\n", slowSelector), (std::vector<bool>{true, true}));
}

// What the operator does while a song plays changes no frame of it: a
// fretboard click (one queued behind the mode change) and "Play Song" again
// (a double click) each once restarted a move from a place the mechanism had
// left, and drove the selector 17 steps past string 6.
struct MidSong {
    const char* name;
    std::function<void(Rig&, int)> act;
};

void PrintTo(const MidSong& c, std::ostream* os) { *os << c.name; }

std::vector<Sent> songFrames(const std::function<void(Rig&, int)>& act) {
    Rig rig{kSimulatedBoard};
    rig.homeAndLoad("8\t2\t173\t;\r\n1\t6\t100\t;\r\n");
    const int64_t start = rig.timers.nowMs();
    rig.controller.playSong();
    for (int i = 0; act && i < 40; ++i) {
        act(rig, i);
        rig.runFor(50);
    }
    EXPECT_TRUE(rig.runFor(60000, [&] { return rig.console.status == kSongPlayedText; })) << rig.console.status;
    EXPECT_LE(rig.board().position(1, rig.board().nowUs()), StringPosition(6));
    std::vector<Sent> frames = rig.framesFrom(start);
    for (Sent& s : frames) s.atMs -= start;
    return frames;
}

class DuringASong : public ::testing::TestWithParam<MidSong> {};

TEST_P(DuringASong, ChangesNoFrame) { EXPECT_EQ(songFrames(GetParam().act), songFrames(nullptr)); }

INSTANTIATE_TEST_SUITE_P(
    Actions, DuringASong,
    ::testing::Values(MidSong{"fretboard_clicks", [](Rig& r, int i) { r.controller.fretboardClick(1 + i % 12, i % 6); }},
                      MidSong{"play_again", [](Rig& r, int) { r.controller.playSong(); }}),
    [](const auto& info) { return std::string(info.param.name); });


// "Initialize" pressed while a song plays ends the song, then homes: the
// song's timers once ran on under the homing and planned the next note from
// where the song had left the robot, not from where the homing put it.
class InitializeDuringASong : public ::testing::TestWithParam<int> {};

TEST_P(InitializeDuringASong, EndsTheSongAndHomesWithinTheTravel) {
    Rig rig{kSimulatedBoard};
    rig.homeAndLoad("12\t6\t300\t;\r\n1\t1\t300\t;\r\n12\t6\t300\t;\r\n0\t1\t300\t;\r\n");
    bool withinTravel = true;
    rig.sink.onFrame = [&](const CommandFrame&) {
        const double selector = rig.board().position(1, rig.board().nowUs());
        const double carriage = rig.board().position(2, rig.board().nowUs());
        withinTravel = withinTravel && selector >= -1 && selector <= StringPosition(6) && carriage >= 0 &&
                       carriage <= FretPosition(12);
    };
    rig.controller.playSong();
    rig.runFor(GetParam());
    rig.console.statusHistory.clear();
    rig.controller.startHoming();
    EXPECT_TRUE(rig.runFor(30000, [&] { return rig.state().initialised; }));
    rig.runFor(30000);
    EXPECT_TRUE(withinTravel);
    ASSERT_FALSE(rig.console.statusHistory.empty());
    EXPECT_EQ(rig.console.statusHistory.front(), kSongCancelledText);
    EXPECT_TRUE(rig.console.songButtonsEnabled);
    EXPECT_TRUE(rig.state().initialised);
    EXPECT_EQ(rig.board().position(1, rig.board().nowUs()), StringPosition(1));
    EXPECT_EQ(rig.board().position(2, rig.board().nowUs()), FretPosition(1));
}

INSTANTIATE_TEST_SUITE_P(MsIntoTheSong, InitializeDuringASong, ::testing::Values(300, 900, 1200, 1800, 2500, 3000, 4000, 5000, 6000));

}  // namespace
}  // namespace fretlox::testing
