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
        // The chooser reads `chosen` when the button is clicked, not when it is set here, so
        // load() has to fill it in before the click.
        window.setSongChooser([this] { return QString::fromStdString(chosen); });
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
    // One line per note: five pitches, five blocks.
    EXPECT_EQ(window.songDisplay->listing->document()->blockCount(), 5);
    EXPECT_TRUE(window.statusLine->text().startsWith("scale.mid: 5 notes at 100 %"))
        << window.statusLine->text().toStdString();
    EXPECT_TRUE(window.statusLine->toolTip().contains("Fastest tempo with every note on time"))
        << window.statusLine->toolTip().toStdString();

    // A song file after it is read by the core as before, and the import's
    // report goes with the song it was about.
    load(file("two.song", "Title: Two\r\n\r\n\r\n1\t1\t300\t\r\n3\t1\t300\t\r\n"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window.songDisplay->titleLine->text(), "Two");
    // Both notes are on string 1, and going from fret 1 to fret 3 raises the pitch by two, from 65
    // to 67.
    EXPECT_EQ(loadedPitches(), (std::vector<int>{65, 67}));
    EXPECT_FALSE(window.statusLine->text().contains("scale.mid"));
    EXPECT_FALSE(window.statusLine->toolTip().contains("Fastest tempo"));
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

// The last case has a karaoke file's ending but plain text inside, so the name alone must not get
// it through.
INSTANTIATE_TEST_SUITE_P(
    Files, MidiRefused,
    ::testing::Values(Refused{"drums_only", "drums.mid", Smf({line({36, 38}, kDrumChannel)}), "drum"},
                      Refused{"more_notes_than_a_song_holds", "long.mid", Smf({line(longTune())}), "501 notes"},
                      Refused{"not_a_midi_file", "text.kar", "Title: not MIDI\r\n", "not a MIDI file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing
