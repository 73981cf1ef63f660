// "Load Song" on a MIDI or karaoke file, in the window offscreen.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "ConsoleRig.h"
#include "Rig.h"
#include "SmfWriter.h"
#include "import/MelodyImport.h"
#include "qt/ConsoleApp.h"
#include "qt/ConsoleSettings.h"
#include "timeline/SongTimeline.h"

namespace fretlox::testing {
namespace {

using test::Smf;
using test::SmfTrack;

// Builds one track with a note per pitch, in the order given. The length stays at 500, so cases
// differ only in pitches and channel.
SmfTrack line(const std::vector<int>& pitches, int channel = 1) {
    SmfTrack t;
    for (int pitch : pitches) t.note(0, channel, pitch, 500);
    return t;
}

class MidiLoad : public ::testing::Test, protected ConsoleRig {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir);
        window.setSongChooser([this] { return QString::fromStdString(chosen); });
        // Every test starts as a first run does: not yet asked what to keep.
        ConsoleSettings().setMidiKeep(std::nullopt);
        homedIn(Mode::Automatic);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before load() opens the path. Binary mode keeps MIDI bytes and the \r\n line ends as
    // written.
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Clearing `boxes` first means a case sees only the boxes of its latest load.
    void load(const std::string& path) {
        chosen = path;
        boxes.clear();
        QTest::mouseClick(window.loadSongButton, Qt::LeftButton);
    }
    // What the loaded song sounds, note after note.
    std::vector<int> loadedPitches() {
        const ControllerSnapshot s = app.controller().snapshot();
        Song song;
        // The snapshot's notes are read from index 1 up to and including noteCount. Playing the
        // rebuilt song compares pitches, so a case doesn't depend on which string and fret the
        // import picked for a note.
        for (int n = 1; n <= s.noteCount; ++n)
            song.notes.push_back({s.noteBoard[n], s.noteString[n], s.noteLength[n], ""});
        std::vector<int> out;
        for (const SoundedPluck& pluck : PlayInVirtualTime(song).plucks) out.push_back(pluck.pitch);
        return out;
    }

