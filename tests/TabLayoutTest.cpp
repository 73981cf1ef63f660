// The tab as data: each note's column (its start, as the time left counts
// it), its line and its label; the arrangement's dropped notes among them;
// and the text tab of a fixture song, whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Rig.h"
#include "SmfWriter.h"
#include "import/ImportCommand.h"
#include "import/MelodyImport.h"
#include "import/TuneArrangement.h"
#include "tab/TabLayout.h"
#include "tab/TextTab.h"
#include "timeline/SongTimeline.h"

namespace fretlox::testing {
namespace {

Song songOf(const std::string& noteLines) {
    return std::get<Song>(ParseSong("Title: Tab\r\n\r\n\r\n" + noteLines));
}

TabInput inputOf(const Song& song, int tempo = 100) {
    TabInput input;
    input.song = song;
    input.prediction = PredictSong(song);
    input.tempoPercent = tempo;
    return input;
}

struct Expected {
    int line;
    const char* label;
    const char* lyric;
};

struct LayoutCase {
    const char* name;
    const char* notes;
    std::vector<Expected> expected;
};

const LayoutCase kLayouts[] = {
    {"open strings, string 1 on top",
     "0\t1\t200\t;\r\n0\t6\t200\t;\r\n0\t3\t200\t;\r\n",
     {{0, "0", ""}, {5, "0", ""}, {2, "0", ""}}},
    {"fret 12 and fret 1", "12\t1\t300\thigh;\r\n1\t6\t300\tlow;\r\n", {{0, "12", "high"}, {5, "1", "low"}}},
    {"string 0 shares string 1's line", "3\t0\t200\t;\r\n", {{0, "3", ""}}},
    {"a long rest between two notes", "5\t2\t200\ta;\r\n5\t2\t9000\tb;\r\n7\t4\t200\tc;\r\n",
     {{1, "5", "a"}, {1, "5", "b"}, {3, "7", "c"}}},
    {"lyrics with blanks and UTF-8", "2\t3\t250\tla la;\r\n4\t3\t250\tné;\r\n", {{2, "2", "la la"}, {2, "4", "né"}}},
};

TEST(TabLayout, EachNoteOnItsLineWithItsFretAndLyricAtItsPredictedStart) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        const Song song = songOf(c.notes);
        const TabInput input = inputOf(song);
        ASSERT_TRUE(input.prediction);
        const TabLayout layout = LayOutTab(input);
        ASSERT_EQ(layout.notes.size(), c.expected.size());
        EXPECT_TRUE(layout.timed);
        EXPECT_EQ(layout.endMs, input.prediction->endMs);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const TabNote& n = layout.notes[i];
            EXPECT_EQ(n.note, static_cast<int>(i + 1));
            EXPECT_EQ(n.line, c.expected[i].line) << "note " << i + 1;
            EXPECT_EQ(n.label, c.expected[i].label) << "note " << i + 1;
            EXPECT_EQ(n.lyric, c.expected[i].lyric) << "note " << i + 1;
            EXPECT_FALSE(n.faint);
            // Past note 1 (whose start is the play's own first wait) the
            // columns are the prediction's starts, each note ending where the next begins.
            if (i > 0) EXPECT_EQ(n.startMs, input.prediction->noteStartMs[i]) << "note " << i + 1;
            EXPECT_EQ(n.endMs, i + 1 < c.expected.size() ? layout.notes[i + 1].startMs : layout.endMs);
        }
    }
}

TEST(TabLayout, TheLongRestStretchesItsColumnAndSecondsAreMarkedToTheEnd) {
    const TabLayout layout = LayOutTab(inputOf(songOf("5\t2\t200\ta;\r\n5\t2\t9000\tb;\r\n7\t4\t200\tc;\r\n")));
    EXPECT_GT(layout.notes[2].startMs - layout.notes[1].startMs, 9000);
    int seconds = 0;
    for (const TabTick& t : layout.ticks)
        if (t.kind == TabTick::Kind::Second) EXPECT_EQ(t.atMs, ++seconds * 1000);
    EXPECT_EQ(seconds, layout.endMs / 1000);
}

