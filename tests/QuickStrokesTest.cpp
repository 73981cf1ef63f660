// Songs marked on line 2 for quick strokes move on as soon as the mechanism
// reports it is ready: on the lift's 200, on the picker's 112, after the
// swing time. Never at the guitar's expense.
#include "ExampleSongs.h"
#include "LandingWatch.h"
#include "Rig.h"
#include "core/motion/RobotSettings.h"
#include "core/motion/Pitch.h"
#include "core/song/SongFile.h"
#include "sound/SongSound.h"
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
                      MarkerCase{"leading_blank", " Strokes: quick", StrokeMode::Fixed},
                      MarkerCase{"legato", "Strokes: quick legato", StrokeMode::Legato},
                      MarkerCase{"legato_with_provenance", "Strokes: quick legato - from tune.mid", StrokeMode::Legato},
                      MarkerCase{"legato_run_on", "Strokes: quick legatissimo", StrokeMode::Quick},
                      MarkerCase{"legato_after_two_blanks_is_free_text", "Strokes: quick  legato", StrokeMode::Quick},
                      MarkerCase{"legato_alone", "Strokes: legato", StrokeMode::Fixed}),
    [](const auto& info) { return std::string(info.param.name); });

std::string quickSong(const std::string& notes) { return "Title: q\r\nStrokes: quick\r\n\r\n" + notes; }

// A quick song on the wire, frame by frame from "Play Song", on both kinds
// of board: every move and stroke with the quiet lead 1 (no step ticks come
// back), the lift 51 ms after the pick (it lands once the pick has sounded,
// while the swing goes on), the move on the lift's 200 once the picker is
// done (97 ms after a right pick, on the 112 after a left one, with no
// one-step frame after it), the press on arrival, the pick the note's length
// after the press's 220. Legato spends that length before the lift.
struct WireCase {
    const char* name;
    const char* line2;
    std::string notes;
    std::vector<Sent> frames;  // ms after "Play Song"
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

const Bytes kQuietLift{1, 6, 17, 1, 41, 1, 1, 0};
const Bytes kQuietPress{1, 6, 17, 1, 220, 17, 1, 0};
const Bytes kRight{63, 6, 9, 1, 30, 9, 1, 0};
const Bytes kLeft{63, 6, 9, 100, 100, 1, 1, 0};

class QuickWire : public ::testing::TestWithParam<std::tuple<WireCase, SimulatedBoard::Answers>> {};

TEST_P(QuickWire, OverlapsWhatMayOverlapAndWaitsOnTheReports) {
    const auto& [c, answers] = GetParam();
    SimulatedBoard::Rates rates;
    rates.answers = answers;
    Rig rig{rates};
    rig.homeAndLoad("");
    ScratchFiles files;
    rig.console.chosenFile = files.write("wire.song", std::string("Title: q\r\n") + c.line2 + "\r\n\r\n" + c.notes);
    rig.controller.loadSong();
    std::vector<int> ticks;
    rig.robot.onReport = [&](int64_t, uint8_t code) {
        if (code <= 4) ticks.push_back(code);
    };
    const int64_t t0 = rig.timers.nowMs();
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.console.status == kSongPlayedText; }));
    std::vector<Sent> frames = rig.framesFrom(t0);
    for (Sent& s : frames) s.atMs -= t0;
    EXPECT_EQ(frames, c.frames);
    EXPECT_TRUE(ticks.empty()) << ticks.size() << " ticks";
    EXPECT_TRUE(rig.board().faults().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Songs, QuickWire,
    ::testing::Combine(
        ::testing::Values(
            // The carriage's 90 steps report at 123, the press from the top
            // at 498. The pick at 499 sounds at 557.3; the lift lands at 558.3
            // and reports at 627, the carriage's 70 steps at 724, the press's
            // 40 at 801; the left pick's 112 at 1908 starts note 3 at once.
            WireCase{"fret_change_lifts_during_the_swing",
                     "Strokes: quick",
                     "3\t1\t1\t;\r\n5\t1\t1000\t;\r\n5\t1\t1000\t;\r\n",
                     {{1, {1, 6, 5, 1, 91, 4, 1, 0}},
                      {123, kQuietPress},
                      {499, kRight},
                      {550, kQuietLift},
                      {627, {1, 6, 5, 1, 71, 4, 1, 0}},
                      {724, kQuietPress},
                      {1801, kLeft},
                      {2908, kRight}}},
            // The same notes legato: the first rings 1000 ms more before the
            // lift, and the second is plucked on the 220, on time.
            WireCase{"legato_rings_into_the_move",
                     "Strokes: quick legato",
                     "3\t1\t1\t;\r\n5\t1\t1000\t;\r\n5\t1\t1000\t;\r\n",
                     {{1, {1, 6, 5, 1, 91, 4, 1, 0}},
                      {123, kQuietPress},
                      {499, kRight},
                      {1550, kQuietLift},
                      {1627, {1, 6, 5, 1, 71, 4, 1, 0}},
                      {1724, kQuietPress},
                      {1801, kLeft},
                      {2908, kRight}}},
            // Nothing crosses the strings with the presser down: a string
            // change on the same fret lifts, and presses again.
            WireCase{"string_change_on_a_fret_lifts_and_presses_again",
                     "Strokes: quick",
                     "3\t1\t1\t;\r\n3\t2\t1\t;\r\n",
                     {{1, {1, 6, 5, 1, 91, 4, 1, 0}},
                      {123, kQuietPress},
                      {499, kRight},
                      {550, kQuietLift},
                      {627, {1, 6, 3, 1, 18, 1, 1, 0}},
                      {679, kQuietPress},
                      {757, kLeft}}},
            // One open string: the next pick 97 ms after a right one, and 1 ms
            // after the 112 (in at 207) of a left one.
            WireCase{"one_string_paces_with_the_picker",
                     "Strokes: quick",
                     "0\t1\t1\t;\r\n0\t1\t1\t;\r\n0\t1\t1\t;\r\n",
                     {{2, kRight}, {100, kLeft}, {208, kRight}}},
            // Two open strings: the selector 97 ms after a right pick and on
            // the 112 after a left one; the pick 1 ms after its 255.
            WireCase{"two_strings_move_once_the_picker_is_done",
                     "Strokes: quick",
                     "0\t1\t1\t;\r\n0\t2\t1\t;\r\n0\t1\t1\t;\r\n",
                     {{2, kRight},
                      {99, {1, 6, 3, 1, 18, 1, 1, 0}},
                      {152, kLeft},
                      {259, {1, 6, 3, 1, 18, 2, 1, 0}},
                      {312, kRight}}}),
        ::testing::Values(SimulatedBoard::Answers::EveryMove, SimulatedBoard::Answers::Promised)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == SimulatedBoard::Answers::Promised ? "_promised" : "_every_move");
    });

