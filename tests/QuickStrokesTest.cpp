// Songs marked on line 2 for quick strokes move on as soon as the mechanism
// reports it is ready: on the lift's 200, on the picker's 112, after the
// swing time. Never at the guitar's expense.
#include "ExampleSongs.h"
#include "Rig.h"
#include "core/motion/RobotSettings.h"
#include "core/song/SongFile.h"
#include "timeline/SongTimeline.h"

namespace fretlox::testing {
namespace {

struct MarkerCase {
    const char* name;
    const char* line2;
    StrokeMode mode;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class LineTwo : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(LineTwo, DecidesTheStrokes) {
    const MarkerCase& c = GetParam();
    const std::string text = std::string("Title: t\r\n") + c.line2 + "\r\nfret\tstring\tms\tlyric\r\n1\t2\t300\ta;\r\n";
    const SongParseResult parsed = ParseSong(text);
    ASSERT_TRUE(std::holds_alternative<Song>(parsed));
    EXPECT_EQ(std::get<Song>(parsed).strokes, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, LineTwo,
    ::testing::Values(MarkerCase{"absent", "Traditional", StrokeMode::Fixed},
                      MarkerCase{"empty", "", StrokeMode::Fixed},
                      MarkerCase{"exact", "Strokes: quick", StrokeMode::Quick},
                      MarkerCase{"with_provenance", "Strokes: quick  imported from tune.mid by fretlox-import",
                                 StrokeMode::Quick},
                      MarkerCase{"misspelt", "Strokes: quik", StrokeMode::Fixed},
                      MarkerCase{"other_case", "strokes: quick", StrokeMode::Fixed},
                      MarkerCase{"run_on", "Strokes: quickly", StrokeMode::Fixed},
                      MarkerCase{"leading_blank", " Strokes: quick", StrokeMode::Fixed}),
    [](const auto& info) { return std::string(info.param.name); });

std::string quickSong(const std::string& notes) { return "Title: q\r\nStrokes: quick\r\n\r\n" + notes; }

// The chain on the wire: the move on the 200 of a short lift, the next note
// on 112 after a left pick and a swing time after a right one.
TEST(QuickStrokes, MoveOnTheRobotsReports) {
    Rig rig{kSimulatedBoard};
    rig.homeAndLoad("");  // started, enabled, homed
    const std::string path = scratchPath("quick.song");
    std::ofstream(path, std::ios::binary) << quickSong("3\t1\t50\t;\r\n5\t1\t50\t;\r\n5\t1\t50\t;\r\n");
    rig.console.chosenFile = path;
    rig.controller.loadSong();
    std::vector<std::pair<int64_t, int>> reports;
    rig.robot.onReport = [&](int64_t atMs, uint8_t code) {
        if (code > 4) reports.push_back({atMs, code});
    };
    const int64_t t0 = rig.timers.nowMs();
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(10000, [&] { return rig.console.status == kSongPlayedText; }));

    const auto reportAt = [&](int code, size_t nth) -> int64_t {
        for (const auto& [at, c] : reports)
            if (c == code && nth-- == 0) return at;
        return -1;
    };
    const std::vector<Sent> frames = rig.framesFrom(t0);
    const auto frameAt = [&](const Bytes& bytes, size_t nth) -> int64_t {
        for (const Sent& s : frames)
            if (s.bytes == bytes && nth-- == 0) return s.atMs;
        return -1;
    };
    // Note 1: no lift before the first note, the move at once.
    EXPECT_EQ(frameAt({31, 6, 5, 1, 91, 4, 1, 0}, 0), t0 + 1);
    // Note 2: a 40-step lift; the carriage goes when its 200 is in.
    const int64_t lift = frameAt({31, 6, 17, 1, 41, 1, 1, 0}, 0);
    ASSERT_GE(lift, 0);
    const int64_t lifted = reportAt(200, 0);
    ASSERT_GT(lifted, lift);
    EXPECT_EQ(frameAt({31, 6, 5, 1, 71, 4, 1, 0}, 0), lifted);
    // Note 1 was picked right: note 2 started one swing time after it, its
    // lift with it. Note 2 was picked left: note 3 starts on the 112.
    EXPECT_EQ(lift, frameAt({63, 6, 9, 1, 30, 9, 1, 0}, 0) + kDefaultSwingMs);
    EXPECT_EQ(rig.state().noteIndex, 4);
    const int64_t home = reportAt(112, 0);
    ASSERT_GE(home, 0);
    EXPECT_EQ(frameAt({63, 6, 9, 1, 30, 9, 1, 0}, 1), home + 50) << "note 3 stands: its length runs from the 112";
    EXPECT_TRUE(rig.board().faults().empty());
}

// Songs that jump the neck, cross strings, alternate open and fretted notes
// and repeat: none drags a string, catches the picker or mutes a pluck.
TEST(QuickStrokes, NeverHarmTheGuitar) {
    const std::vector<std::string> songs{
        "1\t1\t1\t;\r\n12\t6\t1\t;\r\n1\t6\t1\t;\r\n12\t1\t1\t;\r\n",
        "0\t1\t1\t;\r\n3\t2\t1\t;\r\n0\t3\t1\t;\r\n5\t4\t1\t;\r\n0\t6\t1\t;\r\n7\t6\t1\t;\r\n",
        "2\t3\t1\t;\r\n2\t3\t1\t;\r\n3\t3\t1\t;\r\n3\t4\t1\t;\r\n4\t5\t1\t;\r\n0\t5\t1\t;\r\n0\t5\t1\t;\r\n",
        "5\t1\t200\t;\r\n6\t2\t10\t;\r\n7\t3\t1\t;\r\n8\t4\t300\t;\r\n9\t5\t1\t;\r\n10\t6\t1\t;\r\n11\t1\t1\t;\r\n",
    };
    for (const std::string& notes : songs) {
        Rig rig{kSimulatedBoard};
        rig.homeAndLoad("");
        const std::string path = scratchPath("quick.song");
        std::ofstream(path, std::ios::binary) << quickSong(notes);
        rig.console.chosenFile = path;
        rig.controller.loadSong();
        rig.controller.playSong();
        ASSERT_TRUE(rig.runFor(60000, [&] { return rig.console.status == kSongPlayedText; })) << notes;
        EXPECT_TRUE(rig.board().faults().empty()) << notes << rig.board().faults().size() << " faults";
    }
}

// The model sees the faults the quick chain must avoid: a pluck with the
// presser lifted less than its clearance is a dead note.
TEST(QuickStrokes, AStrokeWithinTheClearanceMutesThePluck) {
    Rig rig{kSimulatedBoard};
    rig.controller.setRobotSettings({kDefaultSwingMs, 20});
    rig.homeAndLoad("");
    const std::string path = scratchPath("quick.song");
    std::ofstream(path, std::ios::binary) << quickSong("3\t1\t1\t;\r\n0\t1\t1\t;\r\n");
    rig.console.chosenFile = path;
    rig.controller.loadSong();
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(10000, [&] { return rig.console.status == kSongPlayedText; }));
    ASSERT_FALSE(rig.board().faults().empty());
    EXPECT_EQ(rig.board().faults().back().kind, MechanismFault::Kind::MutedPluck);
}

Song exampleSong(const std::string& name) { return std::get<Song>(ParseSong(ExampleSongText(name))); }

// Same notes, same pitches, in at most 0.6 of the time.
TEST(QuickStrokes, TwinkleTwinkleInAtMostSixTenthsOfItsTime) {
    Song fixed = exampleSong("twinkle-twinkle.song");
    ASSERT_EQ(fixed.strokes, StrokeMode::Fixed);
    Song quick = fixed;
    quick.strokes = StrokeMode::Quick;
    const SongTimeline slow = PlayInVirtualTime(fixed), fast = PlayInVirtualTime(quick);
    ASSERT_TRUE(slow.completed && fast.completed);
    EXPECT_LE(fast.lengthMs, slow.lengthMs * 6 / 10) << fast.lengthMs << " ms against " << slow.lengthMs;
    ASSERT_EQ(fast.plucks.size(), slow.plucks.size());
    for (size_t i = 0; i < fast.plucks.size(); ++i) EXPECT_EQ(fast.plucks[i].pitch, slow.plucks[i].pitch) << i;
}

// What "Save sound..." renders is the song as it plays: a quick song's
// sound was once rendered at the fixed strokes' pace.
TEST(QuickStrokes, TheLoadedTuneKeepsItsMarker) {
    Rig rig{kSimulatedBoard};
    rig.homeAndLoad("");
    const std::string path = scratchPath("quick-tune.song");
    std::ofstream(path, std::ios::binary) << quickSong("3\t1\t50\t;\r\n5\t1\t50\t;\r\n");
    rig.console.chosenFile = path;
    rig.controller.loadSong();
    const auto tune = rig.controller.loadedTune();
    ASSERT_TRUE(tune.has_value());
    EXPECT_EQ(tune->song.strokes, StrokeMode::Quick);
    EXPECT_EQ(tune->song.notes.size(), 2u);
    EXPECT_EQ(tune->path, path);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace fretlox::testing