// The figure the console shows when note k starts is what the tab has left
// after note k's column, at every tempo of the Tempo box.
TEST(TabLayout, TheTabsTimesAreTheTimeLeftFigures) {
    const std::string notes = "3\t2\t300\ta;\r\n5\t2\t2600\tb;\r\n0\t1\t400\tc;\r\n2\t3\t1250\td;\r\n12\t1\t700\te;\r\n";
    for (int tempo : {50, 100, 135, 200}) {
        SCOPED_TRACE(tempo);
        Rig rig{kSimulatedBoard};
        rig.controller.setSongPredictor(PredictSong);
        rig.homedIn(Mode::Automatic);
        const std::string path = scratchPath("tab-times.song");
        std::ofstream(path, std::ios::binary) << "Title: Tab\r\n\r\n\r\n" << notes;
        rig.console.chosenFile = path;
        rig.controller.loadSong();
        std::filesystem::remove(path);
        rig.controller.setTempo(tempo);
        const std::optional<Controller::LoadedTune> tune = rig.controller.loadedTune();
        ASSERT_TRUE(tune && tune->prediction);
        TabInput input;
        input.song = tune->song;
        input.prediction = tune->prediction;
        input.tempoPercent = tune->tempoPercent;
        const TabLayout layout = LayOutTab(input);
        rig.console.statusHistory.clear();
        rig.controller.playSong();
        ASSERT_TRUE(rig.runFor(120000, [&] { return rig.console.status == kSongPlayedText; }));
        for (const TabNote& n : layout.notes) {
            const std::string expected = "Playing note " + std::to_string(n.note) + " of 5, " +
                                         FormatMinutes(layout.endMs - n.startMs) + " left";
            EXPECT_NE(std::find(rig.console.statusHistory.begin(), rig.console.statusHistory.end(), expected),
                      rig.console.statusHistory.end())
                << expected;
        }
    }
}

TEST(TabLayout, ASongWithoutAPredictionIsSpacedByItsLengthsAndSaysSo) {
    TabInput input;
    input.song = songOf("3\t2\t300\ta;\r\n5\t2\t200\tb;\r\n");
    const TabLayout layout = LayOutTab(input);
    EXPECT_FALSE(layout.timed);
    ASSERT_EQ(layout.notes.size(), 2u);
    EXPECT_LT(layout.notes[0].startMs, layout.notes[1].startMs);
    EXPECT_NE(layout.source.find("Times are not known"), std::string::npos);
    EXPECT_NE(layout.source.find("A song file holds only what the robot plays"), std::string::npos);
}

// A tune too quick for the robot in places: notes 150 ms apart leaping
// across the neck, so the arranger drops some, and one note below the neck
// (E1), which it moves up by octaves. 4/4, 120 beats a minute.
std::string droppingTune() {
    test::SmfTrack track;
    track.tempo(0, 500'000).meta(0, 0x58, std::string("\x04\x02\x18\x08", 4));
    track.note(0, 1, 64, 400).note(80, 1, 67, 400);
    for (int i = 0; i < 8; ++i) track.note(i == 0 ? 80 : 0, 1, i % 2 ? 41 : 75, 144);
    track.note(480, 1, 28, 400).note(80, 1, 64, 400);
    return test::Smf({track}, {.format = 0});
}

// The fate the arranger gave the melody's note that `mark` stands for: the
// song's note k is the k-th kept one, a dropped one is the dropped note at
// its pitch and time in the tune.
const NoteFate* fateOf(const ImportedSongs& imported, const TabNote& mark) {
    int kept = 0;
    for (const NoteFate& f : imported.fates) {
        if (f.kept && ++kept == mark.note) return &f;
        if (!f.kept && mark.faint &&
            mark.hover.rfind("Dropped: " + PitchName(f.pitch) + " at " + TuneTime(f.atMs) + " in the tune", 0) == 0)
            return &f;
    }
    return nullptr;
}

TEST(TabLayout, DroppedNotesStandFaintAmongTheKeptAndSayWhyInTheArrangersWords) {
    const std::string bytes = droppingTune();
    ImportOptions options;
    options.tempoPercent = 100;  // the arranger drops what it cannot land at the file's own tempo
    const ImportResult result = ImportMidi(bytes, "tune.mid", options);
    ASSERT_TRUE(std::holds_alternative<ImportedSongs>(result)) << std::get<ImportError>(result).message;
    const ImportedSongs& imported = std::get<ImportedSongs>(result);
    const std::optional<TabArrangement> arrangement = ArrangementOf(imported, bytes);
    ASSERT_TRUE(arrangement);
    ASSERT_EQ(arrangement->notes.size(), static_cast<size_t>(imported.report.notes));
    const std::vector<TabInput> tabs = TabsOf(imported, arrangement);
    ASSERT_EQ(tabs.size(), 1u);
    const TabLayout layout = LayOutTab(tabs[0]);
    const size_t dropped = imported.report.dropped.size();
    ASSERT_GE(dropped, 1u) << ReportText(imported.report);
    size_t faint = 0;
    int64_t before = -1;
    for (const TabNote& n : layout.notes) {
        EXPECT_GE(n.startMs, before);  // in time order, dropped ones among the kept
        before = n.startMs;
        const NoteFate* fate = fateOf(imported, n);
        ASSERT_NE(fate, nullptr) << n.hover;
        EXPECT_EQ(n.faint, !fate->kept) << n.hover;
        EXPECT_EQ(n.moved, fate->octaves != 0) << n.hover;
        if (!fate->why.empty()) EXPECT_TRUE(n.hover.ends_with("; " + fate->why)) << n.hover;
        if (!n.faint) continue;
        ++faint;
        EXPECT_EQ(n.note, 0);
        EXPECT_EQ(n.hover.rfind("Dropped: ", 0), 0u) << n.hover;
        EXPECT_NE(n.hover.find("robot cannot land it within"), std::string::npos) << n.hover;
    }
    EXPECT_EQ(faint, dropped);
    EXPECT_EQ(layout.songNotes, imported.report.keptNotes);
    EXPECT_NE(layout.source.find("Arranged from tune.mid"), std::string::npos) << layout.source;
    // The file's 4/4 bars, the first at the tune's start.
    const auto bars = std::count_if(layout.ticks.begin(), layout.ticks.end(),
                                    [](const TabTick& t) { return t.kind == TabTick::Kind::Bar; });
    EXPECT_GE(bars, 2);
    // The low note moved up by octaves says so, with a ring.
    const auto moved = std::find_if(layout.notes.begin(), layout.notes.end(), [](const TabNote& n) { return n.moved; });
    ASSERT_NE(moved, layout.notes.end()) << ReportText(imported.report);
    EXPECT_NE(moved->hover.find("; at 0:"), std::string::npos) << "its time in the tune: " << moved->hover;
    EXPECT_TRUE(moved->hover.ends_with("; moved 1 octave up into the robot's reach")) << moved->hover;
}

// The words are the arranger's for this import, not the tab's own: another
// tempo, window or transpose says another reason, and the tab says it too.
TEST(TabLayout, TheHoverSaysWhatTheArrangerSaidOfThisImport) {
    struct Case {
        const char* name;
        int tempoPercent;
        int windowMs;
        int transpose;
        const char* dropped;  // the dropped notes' words
        const char* moved;    // the low note's
    };
    const Case cases[] = {
        {"at the file's tempo", 100, 80, 0,
         "dropped: at 100 % the robot cannot land it within 80 ms of its time beside notes that carry more",
         "moved 1 octave up into the robot's reach"},
        {"quicker, with a wider window", 130, 150, 0,
         "dropped: at 130 % the robot cannot land it within 150 ms of its time beside notes that carry more",
         "moved 1 octave up into the robot's reach"},
        {"transposed a semitone up", 100, 80, 1,
         "dropped: at 100 % the robot cannot land it within 80 ms of its time beside notes that carry more; "
         "transposed +1 with the whole tune",
         "transposed +1 with the whole tune; moved 1 octave up into the robot's reach"},
    };
    const std::string bytes = droppingTune();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportOptions options;
        options.tempoPercent = c.tempoPercent;
        options.windowMs = c.windowMs;
        options.melody.autoTranspose = false;  // the row's transpose, as asked
        options.melody.transposeSemitones = c.transpose;
        const ImportResult result = ImportMidi(bytes, "tune.mid", options);
        ASSERT_TRUE(std::holds_alternative<ImportedSongs>(result)) << std::get<ImportError>(result).message;
        const ImportedSongs& imported = std::get<ImportedSongs>(result);
        const TabLayout layout = LayOutTab(TabsOf(imported, ArrangementOf(imported, bytes)).at(0));
        int dropped = 0, moved = 0;
        for (const TabNote& n : layout.notes) {
            if (n.faint) {
                ++dropped;
                EXPECT_TRUE(n.hover.ends_with(std::string("; ") + c.dropped)) << n.hover;
            } else if (n.moved) {
                ++moved;
                EXPECT_TRUE(n.hover.ends_with(std::string("; ") + c.moved)) << n.hover;
            }
        }
        EXPECT_GE(dropped, 1);
        EXPECT_EQ(moved, 1);
    }
}

// Without a readable file the notes are still the arranger's; only the bars
// and beats, which only the file holds, are missing.
TEST(TabLayout, AnArrangementWithoutItsFileHasNoBarsButEveryFate) {
    ImportOptions options;
    options.tempoPercent = 100;
    const ImportedSongs imported = std::get<ImportedSongs>(ImportMidi(droppingTune(), "tune.mid", options));
    const std::optional<TabArrangement> arrangement = ArrangementOf(imported, "not a MIDI file");
    ASSERT_TRUE(arrangement);
    EXPECT_TRUE(arrangement->barsMs.empty());
    EXPECT_TRUE(arrangement->beatsMs.empty());
    ASSERT_EQ(arrangement->notes.size(), imported.fates.size());
    for (size_t i = 0; i < imported.fates.size(); ++i) {
        EXPECT_EQ(arrangement->notes[i].why, imported.fates[i].why) << "note " << i + 1;
        EXPECT_EQ(arrangement->notes[i].songNote, imported.fates[i].line) << "note " << i + 1;
    }
    EXPECT_FALSE(ArrangementOf(ImportedSongs{}, droppingTune())) << "no fates, nothing to show";
}

// fretlox-import --tab: the text tab the console saves, from the command
// line, with the dropped notes in parentheses; no song unless -o names one.
TEST(TabCommand, WritesTheTextTabOfTheArrangement) {
    ScratchFiles files;
    const std::string midi = files.write("tab-tune.mid", droppingTune());
    const std::string tab = files.keep(scratchPath("tab-tune.txt"));
    const std::string song = files.keep(scratchPath("tab-tune.song"));
    std::filesystem::remove(song);
    std::ostringstream out, err;
    ASSERT_EQ(ImportCommand({midi, "--tempo", "100", "--tab", tab}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("Wrote " + tab), std::string::npos) << out.str();
    EXPECT_FALSE(std::filesystem::exists(song)) << "no song asked for";
    std::ifstream in(tab, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});

    ImportOptions options;
    options.tempoPercent = 100;
    const std::string bytes = droppingTune();
    const std::string name = std::filesystem::path(midi).filename().string();
    const ImportedSongs imported = std::get<ImportedSongs>(ImportMidi(bytes, name, options));
    EXPECT_EQ(text, TextTab(LayOutTab(TabsOf(imported, ArrangementOf(imported, bytes))[0])));
    EXPECT_NE(text.find("Notes in parentheses were dropped"), std::string::npos) << text;
    // The leaps' low notes (F2, fret 1 on string 6) are the ones dropped.
    EXPECT_NE(text.find("\nE|-----------(1)---"), std::string::npos) << text;

    std::ostringstream out2, err2;
    EXPECT_EQ(ImportCommand({midi, "--tab", ""}, out2, err2), 2);
    EXPECT_NE(err2.str().find("--tab needs a file name"), std::string::npos) << err2.str();
}

TEST(TextTab, AFixtureSongWhole) {
    const TabLayout layout =
        LayOutTab(inputOf(songOf("3\t2\t300\tTwin;\r\n0\t1\t300\tkle;\r\n12\t6\t300\t;\r\n5\t3\t300\tstar;\r\n")));
    EXPECT_EQ(TextTab(layout),
              "Tab\n"
              "A song file holds only what the robot plays: no dropped or moved notes to show.\n"
              "\n"
              "e|-------0--------------|\n"
              "B|-3--------------------|\n"
              "G|----------------5-----|\n"
              "D|----------------------|\n"
              "A|----------------------|\n"
              "E|------------12--------|\n"
              "   Twin  kle      star\n"
              "\n");
}

TEST(TextTab, LongSongsWrapIntoSystemsThatFitTheWidth) {
    std::string notes;
    for (int i = 0; i < 60; ++i) notes += std::to_string(i % 13) + "\t" + std::to_string(i % 6 + 1) + "\t200\t;\r\n";
    const std::string text = TextTab(LayOutTab(inputOf(songOf(notes))), 40);
    size_t systems = 0, from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string line = text.substr(from, end - from);
        if (line.rfind("e|", 0) == 0) ++systems;
        if (line.size() > 1 && line[1] == '|') EXPECT_LE(line.size(), 40u) << line;
    }
    EXPECT_GT(systems, 3u);
}

}  // namespace
}  // namespace fretlox::testing
