// "Fretlox tab" in the console: opened by Ctrl+B, following a song the
// simulated board plays in virtual time, standing when paused, playing from
// the selected note, and saved as PDF, SVG, PNG and text.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "ConsoleRig.h"
#include "QtHelpers.h"
#include "Rig.h"
#include "core/Messages.h"
#include "SmfWriter.h"
#include "import/MelodyImport.h"
#include "qt/ConsoleApp.h"
#include "qt/ConsoleSettings.h"
#include "qt/TabView.h"

namespace fretlox::testing {
namespace {

// A song of `count` notes across the neck, each with its syllable.
Song longSong(int count) {
    // Note k is built from i = k - 1, so note 7 has fret 6 on string 1 and note 13 is the first on
    // fret 12. Frets repeat every 13 notes and strings every 6, so a pairing comes back only after
    // 78. Every fourth note from the first has a lyric, named after i and not after k: note 5
    // sings "la4". The tests below count on these figures.
    Song song;
    song.title = "Long";
    for (int i = 0; i < count; ++i)
        song.notes.push_back({static_cast<int16_t>(i % 13), static_cast<int16_t>(i % 6 + 1), 200,
                              i % 4 == 0 ? "la" + std::to_string(i) : ""});
    return song;
}

// Looks through all descendants of the window and compares whole key sequences. Null means that no
// shortcut there has these keys, which the zoom test uses as an answer in its own right.
QShortcut* shortcutOf(QWidget& window, const char* keys) {
    for (QShortcut* s : window.findChildren<QShortcut*>())
        if (s->key() == QKeySequence(keys)) return s;
    return nullptr;
}

// The console on its own simulated board, in virtual time, homed in automatic mode.
class TabWindow : public ::testing::Test {
protected:
    // The simulated board is started first, then the motors are enabled, the mode is chosen and
    // homing runs. Homing takes virtual time, so the clock is stepped until the controller is
    // initialised, for at most 30 virtual seconds. A failed ASSERT here keeps the test body from
    // running. The boxes are emptied last, so that a test sees only its own.
    void SetUp() override {
        StartOptions options;
        options.simulate = true;
        options.mute = true;
        options.answers = SimulatedBoard::Answers::Promised;
        app.start(options, nullptr);
        app.show();
        Controller& c = app.controller();
        c.applyEnableMotors(true);
        c.selectMode(Mode::Automatic);
        c.startHoming();
        ASSERT_TRUE(advanceUntil([&] { return c.snapshot().initialised; }, 30000));
        rig.boxes.clear();
    }
    // The limit is in milliseconds of the rig's stepped clock, not of real time; false means it
    // ran out before the condition held.
    bool advanceUntil(const std::function<bool()>& done, int64_t limitMs) {
        return rig.clock.advanceUntil(done, std::chrono::milliseconds(limitMs));
    }
    // Fires the shortcut's signal directly, so the window needs no keyboard focus. The checks are
    // EXPECT because ASSERT returns without a value, and this function has to return a reference.
    TabView& openTab() {
        QShortcut* ctrlB = shortcutOf(app.window(), "Ctrl+B");
        EXPECT_NE(ctrlB, nullptr) << "Ctrl+B opens the tab";
        if (ctrlB) emit ctrlB->activated();
        EXPECT_NE(app.tabView(), nullptr);
        return *app.tabView();
    }
    // Declared before app, which is a reference into it: members are initialised in the order they
    // are declared.
    ConsoleRig rig{ConsoleRig::Link::Own, ConsoleRig::Time::Stepped};
    ConsoleApp& app = rig.app;
};

// The tab is opened before the song is loaded, so the layout checked here is one the open window
// took up by itself.
TEST_F(TabWindow, FollowsTheNoteUnderWayWithBothMarkersAndStandsWhenPaused) {
    TabView& tab = openTab();
    EXPECT_TRUE(tab.isVisible());
    EXPECT_EQ(tab.windowTitle(), "Fretlox tab");
    app.controller().loadSongFrom(longSong(60));
    ASSERT_EQ(tab.layout().songNotes, 60);
    ASSERT_TRUE(tab.layout().timed);
    app.controller().playSong();
    int seen = 0;
    // The notes must be in rising order, since the clock only runs forward and a note already
    // played would not be marked again. The extra 50 ms moves the playhead off the very start of
    // the note, yet keeps it within the note's own column.
    for (int k : {1, 2, 25, 50}) {
        ASSERT_TRUE(advanceUntil([&] { return app.controller().view().markedNote == k; }, 120000)) << k;
        rig.clock.advanceMs(50);
        const TabMarks marks = tab.marks();
        EXPECT_EQ(marks.underWay, k);
        // Goes from the note's number in the song to its place in the layout. The two are not
        // interchangeable: in an arranged tune, dropped notes stand among the kept ones and carry
        // no number.
        const TabNote& n = tab.layout().notes[static_cast<size_t>(tab.layout().indexOfNote(k))];
        ASSERT_TRUE(marks.playheadMs);
        EXPECT_GE(*marks.playheadMs, n.startMs);
        EXPECT_LE(*marks.playheadMs, n.endMs);
        const auto [from, to] = tab.visibleMs();
        EXPECT_GE(n.startMs, from) << "note " << k << " in sight";
        EXPECT_LE(n.startMs, to) << "note " << k << " in sight";
        ASSERT_TRUE(marks.believed && marks.real);
        ++seen;
    }
    // At a note's pluck the mechanism stands on it: the belief and the board agree with the tab.
    ASSERT_TRUE(advanceUntil([&] { return app.controller().snapshot().noteIndex == 52; }, 60000));
    // The controller's noteIndex is already 52 while the mechanism stands on note 51, so the index
    // is one ahead at the pluck. Belief and board are compared with each other first, and then the
    // board with the song: (51 - 1) % 6 + 1 = 3, so string 3.
    const TabMarks atPluck = tab.marks();
    ASSERT_TRUE(atPluck.believed && atPluck.real);
    EXPECT_NEAR(atPluck.believed->string, atPluck.real->string, 0.01);
    EXPECT_NEAR(atPluck.believed->fret, atPluck.real->fret, 0.01);
    EXPECT_NEAR(atPluck.real->string, (51 - 1) % 6 + 1, 0.01) << "note 51's string";

    // A pause does not have to take hold at once, so the marks are read only when the player says
    // Paused. The 5 seconds after that are many times a note's 200 ms length, so a playhead that
    // still ran would show.
    app.controller().pauseSong();
    ASSERT_TRUE(advanceUntil([&] { return app.controller().view().player == PlayerState::Paused; }, 10000));
    const TabMarks paused = tab.marks();
    rig.clock.advanceMs(5000);
    EXPECT_EQ(tab.marks().playheadMs, paused.playheadMs) << "paused, the playhead stands";
    EXPECT_EQ(tab.marks().underWay, paused.underWay);
    app.controller().stopSong();
    EXPECT_EQ(seen, 4);
}

// Selection is tried by mouse and by key, then playing from the selected note, and last a plain
// Play Song, which must not take over the earlier starting note.
TEST_F(TabWindow, PlayFromHereStartsAtTheClickedNoteAndPlaySongAtNoteOne) {
    TabView& tab = openTab();
    app.controller().loadSongFrom(longSong(12));
    QPushButton* playFrom = tab.findChild<QPushButton*>("playFromHere");
    ASSERT_NE(playFrom, nullptr);
    EXPECT_FALSE(playFrom->isEnabled()) << "no note selected yet";
    // A click on note 7's fret number selects it.
    const TabNote& n = tab.layout().notes[6];
    // The layout gives a time and a line; scale() turns the time into x and rows() the line into
    // y, both in the canvas's own pixels. The click therefore goes to the canvas and not to the
    // window.
    const QPoint at(static_cast<int>(tab.scale().xOf(n.startMs)), static_cast<int>(tab.rows().lineY(n.line)));
    QTest::mouseClick(tab.canvas(), Qt::LeftButton, {}, at);
    EXPECT_EQ(tab.selectedNote(), 7);
    EXPECT_TRUE(playFrom->isEnabled());
    // From note 7 the keys go to 8, back to 7 and on to 6, so both directions are covered by the
    // one check.
    QTest::keyClick(&tab, Qt::Key_Right);
    QTest::keyClick(&tab, Qt::Key_Left);
    QTest::keyClick(&tab, Qt::Key_Left);
    EXPECT_EQ(tab.selectedNote(), 6);
    QTest::keyClick(&tab, Qt::Key_End);
    EXPECT_EQ(tab.selectedNote(), 12);
    QTest::keyClick(&tab, Qt::Key_Home);
    EXPECT_EQ(tab.selectedNote(), 1);
    tab.selectNote(7);
    QTest::keyClick(&tab, Qt::Key_Return);
    // Waits for the first marked note whatever its number and only then compares it. Waiting for 7
    // itself would also succeed if the song had started at note 1 and played up to it.
    ASSERT_TRUE(advanceUntil([&] { return app.controller().view().markedNote != 0; }, 5000));
    EXPECT_EQ(app.controller().view().markedNote, 7);
    EXPECT_FALSE(playFrom->isEnabled()) << "not while a song plays";
    ASSERT_TRUE(advanceUntil([&] { return app.controller().view().player == PlayerState::Idle; }, 60000));

    // Play Song, after homing again, still opens on note 1.
    app.controller().startHoming();
    ASSERT_TRUE(advanceUntil([&] { return app.controller().snapshot().initialised; }, 30000));
    app.controller().playSong();
    ASSERT_TRUE(advanceUntil([&] { return app.controller().view().markedNote != 0; }, 5000));
    EXPECT_EQ(app.controller().view().markedNote, 1);
    app.controller().stopSong();
}

// The zoom shortcuts are looked up in the tab window alone, so a null answer for the tempo's keys
// means the tab has no shortcut of its own on them.
TEST_F(TabWindow, ZoomKeysDoNotTakeTheTemposKeys) {
    TabView& tab = openTab();
    app.controller().loadSongFrom(longSong(30));
    const int zoom = tab.zoomStep();
    const double before = tab.scale().pixelsPerSecond;
    emit shortcutOf(tab, "Ctrl+Up")->activated();
    EXPECT_EQ(tab.zoomStep(), zoom + 1);
    EXPECT_GT(tab.scale().pixelsPerSecond, before);
    // The canvas has to grow with the scale and stay wider than the x of the song's end, or the
    // last notes would have no room.
    EXPECT_GT(tab.canvas()->width(), tab.scale().xOf(tab.layout().endMs));
    // One step up came before, so two steps down end one below the starting step. Ctrl+0 then has
    // to come back up to it, not merely undo an enlargement.
    emit shortcutOf(tab, "Ctrl+Down")->activated();
    emit shortcutOf(tab, "Ctrl+Down")->activated();
    EXPECT_EQ(tab.zoomStep(), zoom - 1);
    emit shortcutOf(tab, "Ctrl+0")->activated();
    EXPECT_EQ(tab.zoomStep(), zoom);
    for (const char* tempoKey : {"Ctrl++", "Ctrl+=", "Ctrl+-"})
        EXPECT_EQ(shortcutOf(tab, tempoKey), nullptr) << tempoKey << " stays the tempo's";
    // The tempo lays the tab out anew: at 50 % the notes stand further apart.
    const int64_t end = tab.layout().endMs;
    // The clock is not advanced between this call and the check, so the new layout must be in
    // place when setTempo returns.
    app.controller().setTempo(50);
    EXPECT_GT(tab.layout().endMs, end);
}

TEST_F(TabWindow, HoverSaysWhatANoteIsAndASongFileSaysItHoldsOnlyWhatItPlays) {
    TabView& tab = openTab();
    app.controller().loadSongFrom(longSong(8));
    // Index 2 is note 3, made from i = 2: fret 2 on string 3, which is the open G3 raised two
    // semitones to A3. The search with position 0 is a test for how the text begins. A point 200
    // pixels lower is off the note and must give no text.
    const TabNote& n = tab.layout().notes[2];
    const QPoint at(static_cast<int>(tab.scale().xOf(n.startMs)), static_cast<int>(tab.rows().lineY(n.line)));
    EXPECT_EQ(tab.hoverTextAt(at).toStdString().rfind("Note 3: fret 2 on string 3, A3", 0), 0u)
        << tab.hoverTextAt(at).toStdString();
    EXPECT_TRUE(tab.hoverTextAt(at + QPoint(0, 200)).isEmpty());
    const TabNote& sung = tab.layout().notes[4];
    const QPoint atSung(static_cast<int>(tab.scale().xOf(sung.startMs)), static_cast<int>(tab.rows().lineY(sung.line)));
    EXPECT_TRUE(tab.hoverTextAt(atSung).endsWith(", \"la4\"")) << "the lyric whole, where the tab cuts it short";
    EXPECT_NE(tab.layout().source.find("holds only what the robot plays"), std::string::npos);
}

// A tune in 4/4 the robot keeps up with but for a flurry of leaps across the
// neck, which carries little of the tune and is dropped at the console's
// own choice of tempo, and one note (E1) under the neck, moved up an octave.
std::string flurryTune() {
    // With 500 ticks to a beat and 500,000 microseconds to a beat, a tick is one millisecond, so
    // the lengths below read as milliseconds. The first four notes take 2000. The flurry takes 8 x
    // 60 = 480, alternating between pitches 34 semitones apart, and the gap of 20 puts the low
    // note at 2500, back on the beat.
    test::SmfTrack track;
    track.tempo(0, 500'000).meta(0, 0x58, std::string("\x04\x02\x18\x08", 4));
    for (int pitch : {64, 67, 69, 67}) track.note(0, 1, pitch, 500);
    for (int i = 0; i < 8; ++i) track.note(0, 1, i % 2 ? 41 : 75, 60);
    track.note(20, 1, 28, 500);
    for (int pitch : {64, 62, 60, 64}) track.note(0, 1, pitch, 500);
    return test::Smf({track}, {.format = 0, .division = 500});
}

// What the arranger says of the tune in its own words, hovered in the tab:
// the faint dropped notes and the ringed moved one.
TEST_F(TabWindow, HoverOnAnImportedTuneSaysTheArrangersOwnWords) {
    // Set before the song is loaded, because the console's own import further down has to run with
    // it. The test also imports the same bytes itself and takes the expected words and counts from
    // that result.
    ConsoleSettings().setMidiKeep(MidiKeep::Tempo);
    ScratchFiles files;
    const std::string bytes = flurryTune();
    const std::string path = files.write("flurry.mid", bytes);
    ImportOptions options;
    options.split = false;  // as "Load Song" imports
    const std::string name = std::filesystem::path(path).filename().string();
    const ImportResult result = ImportMidi(bytes, name, options);
    ASSERT_TRUE(std::holds_alternative<ImportedSongs>(result)) << std::get<ImportError>(result).message;
    const std::vector<NoteFate>& fates = std::get<ImportedSongs>(result).fates;
    const auto droppedFate = std::find_if(fates.begin(), fates.end(), [](const NoteFate& f) { return !f.kept; });
    const auto movedFate = std::find_if(fates.begin(), fates.end(), [](const NoteFate& f) { return f.octaves != 0; });
    ASSERT_NE(droppedFate, fates.end()) << "the flurry is too quick to keep whole";
    ASSERT_NE(movedFate, fates.end());
    // A note that was both moved and dropped would be drawn faint and counted in the first branch
    // of the loop below, leaving no ringed note to find.
    ASSERT_TRUE(movedFate->kept);

    TabView& tab = openTab();
    // Stands in for the file dialog, so that a click on the real button loads this path through
    // the console's usual route.
    app.window().setSongChooser([&] { return QString::fromStdString(path); });
    QTest::mouseClick(app.window().loadSongButton, Qt::LeftButton);
    ASSERT_EQ(tab.layout().songNotes, std::get<ImportedSongs>(result).report.keptNotes);
    EXPECT_NE(tab.layout().source.find("Arranged from " + name + ": "), std::string::npos) << tab.layout().source;
    const auto hoverOn = [&](const TabNote& n) {
        const QPoint at(static_cast<int>(tab.scale().xOf(n.startMs)), static_cast<int>(tab.rows().lineY(n.line)));
        return tab.hoverTextAt(at).toStdString();
    };
    int faint = 0, ringed = 0;
    for (const TabNote& n : tab.layout().notes) {
        // Every faint note is held to the reason of the first dropped one. That works because the
        // reason speaks of the tempo and the window, not of the single note.
        if (n.faint) {
            ++faint;
            const std::string hover = hoverOn(n);
            EXPECT_EQ(hover.rfind("Dropped: ", 0), 0u) << hover;
            EXPECT_TRUE(hover.ends_with("; " + droppedFate->why)) << hover;
        } else if (n.moved) {
            ++ringed;
            const std::string hover = hoverOn(n);
            EXPECT_EQ(hover.rfind("Note " + std::to_string(movedFate->line) + ": fret 0 on string 6, E2", 0), 0u)
                << hover;
            EXPECT_TRUE(hover.ends_with("; " + movedFate->why)) << hover;
        }
    }
    EXPECT_EQ(faint, std::count_if(fates.begin(), fates.end(), [](const NoteFate& f) { return !f.kept; }));
    EXPECT_EQ(ringed, 1);
    // The words are the arranger's, with its tempo and window in them.
    EXPECT_EQ(droppedFate->why.rfind("dropped: at 100 % the robot cannot land it within ", 0), 0u) << droppedFate->why;
    EXPECT_EQ(movedFate->why, "moved 1 octave up into the robot's reach");
}

// The queue plays a long tune's parts one by one from the one file: the
// tab of part 2 is part 2's share of the arrangement, its notes at their
// own times in the tune.
TEST_F(TabWindow, APartOfALongTuneShowsItsOwnShareOfTheArrangement) {
    ConsoleSettings().setMidiKeep(MidiKeep::Tempo);
    test::SmfTrack track;
    // Steps of 7 within 12 visit all twelve pitches from 60 to 71 before any repeats (60, 67, 62,
    // ...), so no note has the pitch of the one before it. The 1100 notes are enough for three
    // parts.
    for (int i = 0; i < 1100; ++i) track.note(0, 1, 60 + (i * 7) % 12, 500);
    ScratchFiles files;
    const std::string bytes = test::Smf({track}, test::kMsTicks);
    const std::string path = files.write("long.mid", bytes);
    const ImportResult result = ImportMidi(bytes, std::filesystem::path(path).filename().string());
    ASSERT_TRUE(std::holds_alternative<ImportedSongs>(result)) << std::get<ImportError>(result).message;
    const ImportedSongs& imported = std::get<ImportedSongs>(result);
    ASSERT_EQ(imported.songs.size(), 3u);
    // The fates cover the whole tune, while line starts again at 1 in each part, so both numbers
    // are needed to find the note that opens part 2.
    const auto partTwo = std::find_if(imported.fates.begin(), imported.fates.end(),
                                      [](const NoteFate& f) { return f.part == 2 && f.line == 1; });
    ASSERT_NE(partTwo, imported.fates.end());

    TabView& tab = openTab();
    // The position in the queue counts from zero: 1 is the second entry, part 2, as the title
    // check below confirms.
    app.controller().restoreQueue({{path, 1}, {path, 2}, {path, 3}}, 1, false);
    app.controller().playQueue();
    ASSERT_TRUE(advanceUntil([&] { return app.controller().view().markedNote == 1; }, 10000));
    const TabLayout& layout = tab.layout();
    EXPECT_NE(layout.title.find("(part 2 of 3)"), std::string::npos) << layout.title;
    // Parts are numbered from one but stored from zero, so songs[1] is part 2. The same count on
    // both sides of "of" means the total is this part's share and that none of its notes was
    // dropped.
    const std::string count = std::to_string(imported.songs[1].notes.size());
    EXPECT_NE(layout.source.find(": " + count + " of " + count + " notes played"), std::string::npos) << layout.source;
    const TabNote& first = layout.notes.at(static_cast<size_t>(layout.indexOfNote(1)));
    EXPECT_NE(first.hover.find("; at " + TuneTime(partTwo->atMs) + " in the tune"), std::string::npos) << first.hover;
    app.controller().stopSong();
}

// The PDF and SVG read back: pages of lines of tab, and a note's label in them.
TEST_F(TabWindow, SavesAsPdfSvgPngAndText) {
    TabView& tab = openTab();
    app.controller().loadSongFrom(longSong(500));
    ScratchFiles files;
    const QString dir = QString::fromStdString(scratchPath("tab-files"));
    std::filesystem::create_directories(dir.toStdString());
    // One call serves all four kinds, and the ending of the name picks between them. On failure
    // the window's own message is printed with the file's name.
    for (const char* name : {"tab.pdf", "tab.svg", "tab.png", "tab.txt"})
        ASSERT_TRUE(tab.saveTo(dir + "/" + name)) << name << ": " << tab.noteLine().toStdString();

    QProcess info;
    // The PDF is read back by separate programs, which run in real time: these 20 seconds are not
    // the rig's stepped clock. The page count is then taken from the "Pages:" line of the output.
    info.start("pdfinfo", {dir + "/tab.pdf"});
    ASSERT_TRUE(info.waitForFinished(20000)) << "pdfinfo (poppler-utils, ./dev setup) reads the PDF";
    const QString pdfInfo = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpression pagesLine("Pages:\\s+(\\d+)");
    const auto match = pagesLine.match(pdfInfo);
    ASSERT_TRUE(match.hasMatch()) << pdfInfo.toStdString();
    EXPECT_GT(match.captured(1).toInt(), 2) << "a 500-note song fills several pages";
    QProcess text;
    // The two 1s limit the text to the first page, and the final dash sends it to standard output
    // instead of a file.
    text.start("pdftotext", {"-f", "1", "-l", "1", dir + "/tab.pdf", "-"});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString firstPage = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(firstPage.contains("Long")) << firstPage.toStdString();
    EXPECT_TRUE(firstPage.contains("la4")) << "note 5's lyric on page 1";
    EXPECT_TRUE(firstPage.contains("12")) << "a fret 12 on page 1";

    QFile svg(dir + "/tab.svg");
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QString svgText = QString::fromUtf8(svg.readAll());
    EXPECT_TRUE(svgText.contains("<svg"));
    // 496 is the last multiple of four below 500, so this lyric belongs to note 497. Finding it
    // shows that the drawing runs on to the end of the song, and the angle brackets make it the
    // whole of a text element.
    EXPECT_TRUE(svgText.contains(">la496<")) << "the last lyric is drawn";

    const QImage png(dir + "/tab.png");
    EXPECT_FALSE(png.isNull());
    EXPECT_GT(png.height(), png.width()) << "the lines one under another";

    QFile txt(dir + "/tab.txt");
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QString tabText = QString::fromUtf8(txt.readAll());
    EXPECT_TRUE(tabText.startsWith("Long\n"));
    // The line break in front ties the match to the start of a line, so it is the top string's own
    // line and its first note that are checked.
    EXPECT_TRUE(tabText.contains("\ne|-0-")) << "note 1: fret 0 on string 1";

    // A name that says no kind is refused, and nothing is written.
    EXPECT_FALSE(tab.saveTo(dir + "/tab.doc"));
    EXPECT_TRUE(tab.noteLine().contains("must end in .pdf, .svg, .png or .txt")) << tab.noteLine().toStdString();
    EXPECT_FALSE(QFile::exists(dir + "/tab.doc"));
    std::filesystem::remove_all(dir.toStdString());
}

}  // namespace
}  // namespace fretlox::testing
