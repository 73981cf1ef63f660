/*
 * Plays songs in virtual time: a test writes a song file, loads it through the console's dialog,
 * starts it, and then alternates between advancing the timers and feeding in the robot's reports.
 * Frames collect in the sink with their send times, so a whole song can be checked as one list of
 * time and bytes. The order of calls matters: start-up and homing come before a load, a load
 * before play, and each report after the frame it answers. The later tests cover stopping, refused
 * loads, loads in mid-song and a port lost while playing.
 */
#include <filesystem>
#include <fstream>

#include "Rig.h"
#include "core/song/SongPlayer.h"
#include "core/song/SongLoader.h"

namespace fretlox::testing {
namespace {

// Automatic mode, homed, with a song chosen in the dialog.
class Sequencer : public ::testing::Test {
protected:
    // Homing has to come before any load, because the controller refuses a song until the guitar
    // is initialised. The sink holds no frames after this, so the expected lists in the tests
    // start with the song's own first frame.
    void SetUp() override {
        rig.startUp();
        rig.home();
    }
    // A name loaded twice is listed twice here; removing a file that is already gone only returns
    // false, so the repeat does no harm.
    void TearDown() override {
        for (const auto& path : written_) std::filesystem::remove(path);
    }
    // The temporary stream closes at the end of its statement, so the text is on disk before
    // loadSong reads it. Binary mode keeps the \r\n line ends as written. A second load under the
    // same name overwrites the first file, so a test that wants to recognise the file in a message
    // passes a name of its own.
    void load(const std::string& text, const std::string& name = "song.song") {
        const std::string path = scratchPath(name);
        std::ofstream(path, std::ios::binary) << text;
        written_.push_back(path);
        rig.console.chosenFile = path;
        rig.controller.loadSong();
    }
    // Expected send times are written as t0 plus an offset, which keeps them independent of how
    // long start-up and homing took.
    void play() {
        rig.controller.playSong();
        t0 = rig.now();
    }
    Rig rig;
    int64_t t0 = 0;

private:
    std::vector<std::string> written_;
};

// Both notes are on fret 3, so the second needs only a change of string, from 2 to 4, with no
// lift, carriage move or new press.
const char* kTwoNotesSameFret =
    "Title: Two\r\n\r\n\r\n"
    "3\t2\t250\tla;\r\n"
    "3\t4\t100\tlo;\r\n";

// Note 1's moves leave at 601 ms. The press goes out once both 127 and 255 are in, at 651, and its
// 220 at 700 starts the note length: 700 + 250 gives the pluck at 950. Note 2 follows 400 ms
// later, at 1350. Its finger is already down, so the 255 at 1400 starts the length by itself and
// the pluck comes at 1500.
TEST_F(Sequencer, PlaysNoteByNoteWithTheGapsOnTheWire) {
    load(kTwoNotesSameFret);
    play();
    rig.timers.advance(651);
    rig.report({127, 255});
    rig.timers.advance(49);
    rig.report({220});
    rig.timers.advance(650);  // note 1 plucked at +950, next note 400 ms later
    EXPECT_EQ(rig.console.note, "Note 2: => Board: 3    String: 4    Notelength 100");
    EXPECT_EQ(rig.console.lyric, "lo");
    EXPECT_EQ(rig.console.status, "Playing note 2 of 2");
    rig.timers.advance(50);
    rig.report({255});
    rig.timers.advance(100);
    rig.timers.advance(100);
    // The 112 answers the left pick and triggers the picker's one-step frame at 1600. The song's
    // end is timed from the pluck, at 1500 + 400, and so falls within the next advance.
    rig.report({112});
    rig.timers.advance(400);

    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{
                                 {t0 + 601, {31, 5, 5, 1, 91, 4, 1, 0}},  // note 1: fret 1 to 3
                                 {t0 + 601, {31, 5, 3, 1, 18, 1, 1, 0}},  // string 1 to 2
                                 {t0 + 651, pressFrame()},
                                 {t0 + 950, pickRightFrame()},
                                 {t0 + 1350, {31, 5, 3, 1, 37, 1, 1, 0}},  // note 2: same fret, no lift
                                 {t0 + 1500, pickLeftFrame()},
                                 {t0 + 1600, {31, 5, 9, 1, 2, 1, 1, 0}},
                             }));
    EXPECT_EQ(rig.console.status, kSongPlayedText);
    EXPECT_TRUE(rig.console.modeOptionsEnabled);
    EXPECT_FALSE(rig.state().initialised);
}

TEST_F(Sequencer, PlayingDisablesTheOtherModesUntilTheEnd) {
    load(kTwoNotesSameFret);
    play();
    EXPECT_FALSE(rig.console.modeOptionsEnabled);
    rig.controller.stopSong();
    rig.timers.advance(10);
    EXPECT_TRUE(rig.console.modeOptionsEnabled);
}