    // One folder per test and process: ctest runs test processes side by side.
    const std::filesystem::path dir = scratchPath("midi-load");
    std::string chosen;
};

TEST_F(MidiLoad, LoadsTheTuneAsASongWithTheReportInTheStatusLine) {
    const std::vector<int> tune{60, 62, 64, 65, 67};
    load(file("scale.mid", Smf({line(tune)}, {.division = 500})));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(loadedPitches(), tune);
    EXPECT_EQ(window.songDisplay->titleLine->text(), "scale");
    EXPECT_EQ(window.songDisplay->listing->document()->blockCount(), 5);
    EXPECT_TRUE(window.statusLine->text().startsWith(
        "scale.mid: 5 of 5 notes kept, written at 100 % of the tune's tempo (120 beats a minute)"))
        << window.statusLine->text().toStdString();
    EXPECT_TRUE(window.statusLine->toolTip().contains("Fastest tempo with every note on time"))
        << window.statusLine->toolTip().toStdString();

    // A song file after it is read by the core as before, and the import's
    // report goes with the song it was about.
    load(file("two.song", "Title: Two\r\n\r\n\r\n1\t1\t300\t\r\n3\t1\t300\t\r\n"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window.songDisplay->titleLine->text(), "Two");
    EXPECT_EQ(loadedPitches(), (std::vector<int>{65, 67}));
    EXPECT_FALSE(window.statusLine->text().contains("scale.mid"));
    EXPECT_FALSE(window.statusLine->toolTip().contains("Fastest tempo"));
}

// The SONG of the command line may be a MIDI or karaoke file too: it is
// imported once the robot is homed, as "Load Song" would.
TEST_F(MidiLoad, ATuneNamedAtStartIsImportedOnceTheRobotIsHomed) {
    const std::vector<int> tune{64, 62, 60};
    app.controller().loadAtStart(file("start.kar", Smf({line(tune)}, {.division = 500})));
    EXPECT_NE(window.songDisplay->titleLine->text(), "start");
    app.controller().startHoming();
    app.controller().onTimer(TimerId::HomingStage1);
    for (int code : {200, 100, 255, 120, 127, 140, 127}) app.controller().onReport(static_cast<uint8_t>(code));
    for (const Box& box : boxes) EXPECT_NE(box.kind, "warning") << box.text;
    EXPECT_EQ(window.songDisplay->titleLine->text(), "start");
    EXPECT_EQ(loadedPitches(), tune);
    EXPECT_TRUE(window.statusLine->text().startsWith("start.kar: 3 of 3 notes")) << window.statusLine->text().toStdString();
    EXPECT_EQ(keepAsked, 0) << "a tune named at start is imported as remembered, without a question";
}

// A tune faster than the robot: the leaps between the open sixth string and
// fret 12, 100 ms apart.
std::string leaps() {
    SmfTrack t;
    for (int i = 0; i < 12; ++i) t.note(0, 1, i % 2 ? 76 : 40, 100);
    return Smf({t}, {.division = 500});
}

// The first MIDI file asks once what to keep; the answer holds for the next
// file and the next run, and decides what is heard.
TEST_F(MidiLoad, TheFirstMidiFileAsksOnceWhetherToKeepTheTempoOrEveryNote) {
    struct Row {
        const char* name;
        MidiKeep answer;
        bool everyNote;
    };
    for (const Row row : {Row{"tempo", MidiKeep::Tempo, false}, Row{"every note", MidiKeep::EveryNote, true}}) {
        SCOPED_TRACE(row.name);
        ConsoleSettings().setMidiKeep(std::nullopt);
        keepAsked = 0;
        keepAnswer = row.answer;
        load(file("leaps.mid", leaps()));
        EXPECT_EQ(keepAsked, 1);
        EXPECT_EQ(ConsoleSettings().midiKeep(), row.answer);
        const std::vector<int> heard = loadedPitches();
        if (row.everyNote) {
            EXPECT_EQ(heard.size(), 12u);
            EXPECT_TRUE(window.statusLine->text().startsWith("leaps.mid: 12 of 12 notes kept"))
                << window.statusLine->text().toStdString();
        } else {
            EXPECT_LT(heard.size(), 12u);
            EXPECT_GT(heard.size(), 0u);
            EXPECT_TRUE(window.statusLine->text().startsWith("leaps.mid: " + QString::number(heard.size()) +
                                                             " of 12 notes kept"))
                << window.statusLine->text().toStdString();
        }
        // Asked once: a second file, and a song file, load without the question.
        load(file("again.mid", leaps()));
        load(file("two.song", "Title: Two\r\n\r\n\r\n1\t1\t300\t\r\n"));
        EXPECT_EQ(keepAsked, 1);
    }
}

// Cancelling the question loads nothing and remembers nothing.
TEST_F(MidiLoad, CancellingTheQuestionKeepsTheSongLoadedBefore) {
    load(file("two.song", "Title: Two\r\n\r\n\r\n1\t1\t300\t\r\n3\t1\t300\t\r\n"));
    const ControllerSnapshot before = app.controller().snapshot();
    keepAnswer = std::nullopt;
    load(file("leaps.mid", leaps()));
    EXPECT_EQ(keepAsked, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(app.controller().snapshot(), before);
    EXPECT_FALSE(ConsoleSettings().midiKeep().has_value());
}

// "Save sound..." opens beside the song: the console knows the file each
// song came from, and forgets it for a song refused after it.
TEST_F(MidiLoad, TheSoundIsSavedBesideTheLoadedSong) {
    const std::string song = file("two.song", "Title: Two\r\n\r\n\r\n1\t1\t300\t\r\n");
    load(song);
    EXPECT_EQ(app.controller().snapshot().songPath, song);
    const std::string tune = file("scale.mid", Smf({line({60, 62})}, {.division = 500}));
    load(tune);
    EXPECT_EQ(app.controller().snapshot().songPath, tune);
    load(file("broken.song", "Title: Broken\r\n\r\n\r\n1\t1\t0\t\r\n"));
    EXPECT_EQ(app.controller().snapshot().songPath, tune) << "the refused file is not the loaded song's";
}

// `says` is a fragment the box text must contain. `name` becomes part of the test's name, so it
// may hold only letters, digits and underscores.
struct Refused {
    const char* name;
    std::string fileName;
    std::string bytes;
    std::string says;
};

// Without this, GoogleTest would print the parameter's raw bytes in its output.
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class MidiRefused : public MidiLoad, public ::testing::WithParamInterface<Refused> {};

TEST_P(MidiRefused, LeavesTheLoadedSongAsItWas) {
    // A known song goes in first, so that there is a state for the refused load to leave alone.
    load(file("before.song", "Title: Before\r\n\r\n\r\n3\t2\t300\tla;\r\n"));
    const ControllerSnapshot before = app.controller().snapshot();
    const QString status = window.statusLine->text();
    load(file(GetParam().fileName, GetParam().bytes));
    // An ASSERT, because the lines below index boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Song not loaded");
    EXPECT_NE(boxes[0].text.find("\"" + GetParam().fileName + "\""), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(GetParam().says), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("The song loaded before stays loaded."), std::string::npos);
    EXPECT_EQ(app.controller().snapshot(), before);
    EXPECT_EQ(window.songDisplay->titleLine->text(), "Before");
    EXPECT_EQ(window.statusLine->text(), status);
}

// One note more than a song holds, which the case below expects to be reported as 501. The pitches
// cycle from 60 to 64, within the range of the tune that loads above, so only the count stands in
// the way.
std::vector<int> longTune() {
    std::vector<int> pitches;
    for (int i = 0; i < kMaxNotes + 1; ++i) pitches.push_back(60 + i % 5);
    return pitches;
}

INSTANTIATE_TEST_SUITE_P(
    Files, MidiRefused,
    ::testing::Values(Refused{"drums_only", "drums.mid", Smf({line({36, 38}, kDrumChannel)}), "drum"},
                      Refused{"more_notes_than_a_song_holds", "long.mid", Smf({line(longTune())}),
                              "501 notes; a song holds at most 500. fretlox-import writes it as numbered parts"},
                      Refused{"not_a_midi_file", "text.kar", "Title: not MIDI\r\n", "not a MIDI file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing
