#include <filesystem>
#include <fstream>

#include "Rig.h"
#include "core/Messages.h"
#include "core/song/TimeLeft.h"
#include "timeline/SongTimeline.h"

namespace fretlox::testing {
namespace {

const char* kFourNotes =
    "Title: Four\r\n\r\n\r\n"
    "3\t2\t300\ta;\r\n"
    "5\t2\t200\tb;\r\n"
    "0\t1\t400\tc;\r\n"
    "2\t3\t250\td;\r\n";

// A homed robot on the simulated board with a song loaded.
class Player : public ::testing::Test {
protected:
    void SetUp() override {
        rig.controller.startUp();
        rig.controller.applyEnableMotors(true);
        rig.home();
        path = scratchPath("song.song");
        std::ofstream(path, std::ios::binary) << kFourNotes;
        rig.console.chosenFile = path;
    }
    void TearDown() override { std::filesystem::remove(path); }
    void load() { rig.controller.loadSong(); }
    bool playToTheEnd(int64_t limitMs = 60000) {
        return rig.runFor(limitMs, [&] { return rig.console.status == kSongPlayedText; });
    }
    // The frames from the first pick of note k on, with times from that pick.
    static std::vector<Sent> fromPick(const std::vector<Sent>& frames, int k) {
        std::vector<Sent> out;
        int picks = 0;
        for (const Sent& s : frames) {
            if (s.bytes[0] == 63) ++picks;
            if (picks >= k) out.push_back(s);
        }
        for (Sent& s : out) s.atMs -= out.front().atMs;
        return out;
    }
    Rig rig{kSimulatedBoard};
    std::string path;
};

// Pause takes effect at the boundary after the note under way: its pluck
// goes out, then nothing until Resume, then the rest exactly as unpaused.
TEST_F(Player, PauseWaitsForTheNoteBoundaryAndResumeGoesOnAsIfUnpaused) {
    load();
    const int64_t t0 = rig.timers.nowMs();
    rig.controller.playSong();
    ASSERT_TRUE(playToTheEnd());
    const std::vector<Sent> unpaused = fromPick(rig.framesFrom(t0), 2);

    rig.home();
    load();
    const int64_t t1 = rig.timers.nowMs();
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.console.status.rfind("Playing note 2 of 4", 0) == 0; }));
    rig.controller.pauseSong();
    EXPECT_EQ(rig.console.player, PlayerState::Pausing);
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.console.player == PlayerState::Paused; }));
    EXPECT_EQ(rig.console.status, "Paused after note 2 of 4");
    const size_t sentWhenPaused = rig.sink.sent.size();
    rig.runFor(5000);
    EXPECT_EQ(rig.sink.sent.size(), sentWhenPaused) << "nothing goes out while paused";
    rig.controller.selectMode(Mode::Manual);
    EXPECT_EQ(rig.console.mode, Mode::Automatic) << "no mode change while paused";
    rig.controller.resumeSong();
    ASSERT_TRUE(playToTheEnd());
    EXPECT_EQ(fromPick(rig.framesFrom(t1), 2).size(), unpaused.size());
    std::vector<Sent> paused = fromPick(rig.framesFrom(t1), 2);
    // From note 3's start on the frames are the same, shifted by the pause.
    auto fromNote3 = [](std::vector<Sent> frames) {
        frames.erase(frames.begin(), frames.begin() + 2);  // note 2's pick and the picker's home step
        const int64_t first = frames.front().atMs;
        for (Sent& s : frames) s.atMs -= first;
        return frames;
    };
    EXPECT_EQ(fromNote3(paused), fromNote3(unpaused));
}

TEST_F(Player, StopWhilePausedEndsTheSong) {
    load();
    rig.controller.playSong();
    rig.controller.pauseSong();
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.console.player == PlayerState::Paused; }));
    rig.controller.stopSong();
    rig.runFor(1000);
    EXPECT_EQ(rig.console.status, kSongCancelledText);
    EXPECT_EQ(rig.console.player, PlayerState::Idle);
    EXPECT_TRUE(rig.console.modeOptionsEnabled);
}

// Each note waits its length × 100 / tempo between the moment the mechanism
// stands and the pluck; the mechanical waits stay as they are.
struct TempoCase {
    const char* name;
    int percent;
};

void PrintTo(const TempoCase& c, std::ostream* os) { *os << c.name; }

class Tempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P(Tempo, ScalesTheNoteLengthsOnly) {
    Rig rig;
    rig.startUp();
    rig.home();
    const std::string path = scratchPath("same-place.song");
    // One place throughout: nothing moves, so each note waits only its length.
    std::ofstream(path, std::ios::binary) << "T\r\n\r\n\r\n1\t1\t300\t\r\n1\t1\t200\t\r\n1\t1\t1000\t\r\n";
    rig.console.chosenFile = path;
    rig.controller.loadSong();
    std::filesystem::remove(path);
    rig.controller.setTempo(GetParam().percent);
    rig.controller.playSong();
    std::vector<int64_t> noteStarts, picks;
    for (int t = 0; t < 10000; ++t) {
        const size_t statuses = rig.console.statusHistory.size();
        const size_t sent = rig.sink.sent.size();
        rig.timers.advance(1);
        if (rig.console.statusHistory.size() > statuses &&
            rig.console.statusHistory.back().rfind("Playing note", 0) == 0)
            noteStarts.push_back(rig.now());
        for (size_t i = sent; i < rig.sink.sent.size(); ++i) {
            if (rig.sink.sent[i].bytes[0] == 63) picks.push_back(rig.sink.sent[i].atMs);
            if (rig.sink.sent[i].bytes == pressFrame()) rig.report({220});  // the first note's press
        }
        if (!picks.empty() && rig.sink.sent.back().bytes == pickLeftFrame()) rig.report({112});
    }
    ASSERT_EQ(picks.size(), 3u);
    ASSERT_EQ(noteStarts.size(), 3u);
    const int lengths[] = {300, 200, 1000};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(picks[i] - noteStarts[i], lengths[i] * 100.0 / GetParam().percent, 1) << "note " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Percent, Tempo,
                         ::testing::Values(TempoCase{"half", 50}, TempoCase{"as_written", 100},
                                           TempoCase{"double", 200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TempoSteps, StayWithin25To200InStepsOf5) {
    EXPECT_EQ(ScaledLengthMs(300, 50), 600);
    EXPECT_EQ(ScaledLengthMs(1, 200), 1) << "a note lasts at least 1 ms";
    Rig rig;
    rig.startUp();
    for (auto [asked, expect] : {std::pair{10, 25}, {250, 200}, {97, 95}, {100, 100}}) {
        rig.controller.setTempo(asked);
        EXPECT_EQ(rig.controller.snapshot().tempoPercent, expect) << asked;
    }
}

// The prediction from the virtual run holds against the run itself: at every
// note start, the time left is what remains, within 1 %; for a song marked
// for quick strokes too, with the robot's own settings.
struct TimeLeftCase {
    const char* name;
    const char* line2;
    RobotSettings settings;
};

void PrintTo(const TimeLeftCase& c, std::ostream* os) { *os << c.name; }

class TimeLeftOfAPlayer : public ::testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeftOfAPlayer, AtEachNoteStartIsWhatRemains) {
    const TimeLeftCase& c = GetParam();
    std::string text = kFourNotes;
    text.replace(text.find("\r\n") + 2, 0, c.line2);
    const Song song = std::get<Song>(ParseSong(text));
    const auto prediction = PredictSong(song, c.settings);
    ASSERT_TRUE(prediction.has_value());
    Rig rig{kSimulatedBoard};
    rig.controller.setRobotSettings(c.settings);
    rig.controller.setSongPredictor(PredictSong);
    rig.homeAndLoad(text.substr(text.find("3\t2")));
    // homeAndLoad writes its own first three lines: load the marked song.
    const std::string path = scratchPath("marked.song");
    std::ofstream(path, std::ios::binary) << text;
    rig.console.chosenFile = path;
    rig.controller.loadSong();
    std::filesystem::remove(path);
    const int64_t t0 = rig.timers.nowMs();
    std::vector<int64_t> starts;
    std::vector<std::string> texts;
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(60000, [&] {
        const std::string& s = rig.console.status;
        if (s.rfind("Playing note ", 0) == 0 && (texts.empty() || texts.back().substr(0, 20) != s.substr(0, 20))) {
            starts.push_back(rig.timers.nowMs() - t0);
            texts.push_back(s);
        }
        return s == kSongPlayedText;
    }));
    const int64_t end = rig.timers.nowMs() - t0;
    EXPECT_NEAR(prediction->endMs, end, 0.01 * end + 1);
    ASSERT_EQ(starts.size(), 4u);
    std::vector<int> lengths;
    for (const SongNote& n : song.notes) lengths.push_back(n.lengthMs);
    TimeLeft left(*prediction, lengths);
    for (size_t k = 0; k < starts.size(); ++k) {
        const int64_t predicted = left.startNote(static_cast<int>(k) + 1, 100, starts[k]);
        EXPECT_NEAR(predicted, end - starts[k], 0.01 * (end - starts[k]) + 1) << "note " << k + 1;
        EXPECT_NE(texts[k].find(FormatMinutes(predicted) + " left"), std::string::npos) << texts[k];
    }
    EXPECT_EQ(FormatMinutes(0), "0:00");
    EXPECT_EQ(FormatMinutes(65'001), "1:06");
}

INSTANTIATE_TEST_SUITE_P(Strokes, TimeLeftOfAPlayer,
                         ::testing::Values(TimeLeftCase{"fixed", "", {}},
                                           TimeLeftCase{"quick", "Strokes: quick", {}},
                                           TimeLeftCase{"quick_slow_swing", "Strokes: quick", {250, 60}},
                                           TimeLeftCase{"legato", "Strokes: quick legato", {}},
                                           TimeLeftCase{"legato_slow_swing", "Strokes: quick legato", {250, 60}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The index moves on at each pick, before the next note starts: the second's
// tick of the time left once showed it, and "Playing note 5 of 4" after the
// last pick of every song it fell on.
TEST_F(Player, TheProgressNamesOnlyTheNoteUnderWay) {
    rig.controller.setSongPredictor(PredictSong);
    for (int lastMs = 100; lastMs <= 1000; lastMs += 100) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << "Title: Four\r\n\r\n\r\n3\t2\t300\ta;\r\n5\t2\t200\tb;\r\n0\t1\t400\tc;\r\n2\t3\t" << lastMs
            << "\td;\r\n";
        load();
        rig.console.statusHistory.clear();
        rig.controller.playSong();
        ASSERT_TRUE(playToTheEnd());
        for (const std::string& text : rig.console.statusHistory)
            EXPECT_EQ(text.find("Playing note 5"), std::string::npos) << text << ", last note " << lastMs << " ms";
        rig.home();
    }
}

// With Repeat on the end of the song homes the robot, no box, and plays it
// again, until Stop.
TEST_F(Player, RepeatHomesBetweenRoundsAndPlaysAgain) {
    load();
    rig.console.boxes.clear();
    rig.controller.setRepeat(true);
    const int64_t t0 = rig.timers.nowMs();
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(120000, [&] {
        const std::string& s = rig.console.status;
        return s.rfind("Playing note 1", 0) == 0 && s.find("round 3") != std::string::npos;
    })) << rig.console.status;
    rig.controller.stopSong();
    ASSERT_TRUE(rig.runFor(60000, [&] { return rig.console.status == kSongCancelledText; }));
    EXPECT_TRUE(rig.console.boxes.empty()) << rig.console.boxes.front().text;

    // Picks of rounds 1 and 2, each followed by the homing's stage-1 run (lead 29).
    std::vector<int> leads;
    for (const Sent& s : rig.framesFrom(t0))
        if (s.bytes[0] == 63 || s.bytes[0] == 29) leads.push_back(s.bytes[0]);
    const std::vector<int> round{63, 63, 63, 63, 29};
    ASSERT_GE(leads.size(), 10u);
    EXPECT_EQ(std::vector<int>(leads.begin(), leads.begin() + 5), round);
    EXPECT_EQ(std::vector<int>(leads.begin() + 5, leads.begin() + 10), round);
}

}  // namespace
}  // namespace fretlox::testing
