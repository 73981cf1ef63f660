// "Fretlox songs", the song queue's window, offscreen: what it lists, that
// its edits and "Play queue" reach the core, that a long MIDI tune comes in
// as its parts, and that the queue and its place outlive a restart.
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>

#include "ConsoleRig.h"
#include "SmfWriter.h"
#include "qt/Twips.h"
#include "timeline/SongTimeline.h"

namespace fretlox::testing {
namespace {

std::string songText(const std::string& title) {
    return "Title: " + title + "\r\n\r\n\r\n3\t2\t300\tla;\r\n5\t4\t200\tli;\r\n";
}

QStringList rowsOf(const QListWidget& list) {
    QStringList rows;
    for (int i = 0; i < list.count(); ++i) rows << list.item(i)->text();
    return rows;
}

struct SongsWindow : ::testing::Test {
    SongsWindow() {
        for (const char* title : {"A", "B", "C"})
            paths << QString::fromStdString(files.write(std::string(title) + ".song", songText(title)));
    }
    // The files are the test's; the dialog is not.
    SongQueueWindow& open(ConsoleRig& rig, const QStringList& chosen) {
        SongQueueWindow& songs = rig.app.showSongQueue();
        songs.setFileChooser([chosen] { return chosen; });
        return songs;
    }
    ScratchFiles files;
    QStringList paths;
};

TEST_F(SongsWindow, ListsEachEntryWithItsLengthOrItsReason) {
    ConsoleRig rig;
    rig.app.controller().setSongPredictor(PredictSong);
    rig.homedIn(Mode::Automatic);
    const QString gone = QString::fromStdString(files.keep(scratchPath("Gone.song")));
    SongQueueWindow& songs = open(rig, {paths[0], gone, paths[1]});
    EXPECT_EQ(songs.windowTitle(), "Fretlox songs");
    songs.addButton->click();
    QCoreApplication::processEvents();
    const QStringList rows = rowsOf(*songs.list);
    ASSERT_EQ(rows.size(), 3);
    // The place marked; each ready entry with its length at the console's tempo.
    EXPECT_TRUE(QRegularExpression("^\u25B6 1\\. A   0:0\\d$").match(rows[0]).hasMatch()) << rows[0].toStdString();
    // The reason without the sentence naming the file the row names already.
    EXPECT_TRUE(QRegularExpression("^    2\\. fretlox-.*Gone\\.song: not ready: the file could not be opened").match(rows[1]).hasMatch())
        << rows[1].toStdString();
    EXPECT_EQ(songs.list->item(1)->toolTip().toStdString(), rig.app.controller().view().queue[1].refusal);
    EXPECT_TRUE(rows[2].startsWith("    3. B   0:0")) << rows[2].toStdString();
    EXPECT_EQ(songs.statusLabel->text().left(16), "3 in the queue, ");
}

// Keys, a drop and Remove each reach the core, which keeps the order; the
// list is drawn from it again.
TEST_F(SongsWindow, ReordersByKeysAndByDragAndRemoves) {
    ConsoleRig rig;
    SongQueueWindow& songs = open(rig, paths);
    songs.addButton->click();
    const auto titles = [&rig] {
        std::vector<std::string> out;
        for (const QueueRow& row : rig.app.controller().view().queue) out.push_back(row.title);
        return out;
    };
    songs.list->setCurrentRow(0);
    QTest::keyClick(songs.list, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(titles(), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(songs.list->currentRow(), 1) << "the moved entry stays selected";
    songs.upButton->click();
    EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B", "C"}));

    // A drop of C above A, as the list's own drag makes it.
    songs.list->model()->moveRow({}, 2, {}, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_TRUE(rowsOf(*songs.list)[0].startsWith("    1. C   0:0")) << rowsOf(*songs.list)[0].toStdString();

    songs.list->setCurrentRow(1);
    QTest::keyClick(songs.list, Qt::Key_Delete);
    EXPECT_EQ(titles(), (std::vector<std::string>{"C", "B"}));
    songs.removeButton->click();  // the row below took the selection
    EXPECT_EQ(titles(), (std::vector<std::string>{"C"}));
}

TEST_F(SongsWindow, PlayQueueNeedsAHomingAndThenPlays) {
    ConsoleRig rig;
    rig.app.controller().startUp();
    rig.app.controller().selectMode(Mode::Automatic);
    SongQueueWindow& songs = open(rig, {paths[0]});
    songs.addButton->click();
    songs.playButton->click();
    EXPECT_EQ(rig.boxes, (std::vector<Box>{{"warning", kInitialiseFirstText, kInitialiseFirstTitle}}));
    rig.app.controller().selectMode(Mode::Manual);
    EXPECT_FALSE(songs.playButton->isEnabled()) << "the queue plays in automatic mode only";
    rig.app.controller().selectMode(Mode::Automatic);
    EXPECT_TRUE(songs.playButton->isEnabled());
    rig.home();
    songs.homeBox->click();
    EXPECT_TRUE(rig.app.controller().view().homeBetweenSongs);
    songs.playButton->click();
    EXPECT_EQ(rig.app.controller().view().queueState, QueueState::Playing);
    EXPECT_FALSE(songs.playButton->isEnabled());
    EXPECT_EQ(songs.statusLabel->text(), "Playing A (1 of 1)");
    EXPECT_EQ(rig.window.songDisplay->titleLine->text(), "A");
    rig.clock.advanceMs(700);  // the first note's move, 600 ms after the lift
    EXPECT_FALSE(rig.wire.frames.empty());
}

// The "Songs…" button stands in automatic mode only, beside the song buttons.
TEST_F(SongsWindow, TheButtonOpensAndClosesTheWindowInAutomaticMode) {
    ConsoleRig rig;
    rig.app.controller().startUp();
    rig.app.controller().selectMode(Mode::Automatic);
    rig.window.show();
    QPushButton* button = rig.window.songsButton;
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->geometry(), twipsRect(6060, 6405, 1935, 465, rig.window.dpi()));
    button->click();
    SongQueueWindow* songs = &rig.app.showSongQueue();  // the one the click opened
    EXPECT_TRUE(songs->isVisible());
    button->click();
    EXPECT_FALSE(songs->isVisible());
    rig.app.controller().selectMode(Mode::Manual);
    EXPECT_FALSE(button->isVisible());
}

// Over 500 notes: the importer's numbered parts, each its own entry.
TEST_F(SongsWindow, ALongMidiTuneComesInAsItsParts) {
    test::SmfTrack track;
    for (int i = 0; i < 1100; ++i) track.note(0, 1, 60 + (i * 7) % 12, 500);
    const QString midi =
        QString::fromStdString(files.write("long.mid", test::Smf({track}, test::kMsTicks)));
    ConsoleRig rig;
    SongQueueWindow& songs = open(rig, {midi});
    songs.addButton->click();
    const std::vector<QueueRow>& queue = rig.app.controller().view().queue;
    ASSERT_EQ(queue.size(), 3u) << (queue.empty() ? "" : queue[0].refusal);
    for (int p = 1; p <= 3; ++p) {
        const QueueRow& row = queue[static_cast<size_t>(p - 1)];
        EXPECT_EQ(row.file.part, p);
        EXPECT_EQ(row.parts, 3);
        EXPECT_TRUE(row.refusal.empty()) << row.refusal;
        EXPECT_NE(row.title.find("(part " + std::to_string(p) + " of 3)"), std::string::npos) << row.title;
    }
}

TEST_F(SongsWindow, TheQueueAndItsPlaceOutliveARestart) {
    {
        ConsoleRig rig;
        rig.startOn("/dev/fretlox-no-such-port");
        SongQueueWindow& songs = open(rig, paths);
        songs.addButton->click();
        // A at the end; the place follows it.
        rig.app.controller().moveInQueue(0, 2);
        songs.homeBox->click();
        EXPECT_EQ(rig.app.controller().view().queuePlace, 2);
        rig.window.close();  // the way out rewrites the store with the program's own keys
    }
    std::filesystem::remove(paths[2].toStdString());  // C: gone before the next start
    ConsoleRig rig;
    rig.startOn("/dev/fretlox-no-such-port");
    const ViewState& view = rig.app.controller().view();
    ASSERT_EQ(view.queue.size(), 3u);
    EXPECT_EQ(view.queue[0].title, "B");
    EXPECT_NE(view.queue[1].refusal.find("could not be opened"), std::string::npos) << view.queue[1].refusal;
    EXPECT_EQ(view.queue[2].title, "A");
    EXPECT_EQ(view.queuePlace, 2);
    EXPECT_TRUE(view.homeBetweenSongs);
    SongQueueWindow& songs = rig.app.showSongQueue();
    EXPECT_TRUE(songs.homeBox->isChecked());
    EXPECT_TRUE(rowsOf(*songs.list)[2].startsWith("\u25B6 3. A")) << rowsOf(*songs.list)[2].toStdString();
}

}  // namespace
}  // namespace fretlox::testing