// Homing leaves the carriage at fret 1, so there is no carriage move and no 600 ms wait before it:
// the press leaves at 1 ms, ahead of the selector's frame in the same millisecond.
TEST_F(Sequencer, FirstNoteOnFretOnePressesBeforeAnythingElse) {
    load("Title: F\r\n\r\n\r\n1\t3\t200\ta;\r\n");
    play();
    rig.timers.advance(1);
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{{t0 + 1, pressFrame()},
                                                {t0 + 1, {31, 5, 3, 1, 36, 1, 1, 0}}}));
}

// Whether a lift is sent depends on the note being left, not on the one to come. Leaving fret 3
// sends a lift at 1101 and the carriage at 1701. Leaving the open string sends no lift, yet the
// 600 ms still pass: 2901 + 400 + 600 = 3901.
TEST_F(Sequencer, LiftsOnlyWhenLeavingAFrettedNote) {
    load("Title: L\r\n\r\n\r\n3\t1\t100\ta;\r\n5\t1\t100\tb;\r\n0\t1\t100\tc;\r\n2\t1\t100\td;\r\n");
    play();
    rig.timers.advance(601);
    // The order within the call counts: the 127 sends the press, and the 220 then answers it and
    // starts the 100 ms note length, all at 601.
    rig.report({127, 220});  // string unchanged: the carriage alone completes the join
    rig.timers.advance(100 + 400);
    rig.report({200});
    rig.timers.advance(600);
    rig.report({127, 220});
    rig.timers.advance(100);
    rig.report({112});
    rig.timers.advance(400);
    rig.report({200});
    rig.timers.advance(600);
    rig.report({127});  // the open string is not pressed: no 220 to wait for
    rig.timers.advance(100 + 400 + 600);
    EXPECT_EQ(rig.sink.sent, (std::vector<Sent>{
                                 {t0 + 601, {31, 5, 5, 1, 91, 4, 1, 0}},  // note 1, fret 3
                                 {t0 + 601, pressFrame()},
                                 {t0 + 701, pickRightFrame()},
                                 {t0 + 1101, liftFrame()},  // note 2 leaves fret 3
                                 {t0 + 1701, {31, 5, 5, 1, 71, 4, 1, 0}},
                                 {t0 + 1701, pressFrame()},
                                 {t0 + 1801, pickLeftFrame()},
                                 {t0 + 1801, {31, 5, 9, 1, 2, 1, 1, 0}},
                                 {t0 + 2201, liftFrame()},  // note 3 leaves fret 5
                                 {t0 + 2801, {31, 5, 5, 1, 161, 1, 1, 0}},  // note 3, open: no press
                                 {t0 + 2901, pickRightFrame()},
                                 // note 4 leaves the open string: no lift, the move 600 ms on
                                 {t0 + 3901, {31, 5, 5, 1, 46, 4, 1, 0}},
                             }));
}

// The stop itself says nothing; the text appears when the next-note timer runs out. That takes 10
// ms here, where no song has armed the timer, against 1 ms in the mid-song test below. Even
// without a song, the homing is used up.
TEST_F(Sequencer, StopBeforeAnySongFiresNextNoteAfter10Ms) {
    rig.console.status.clear();  // homing with the motors off said so
    const int64_t t = rig.now();
    rig.controller.stopSong();
    rig.timers.advance(9);
    EXPECT_TRUE(rig.console.status.empty());
    rig.timers.advance(1);
    EXPECT_EQ(rig.console.status, kSongCancelledText);
    EXPECT_FALSE(rig.state().initialised);
    EXPECT_EQ(rig.now(), t + 10);
}

TEST_F(Sequencer, StopMidSongEndsAfterTheLastDelayAndStopsOnlyTheNoteTimer) {
    load(kTwoNotesSameFret);
    play();
    rig.timers.advance(601);
    rig.report({127, 255, 220});  // NoteLength now waits the note length
    rig.controller.stopSong();    // NextNote was last armed with 1 ms
    EXPECT_FALSE(rig.timers.isRunning(TimerId::NoteLength));
    rig.timers.advance(1);
    EXPECT_EQ(rig.console.status, kSongCancelledText);
    rig.timers.advance(1000);
    // The three frames are the carriage's move, the selector's move and the press. The 1000 ms
    // waited is well past the 250 ms after which note 1 would have been plucked.
    EXPECT_EQ(rig.sink.sent.size(), 3u) << "no pluck after the stop";
}

// A file without notes is refused when it is loaded, so "No notes to play"
// has no way in any more; the song stays what it was.
TEST_F(Sequencer, PlayIsRefusedWithoutASongOrHoming) {
    rig.controller.playSong();
    load("Title: Empty\r\n\r\n\r\n");
    rig.controller.playSong();
    load(kTwoNotesSameFret);
    rig.enter(Mode::Automatic);  // clears initialised
    rig.controller.playSong();
    std::vector<std::string> titles;
    for (const Box& b : rig.console.boxes) titles.push_back(b.title);
    // One title for each refusal, in order: play without a song, the load of a file without notes,
    // play again with still no song, and play with a song but no homing. The good load in between
    // adds no box.
    EXPECT_EQ(titles, (std::vector<std::string>{"No song loaded", "Song not loaded", "No song loaded",
                                                "Initialise first"}));
    EXPECT_FALSE(rig.timers.nextDueMs().has_value());
    EXPECT_TRUE(rig.sink.sent.empty());
}

TEST_F(Sequencer, LoadingIsRefusedBeforeHoming) {
    rig.enter(Mode::Automatic);
    load(kTwoNotesSameFret);
    EXPECT_EQ(rig.console.boxes,
              (std::vector<Box>{{"warning", "First you have to initialise the guitar!", "Initialise first please"}}));
    EXPECT_FALSE(rig.state().songLoaded);
}

TEST_F(Sequencer, ALoadReplacesTheListingTheNoteAndTheLyric) {
    load("Title: One\r\n\r\n\r\n3\t5\t250\tla la;\r\n");
    play();
    rig.timers.advance(1);
    ASSERT_EQ(rig.console.lyric, "la la");
    rig.controller.stopSong();
    rig.timers.advance(1000);
    // Without this homing the second load would be refused and the old listing would stay.
    rig.home();  // every song end asks for a homing
    load("Title: Two\r\n\r\n\r\n0\t6\t80\t;\r\n12\t1\t90\tend;\r\n");
    EXPECT_EQ(rig.console.listing,
              "Note 1: => Board: 0 \tString: 6   \tNotelength 80\t\r\n"
              "Note 2: => Board: 12 \tString: 1   \tNotelength 90\tend\r\n");
    EXPECT_EQ(rig.console.title, "Two");
    EXPECT_EQ(rig.console.note, "");
    EXPECT_EQ(rig.console.lyric, "");
    EXPECT_EQ(rig.state().noteCount, 2);
}

// A song loaded while another plays used to take over its note count and
// arrays mid-song ("Playing note 8 of 24" after 7 notes of the old one).
TEST_F(Sequencer, LoadSongIsDisabledWhileASongPlays) {
    load(kTwoNotesSameFret);
    play();
    EXPECT_FALSE(rig.console.songButtonsEnabled);
    const ControllerSnapshot before = rig.state();
    load("Title: Other\r\n\r\n\r\n7\t1\t10\tx;\r\n");
    EXPECT_EQ(rig.state().songTitle, before.songTitle) << "a load that gets through anyway changes nothing";
    EXPECT_EQ(rig.state().noteBoard, before.noteBoard);
    rig.timers.advance(1);
    EXPECT_EQ(rig.console.markedNote, 1);
    rig.controller.stopSong();
    rig.timers.advance(1000);
    EXPECT_TRUE(rig.console.songButtonsEnabled);
    EXPECT_EQ(rig.console.markedNote, 0);
}

// Comparing the whole snapshot shows that a file is taken completely or not at all: the valid
// first note of the bad file must not reach the song in memory.
TEST_F(Sequencer, ARefusedLoadLeavesTheSongBeforeItPlayable) {
    load(kTwoNotesSameFret);
    const ControllerSnapshot before = rig.state();
    const std::string listing = rig.console.listing;
    load("Title: Bad\r\n\r\n\r\n1\t1\t100\ta;\r\n1\t1\t0\tb;\r\n", "bad.song");
    ASSERT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_EQ(rig.console.boxes[0].title, "Song not loaded");
    EXPECT_NE(rig.console.boxes[0].text.find("bad.song"), std::string::npos);
    EXPECT_NE(rig.console.boxes[0].text.find("Line 5: "), std::string::npos);
    EXPECT_EQ(rig.state(), before);
    EXPECT_EQ(rig.console.listing, listing);

    play();
    rig.timers.advance(601);
    EXPECT_EQ(rig.sink.bytes().size(), 2u) << "the earlier song's first moves";
}

TEST_F(Sequencer, AFileThatCannotBeOpenedIsRefused) {
    rig.console.chosenFile = scratchPath("no-such.song");
    rig.controller.loadSong();
    ASSERT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_NE(rig.console.boxes[0].text.find("could not be opened"), std::string::npos);
    EXPECT_FALSE(rig.state().songLoaded);
}

TEST_F(Sequencer, ACancelledDialogChangesNothing) {
    const ControllerSnapshot before = rig.state();
    // An empty path stands for a dialog closed without a choice, which is neither an error nor
    // worth a box.
    rig.console.chosenFile.clear();
    rig.controller.loadSong();
    EXPECT_EQ(rig.state(), before);
    EXPECT_TRUE(rig.console.boxes.empty());
}

TEST_F(Sequencer, AnEmptyFileIsRefusedAndTheSongBeforeItPlays) {
    load(kTwoNotesSameFret);
    load("");
    EXPECT_EQ(rig.console.boxes.back().title, "Song not loaded");
    EXPECT_EQ(rig.state().songTitle, "Two");
    EXPECT_EQ(rig.state().noteCount, 2);
    play();
    // Still the one box from the refused load, so play itself raised no objection.
    EXPECT_EQ(rig.console.boxes.size(), 1u);
    rig.timers.advance(601);
    EXPECT_EQ(rig.sink.bytes().size(), 2u) << "the earlier song's first moves";
}

TEST_F(Sequencer, AShorterSongLoadedMidPlayEndsTheSongInsteadOfRunningOn) {
    load("Title: Long\r\n\r\n\r\n"
         "1\t1\t10\ta;\r\n1\t1\t10\tb;\r\n1\t1\t10\tc;\r\n1\t1\t10\td;\r\n");
    play();
    // Same fret and string throughout: each note only waits its length.
    rig.timers.advance(1);            // note 1 is pressed as the song starts
    rig.report({220});
    rig.timers.advance(10);           // note 1 plucked (right)
    rig.timers.advance(400 + 10);     // note 2 plucked (left)
    rig.report({112});
    rig.timers.advance(400 + 10);     // note 3 plucked (right)
    load("Title: Short\r\n\r\n\r\n1\t1\t10\tz;\r\n");
    // The plucks fall at 11, 421, 831 and 1241 ms after the start, 410 ms apart: 400 between notes
    // and 10 of length. The end follows 400 ms after the last pluck, at 1641. Each left pluck is
    // answered with a 112.
    rig.timers.advance(400 + 10);
    rig.report({112});
    rig.timers.advance(400);
    EXPECT_EQ(rig.console.status, kSongPlayedText);
    EXPECT_LE(rig.state().noteIndex, 501);
}

}  // namespace
}  // namespace fretlox::testing

namespace fretlox::testing {
namespace {

class LostPort : public ::testing::Test {
protected:
    void SetUp() override {
        rig.startUp();
        rig.home();
        path = scratchPath("song.song");
        std::ofstream(path, std::ios::binary) << kTwoNotesSameFret;
        rig.console.chosenFile = path;
        rig.controller.loadSong();
    }
    void TearDown() override { std::filesystem::remove(path); }
    Rig rig;
    std::string path;
};

// The port name reappears in the status line, and the last text must open the console's warning
// message.
const LinkState kLost{LinkState::Kind::Lost, "/dev/ttyUSB0", "The robot's port /dev/ttyUSB0 was disconnected."};
const std::string kLostLine = std::string(kSongPortLostText) + " \u2014 Not connected: /dev/ttyUSB0";

// The port goes while the press is out and its 220 is still owed. That 220 would normally start
// the note length and lead to the pluck, so delivering it late and waiting a minute shows that
// neither a report nor a timer can carry the song on.
TEST_F(LostPort, EndsASongAtOnceAndFreesTheModes) {
    rig.controller.playSong();
    rig.timers.advance(651);
    rig.report({127, 255});
    rig.controller.linkChanged(kLost);
    EXPECT_EQ(rig.console.status, kLostLine);
    EXPECT_TRUE(rig.console.boxes.empty()) << "a notice, not a box";
    EXPECT_EQ(rig.console.state.message.rfind(kLost.why, 0), 0u) << rig.console.state.message;
    EXPECT_TRUE(rig.console.modeOptionsEnabled);
    EXPECT_FALSE(rig.state().initialised);
    rig.sink.sent.clear();
    rig.report({220});
    rig.timers.advance(60000);
    EXPECT_TRUE(rig.sink.sent.empty()) << "nothing more of the song goes out";
    EXPECT_EQ(rig.console.status, kLostLine);
}

// The equal snapshot means the song and the homing both survive a lost port when nothing is
// playing. The status line keeps what it said and adds the port after a dash, or shows the port
// alone if it was empty.
TEST_F(LostPort, WithoutASongChangesNothingButTheWarningAndTheStatusLine) {
    const ControllerSnapshot before = rig.state();
    const std::string said = rig.console.status;
    rig.controller.linkChanged(kLost);
    EXPECT_EQ(rig.state(), before);
    EXPECT_TRUE(rig.console.boxes.empty()) << "a notice, not a box";
    EXPECT_EQ(rig.console.state.message.rfind(kLost.why, 0), 0u) << rig.console.state.message;
    EXPECT_EQ(rig.console.status, said.empty() ? "Not connected: /dev/ttyUSB0" : said + " \u2014 Not connected: /dev/ttyUSB0");
}

}  // namespace
}  // namespace fretlox::testing