// The three-note song of a fret change, legato: the first note rings until
// its lift, 1.0 s longer than with quick strokes alone, and the second is
// plucked when it is without legato.
TEST(QuickStrokes, LegatoRingsUntilTheLiftAndKeepsTheNextNoteOnTime) {
    const auto heard = [](const char* line2) {
        Rig rig{kSimulatedBoard};
        rig.homeAndLoad("");
        ScratchFiles files;
        rig.console.chosenFile = files.write(
            "legato.song", std::string("Title: q\r\n") + line2 + "\r\n\r\n3\t1\t1\t;\r\n5\t1\t1000\t;\r\n5\t1\t1000\t;\r\n");
        rig.controller.loadSong();
        rig.controller.playSong();
        EXPECT_TRUE(rig.runFor(20000, [&] { return rig.console.status == kSongPlayedText; }));
        rig.board().advanceTo(rig.board().nowUs() + 100000);  // the last swing has crossed
        return rig.board().takeStringEvents();
    };
    const std::vector<StringEvent> quick = heard("Strokes: quick"), legato = heard("Strokes: quick legato");
    const auto kinds = [](const std::vector<StringEvent>& events) {
        std::vector<std::pair<StringEvent::Kind, int>> out;
        for (const StringEvent& e : events) out.push_back({e.kind, e.pitch});
        return out;
    };
    // Pluck G, damp it at the lift, pluck A (5th fret), A again: no damp
    // between the last two, as nothing moves.
    const std::vector<std::pair<StringEvent::Kind, int>> want{
        {StringEvent::Kind::Pluck, 67}, {StringEvent::Kind::Damp, 67}, {StringEvent::Kind::Pluck, 69},
        {StringEvent::Kind::Pluck, 69}};
    ASSERT_EQ(kinds(quick), want);
    ASSERT_EQ(kinds(legato), want);
    EXPECT_EQ(legato[0].atUs, quick[0].atUs);
    EXPECT_EQ(legato[1].atUs - quick[1].atUs, 1000000) << "the lift waits the second note's length";
    EXPECT_EQ(legato[2].atUs, quick[2].atUs) << "the second note on time";
    EXPECT_EQ(legato[3].atUs, quick[3].atUs);
    // Silent only for the way to the next note: the lift, the move, the press
    // and the pick's half swing, with the frames and reports between them.
    EXPECT_LT(legato[2].atUs - legato[1].atUs, 300000);
}

