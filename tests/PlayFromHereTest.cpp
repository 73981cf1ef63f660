// "Play from here": the song from a chosen note, after homing as every play.
// A song played from note k must go out as the song that opens on note k
// would: after the homing the presser is up and the mechanism at fret 1,
// whatever the notes before k would have left.
#include <filesystem>
#include <fstream>

#include "Rig.h"
#include "core/Messages.h"
#include "timeline/SongTimeline.h"

namespace fretlox::testing {
namespace {

std::string songText(const std::vector<std::string>& lines) {
    std::string text = "Title: t\r\n\r\n\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

struct Played {
    std::vector<Sent> frames;  // times from the play
    std::vector<std::string> statuses;
};

// Homed on the simulated board of this kind, the song loaded, played from
// `from` (0: "Play Song") to its end.
Played play(SimulatedBoard::Answers answers, const std::vector<std::string>& lines, int from) {
    Rig rig{kSimulatedBoard};
    rig.board().setAnswers(answers);
    rig.controller.setSongPredictor(PredictSong);
    rig.homedIn(Mode::Automatic);
    const std::string path = scratchPath("from-here.song");
    std::ofstream(path, std::ios::binary) << songText(lines);
    rig.console.chosenFile = path;
    rig.controller.loadSong();
    std::filesystem::remove(path);
    rig.sink.sent.clear();
    rig.console.statusHistory.clear();
    const int64_t t0 = rig.now();
    if (from == 0)
        rig.controller.playSong();
    else
        rig.controller.playSongFrom(from);
    EXPECT_TRUE(rig.runFor(120000, [&] { return rig.console.status == kSongPlayedText; }));
    Played out;
    for (Sent s : rig.sink.sent) {
        s.atMs -= t0;
        out.frames.push_back(s);
    }
    out.statuses = rig.console.statusHistory;
    return out;
}

struct FromHereCase {
    const char* name;
    std::vector<std::string> song;
    int from;
};

class PlayFromHere : public ::testing::TestWithParam<std::tuple<FromHereCase, SimulatedBoard::Answers>> {};

// Bytes and times on the wire equal those of the song cut to open on the
// note, on either kind of board.
TEST_P(PlayFromHere, SendsWhatTheSongOpeningThereSends) {
    const auto& [c, answers] = GetParam();
    const std::vector<std::string> rest(c.song.begin() + (c.from - 1), c.song.end());
    const Played fromHere = play(answers, c.song, c.from);
    const Played cut = play(answers, rest, 0);
    ASSERT_FALSE(fromHere.frames.empty());
    ASSERT_EQ(fromHere.frames.size(), cut.frames.size()) << c.name;
    for (size_t i = 0; i < cut.frames.size(); ++i) {
        EXPECT_EQ(fromHere.frames[i].bytes, cut.frames[i].bytes) << c.name << ", frame " << i;
        EXPECT_EQ(fromHere.frames[i].atMs, cut.frames[i].atMs) << c.name << ", frame " << i;
    }
}

const std::vector<std::string> kFretted{"3\t2\t300\ta;", "5\t2\t200\tb;", "7\t4\t250\tc;", "7\t5\t200\td;"};

INSTANTIATE_TEST_SUITE_P(
    Notes, PlayFromHere,
    ::testing::Combine(
        ::testing::Values(
            // The note before is fretted: no lift, the presser is up after the homing.
            FromHereCase{"after a fretted note", kFretted, 3},
            // Fret 1 opens where the homing leaves the carriage: pressed at once.
            FromHereCase{"a note on fret 1", {"5\t2\t300\ta;", "4\t3\t200\tb;", "1\t6\t250\tc;", "0\t1\t200\td;"}, 3},
            // On the fret before it, but that note was never played.
            FromHereCase{"the same fret as the note before",
                         {"2\t2\t300\ta;", "6\t2\t200\tb;", "6\t5\t250\tc;", "0\t1\t200\td;"},
                         3},
            FromHereCase{"the last note", kFretted, 4}, FromHereCase{"note 1", kFretted, 1}),
        ::testing::Values(SimulatedBoard::Answers::EveryMove, SimulatedBoard::Answers::Promised)),
    [](const auto& info) {
        std::string name = std::get<0>(info.param).name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name + (std::get<1>(info.param) == SimulatedBoard::Answers::Promised ? "_promised" : "_every_move");
    });

// The time left counts from the chosen note, as the figure of a play from
// note 1 says at that note.
TEST(PlayFromHereTime, TheTimeLeftIsTheRestOfTheSong) {
    const Played whole = play(SimulatedBoard::Answers::EveryMove, kFretted, 0);
    const Played fromHere = play(SimulatedBoard::Answers::EveryMove, kFretted, 3);
    const auto first = [](const Played& p, const std::string& note) {
        for (const std::string& s : p.statuses)
            if (s.rfind(note, 0) == 0) return s;
        return std::string();
    };
    const std::string expected = first(whole, "Playing note 3 of 4");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(first(fromHere, "Playing note 3 of 4"), expected);
    EXPECT_EQ(first(fromHere, "Playing note 1 of 4"), "");
}

TEST(PlayFromHereRefusals, ANoteTheSongLacksOrNoHomingIsRefusedAndNothingMoves) {
    Rig rig;
    rig.homeAndLoad("3\t2\t300\ta;\r\n5\t2\t200\tb;\r\n");
    for (int note : {0, 3, -1}) {
        rig.controller.playSongFrom(note);
        ASSERT_EQ(rig.console.boxes.size(), 1u) << note;
        EXPECT_EQ(rig.console.boxes[0].title, "No such note");
        EXPECT_NE(rig.console.boxes[0].text.find("has 2"), std::string::npos) << rig.console.boxes[0].text;
        rig.console.boxes.clear();
        rig.timers.advance(2000);
        EXPECT_TRUE(rig.sink.sent.empty()) << note;
    }
    rig.controller.stopSong();
    rig.timers.advance(100);  // the stop ends the homing's state
    rig.console.boxes.clear();
    rig.sink.sent.clear();
    rig.controller.playSongFrom(2);
    ASSERT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_EQ(rig.console.boxes[0].title, kInitialiseFirstTitle);
    rig.timers.advance(2000);
    EXPECT_TRUE(rig.sink.sent.empty());
}

}  // namespace
}  // namespace fretlox::testing