struct ClearCase {
    const char* name;
    std::string notes;
    size_t moves;  // selector and carriage frames of the song
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class PresserClear : public ::testing::TestWithParam<std::tuple<ClearCase, const char*, SimulatedBoard::Answers>> {};

// Nothing moves across or along the strings while the presser touches one
// (within 30 steps of it) or goes down, nor while the picker swings; each
// note sounds its place.
TEST_P(PresserClear, BeforeEveryCarriageOrSelectorMove) {
    const auto& [c, line2, answers] = GetParam();
    SimulatedBoard::Rates rates;
    rates.answers = answers;
    LandingWatch watch(rates);
    Rig rig(watch, rates);
    rig.homeAndLoad("");
    ScratchFiles files;
    rig.console.chosenFile = files.write("clear.song", std::string("Title: c\r\n") + line2 + "\r\n\r\n" + c.notes);
    rig.controller.loadSong();
    const size_t homing = watch.seen.size();
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.console.status == kSongPlayedText; }));
    ASSERT_EQ(watch.seen.size() - homing, c.moves);
    for (size_t i = homing; i < watch.seen.size(); ++i) {
        const LandingWatch::Seen& s = watch.seen[i];
        SCOPED_TRACE(::testing::Message() << "move " << i - homing + 1 << " (motor " << s.motor << ")");
        EXPECT_LT(s.presser, SimulatedBoard::kPresserDown - SimulatedBoard::kPresserClearance);
        EXPECT_FALSE(s.presserGoingDown);
        EXPECT_FALSE(s.pickerMoving);
    }
    EXPECT_TRUE(watch.model.faults().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PresserClear,
    ::testing::Combine(
        ::testing::Values(
            ClearCase{"fret_change", "3\t1\t1\t;\r\n5\t1\t1\t;\r\n", 2},
            ClearCase{"string_change_on_the_same_fret", "3\t1\t1\t;\r\n3\t4\t1\t;\r\n", 2},
            ClearCase{"fret_and_string_change", "3\t1\t1\t;\r\n7\t6\t1\t;\r\n", 3},
            ClearCase{"to_the_open_string", "5\t2\t1\t;\r\n0\t2\t1\t;\r\n", 3},
            ClearCase{"from_the_open_string", "0\t3\t1\t;\r\n4\t5\t1\t;\r\n", 3},
            ClearCase{"first_note_on_fret_1_off_string_1", "1\t6\t1\t;\r\n1\t2\t1\t;\r\n", 2},
            ClearCase{"fret_1_to_its_open_string_moves_nothing", "1\t3\t1\t;\r\n0\t3\t1\t;\r\n0\t4\t1\t;\r\n", 2},
            ClearCase{"to_fret_12_and_back", "2\t2\t1\t;\r\n12\t2\t1\t;\r\n2\t3\t1\t;\r\n", 5}),
        ::testing::Values("Strokes: quick", "Strokes: quick legato"),
        ::testing::Values(SimulatedBoard::Answers::EveryMove, SimulatedBoard::Answers::Promised)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::string(std::get<1>(info.param)).find("legato") != std::string::npos ? "_legato" : "_quick") +
               (std::get<2>(info.param) == SimulatedBoard::Answers::Promised ? "_promised" : "_every_move");
    });

// "Stop Song" while a legato note rings before its move (or its lift):
// the move and the pluck it waited for do not go out after the stop.
TEST(QuickStrokes, StopDuringALegatoHoldSendsNothingMore) {
    for (const char* notes : {"0\t1\t1\t;\r\n0\t2\t2000\t;\r\n", "3\t1\t1\t;\r\n5\t1\t2000\t;\r\n"}) {
        SCOPED_TRACE(notes);
        Rig rig{kSimulatedBoard};
        rig.homeAndLoad("");
        ScratchFiles files;
        rig.console.chosenFile =
            files.write("stop.song", std::string("Title: s\r\nStrokes: quick legato\r\n\r\n") + notes);
        rig.controller.loadSong();
        const int64_t t0 = rig.timers.nowMs();
        rig.controller.playSong();
        rig.runFor(1000);
        const size_t before = rig.framesFrom(t0).size();
        rig.controller.stopSong();
        ASSERT_TRUE(rig.runFor(5000, [&] { return rig.console.status == kSongCancelledText; }));
        rig.runFor(5000);
        EXPECT_EQ(rig.framesFrom(t0).size(), before);
    }
}

// A robot slower than the one planned for (presser, carriage and selector
// at half their rates; the picker as set) plays a legato song late, never
// wrong: every step waits for its report, so each note sounds its pitch,
// none muted, nothing dragged, each pluck no earlier than planned.
TEST(QuickStrokes, ASlowerRobotPlaysLegatoLateNeverWrong) {
    const std::string notes = "3\t1\t300\t;\r\n5\t2\t200\t;\r\n0\t2\t100\t;\r\n7\t4\t400\t;\r\n7\t3\t1\t;\r\n";
    const auto plucks = [&](const SimulatedBoard::Rates& rates) {
        Rig rig{rates};
        rig.homeAndLoad("");
        ScratchFiles files;
        rig.console.chosenFile = files.write("slow.song", "Title: s\r\nStrokes: quick legato\r\n\r\n" + notes);
        rig.controller.loadSong();
        rig.controller.playSong();
        EXPECT_TRUE(rig.runFor(20000, [&] { return rig.console.status == kSongPlayedText; }));
        rig.board().advanceTo(rig.board().nowUs() + 100000);
        EXPECT_TRUE(rig.board().faults().empty());
        std::vector<StringEvent> out;
        for (const StringEvent& e : rig.board().takeStringEvents())
            if (e.kind == StringEvent::Kind::Pluck) out.push_back(e);
        return out;
    };
    SimulatedBoard::Rates slow;
    slow.selector /= 2;
    slow.carriage /= 2;
    slow.presser /= 2;
    const std::vector<StringEvent> planned = plucks({}), late = plucks(slow);
    const std::vector<int> pitches{67, 64, 59, 57, 62};
    ASSERT_EQ(planned.size(), pitches.size());
    ASSERT_EQ(late.size(), pitches.size());
    for (size_t k = 0; k < pitches.size(); ++k) {
        EXPECT_EQ(planned[k].pitch, pitches[k]) << "note " << k + 1;
        EXPECT_EQ(late[k].pitch, pitches[k]) << "note " << k + 1;
        EXPECT_FALSE(late[k].muted) << "note " << k + 1;
        EXPECT_GE(late[k].atUs, planned[k].atUs) << "note " << k + 1;
    }
    EXPECT_GT(late.back().atUs, planned.back().atUs);
}

// The benchmark's pace songs, quick and legato, as the renderer plays them:
// every note plucked once, in order, at its place's pitch, none muted, and
// the sound file holds exactly those plucks.
TEST(QuickStrokes, ThePaceSongsRenderWithExactlyTheirPlucks) {
    std::vector<std::pair<const char*, std::vector<std::pair<int, int>>>> songs{
        {"one open string", {}}, {"two strings", {}}, {"fret changes", {}}, {"a scale", {}}};
    for (int i = 0; i < 40; ++i) {
        songs[0].second.push_back({0, 1});
        songs[1].second.push_back({0, 1 + i % 2});
        songs[2].second.push_back({2 + i % 2, 1});
    }
    // E major over two octaves, up and down, in the first position.
    songs[3].second = {{0, 6}, {2, 6}, {4, 6}, {0, 5}, {2, 5}, {4, 5}, {1, 4}, {2, 4}, {4, 4}, {1, 3}, {2, 3},
                       {4, 3}, {2, 2}, {4, 2}, {0, 1}};
    for (int k = 13; k >= 0; --k) songs[3].second.push_back(songs[3].second[static_cast<size_t>(k)]);
    ScratchFiles files;
    for (const StrokeMode mode : {StrokeMode::Quick, StrokeMode::Legato})
        for (const auto& [what, places] : songs) {
            SCOPED_TRACE(::testing::Message() << what << (mode == StrokeMode::Legato ? ", legato" : ""));
            Song song;
            song.strokes = mode;
            for (const auto& [fret, string] : places)
                song.notes.push_back({static_cast<int16_t>(fret), static_cast<int16_t>(string), 1, ""});
            const SongTimeline timeline = PlayInVirtualTime(song);
            ASSERT_TRUE(timeline.completed);
            ASSERT_EQ(timeline.plucks.size(), places.size());
            for (size_t k = 0; k < places.size(); ++k)
                EXPECT_EQ(timeline.plucks[k].pitch, SoundedPitch(places[k].second, places[k].first, places[k].first != 0))
                    << "note " << k + 1;
            for (const StringEvent& e : timeline.strings) EXPECT_FALSE(e.muted);
            const SongSound sound = WriteSongSound(song, files.keep(scratchPath("pace.wav")));
            ASSERT_TRUE(sound.written) << sound.why;
            EXPECT_EQ(sound.plucks, static_cast<int>(places.size()));
        }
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
