// The song queue in virtual time, on both kinds of simulated board: songs in
// a row with the robot homed between them by the queue or by the operator, a
// refused file skipped, Stop ending the queue, a tune in parts, and the place
// kept while the list is edited.
#include <algorithm>
#include <map>

#include "Rig.h"
#include "SmfWriter.h"
#include "core/Messages.h"
#include "import/MelodyImport.h"
#include "timeline/SongTimeline.h"

namespace fretlox::testing {
namespace {

using Answers = SimulatedBoard::Answers;

std::string songText(const std::string& title, const std::string& lyric) {
    return "Title: " + title + "\r\n\r\n\r\n3\t2\t300\t" + lyric + "1;\r\n5\t4\t200\t" + lyric + "2;\r\n";
}

// Gives every file whose name ends in ".mid" as the parts the test set up.
class PartsImporter : public SongImporter {
public:
    bool imports(const std::string& path) const override { return path.ends_with(".mid"); }
    Result import(const std::string& path) override { return importParts(path); }
    Result importParts(const std::string& path) override {
        Result result;
        const auto at = std::find_if(tunes.begin(), tunes.end(), [&](const auto& t) { return path.ends_with(t.first); });
        if (at == tunes.end()) {
            result.error = "Not a MIDI file.";
            return result;
        }
        result.parts = at->second;
        result.song = result.parts.front();
        return result;
    }
    std::map<std::string, std::vector<Song>> tunes;
};

std::vector<Song> threeParts() {
    std::vector<Song> parts;
    for (int p = 1; p <= 3; ++p) {
        Song song;
        song.title = "Long tune (part " + std::to_string(p) + " of 3)";
        song.notes = {{static_cast<int16_t>(p + 1), 3, 250, "p" + std::to_string(p)}, {0, 1, 250, ""}};
        parts.push_back(song);
    }
    return parts;
}

class Queue : public ::testing::TestWithParam<Answers> {
protected:
    Queue() : rig(answering(GetParam())) {
        rig.controller.setImporter(&importer);
        rig.controller.setSongPredictor(PredictSong);
        rig.controller.startUp();
        rig.controller.applyEnableMotors(true);
        rig.home();
        rig.console.boxes.clear();
        rig.console.onShow = [this](const ViewState& s) {
            if (titles.empty() || titles.back() != s.title) titles.push_back(s.title);
            if (s.lyric.size() && (lyrics.empty() || lyrics.back() != s.lyric)) lyrics.push_back(s.lyric);
        };
    }
    std::string song(const std::string& title, const std::string& lyric) {
        return files.write(title + ".song", songText(title, lyric));
    }
    // The picks (lead 63) and the homing's stage-1 runs (lead 29) from t0 on.
    std::vector<int> picksAndHomings(int64_t t0) const {
        std::vector<int> leads;
        for (const Sent& s : rig.framesFrom(t0))
            if (s.bytes[0] == 63 || s.bytes[0] == 29) leads.push_back(s.bytes[0]);
        return leads;
    }
    bool runUntilStatus(const std::string& text, int64_t limitMs = 120000) {
        return rig.runFor(limitMs, [&] { return rig.console.status.rfind(text, 0) == 0; });
    }
    bool said(const std::string& start) const {
        const auto& h = rig.console.statusHistory;
        return std::any_of(h.begin(), h.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
    }
    const ViewState& view() const { return rig.console.state; }

    ScratchFiles files;
    PartsImporter importer;
    Rig rig;
    std::vector<std::string> titles, lyrics;
};

TEST_P(Queue, PlaysThreeSongsHomingBetweenThemByItself) {
    rig.controller.addToQueue({song("One", "a"), song("Two", "b"), song("Three", "c")});
    rig.controller.setHomeBetweenSongs(true);
    ASSERT_EQ(view().queue.size(), 3u);
    for (const QueueRow& row : view().queue) {
        EXPECT_TRUE(row.refusal.empty()) << row.refusal;
        EXPECT_FALSE(row.length.empty()) << row.title;
    }
    const int64_t t0 = rig.now();
    rig.controller.playQueue();
    ASSERT_TRUE(runUntilStatus("The queue has been played")) << rig.console.status;

    // Each song's two picks, the homing's first run between two songs, and no
    // box: the queue went on by itself.
    EXPECT_EQ(picksAndHomings(t0), (std::vector<int>{63, 63, 29, 63, 63, 29, 63, 63}));
    EXPECT_TRUE(rig.console.boxes.empty()) << rig.console.boxes.front();
    EXPECT_TRUE(said("Homing before Two (2 of 3)"));
    EXPECT_TRUE(said("Homing before Three (3 of 3)"));
    // The title box and the karaoke bar showed each song as it played.
    const std::vector<std::string> played(titles.end() - 3, titles.end());
    EXPECT_EQ(played, (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(lyrics, (std::vector<std::string>{"a1", "a2", "b1", "b2", "c1", "c2"}));
    // The end leaves the robot to be homed, and the place back at the top.
    EXPECT_FALSE(rig.state().initialised);
    EXPECT_EQ(view().queueState, QueueState::Idle);
    EXPECT_EQ(view().queuePlace, 0);
}

TEST_P(Queue, WaitsForInitializeBetweenSongs) {
    rig.controller.addToQueue({song("One", "a"), song("Two", "b"), song("Three", "c")});
    const int64_t t0 = rig.now();
    rig.controller.playQueue();
    ASSERT_TRUE(runUntilStatus("Next: Two (2 of 3): press Initialize to go on")) << rig.console.status;
    EXPECT_EQ(view().queueState, QueueState::Waiting);
    EXPECT_FALSE(rig.state().initialised);
    // Nothing moves while the queue waits for the operator.
    const size_t framesBefore = rig.sink.sent.size();
    rig.runFor(30000);
    EXPECT_EQ(rig.sink.sent.size(), framesBefore);
    EXPECT_EQ(rig.console.status, "Next: Two (2 of 3): press Initialize to go on");

    for (const char* next : {"Next: Three (3 of 3): press Initialize to go on", "The queue has been played"}) {
        rig.controller.startHoming();
        ASSERT_TRUE(runUntilStatus(next)) << rig.console.status;
    }
    EXPECT_EQ(picksAndHomings(t0), (std::vector<int>{63, 63, 29, 63, 63, 29, 63, 63}));
    // The operator's Initialize ends as it always does, with its box.
    EXPECT_EQ(rig.console.boxes, (std::vector<Box>(2, {"information", kHomingDoneText, kHomingDoneTitle})));
}

TEST_P(Queue, SkipsARefusedFileSayingWhy) {
    const std::string bad = files.write("Bad.song", "Title: Bad\r\n\r\n\r\n3\t2\t99999\ttoo long;\r\n");
    rig.controller.addToQueue({song("One", "a"), bad, files.keep(scratchPath("Gone.song")), song("Three", "c")});
    rig.controller.setHomeBetweenSongs(true);
    ASSERT_EQ(view().queue.size(), 4u);
    const std::string badReason = view().queue[1].refusal;
    const std::string goneReason = view().queue[2].refusal;
    EXPECT_NE(badReason.find("Line 4: the note length 99999"), std::string::npos) << badReason;
    EXPECT_NE(goneReason.find("could not be opened"), std::string::npos) << goneReason;
    EXPECT_TRUE(view().queue[1].length.empty());

    const int64_t t0 = rig.now();
    rig.controller.playQueue();
    ASSERT_TRUE(runUntilStatus("The queue has been played")) << rig.console.status;
    EXPECT_EQ(picksAndHomings(t0), (std::vector<int>{63, 63, 29, 63, 63}));
    const auto& messages = view().messages;
    for (const std::string& skipped : {"Skipped " + view().queue[1].title + " (2 of 4): " + badReason,
                                       "Skipped " + view().queue[2].title + " (3 of 4): " + goneReason})
        EXPECT_NE(std::find(messages.begin(), messages.end(), skipped), messages.end()) << skipped;
    EXPECT_TRUE(said("Homing before Three (4 of 4)"));
}

// Stop Song ends the song under way and the queue with it, whether it came
// during a song or while the queue waited between two.
TEST_P(Queue, StopEndsTheQueue) {
    rig.controller.addToQueue({song("One", "a"), song("Two", "b"), song("Three", "c")});
    rig.controller.setHomeBetweenSongs(true);
    rig.controller.playQueue();
    ASSERT_TRUE(rig.runFor(60000, [&] { return view().title == "Two" && view().player == PlayerState::Playing; }));
    rig.controller.stopSong();
    ASSERT_TRUE(runUntilStatus(kSongCancelledText)) << rig.console.status;
    const int64_t stoppedAt = rig.now();
    rig.runFor(30000);
    EXPECT_EQ(picksAndHomings(stoppedAt), std::vector<int>{});
    EXPECT_EQ(view().title, "Two");
    EXPECT_EQ(view().queueState, QueueState::Idle);
    // Play queue starts again at the song that was stopped.
    EXPECT_EQ(view().queuePlace, 1);

    rig.controller.setHomeBetweenSongs(false);
    rig.home();
    rig.controller.playQueue();
    ASSERT_TRUE(runUntilStatus("Next: Three (3 of 3)")) << rig.console.status;
    rig.controller.stopSong();
    ASSERT_TRUE(runUntilStatus(kSongCancelledText)) << rig.console.status;
    rig.controller.startHoming();
    rig.runFor(30000);
    EXPECT_EQ(view().title, "Two");  // no song followed the Initialize
    EXPECT_EQ(view().queueState, QueueState::Idle);
    EXPECT_EQ(view().queuePlace, 2);
}

TEST_P(Queue, PlaysATuneInPartsInARowAnnouncingEach) {
    importer.tunes["long.mid"] = threeParts();
    rig.controller.addToQueue({files.write("long.mid", "")});
    rig.controller.setHomeBetweenSongs(true);
    ASSERT_EQ(view().queue.size(), 3u);
    for (int p = 1; p <= 3; ++p) {
        const QueueRow& row = view().queue[static_cast<size_t>(p - 1)];
        EXPECT_EQ(row.file.part, p);
        EXPECT_EQ(row.parts, 3);
        EXPECT_EQ(row.title, "Long tune (part " + std::to_string(p) + " of 3)");
    }
    const int64_t t0 = rig.now();
    rig.controller.playQueue();
    ASSERT_TRUE(runUntilStatus("The queue has been played")) << rig.console.status;
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(said("Part " + std::to_string(p) + " of 3 (song " + std::to_string(p) + " of 3): playing note 1 of 2"))
            << "part " << p;
    EXPECT_EQ(picksAndHomings(t0), (std::vector<int>{63, 63, 29, 63, 63, 29, 63, 63}));
    EXPECT_EQ(lyrics, (std::vector<std::string>{"p1", "p2", "p3"}));
}

// The importer itself, as the console's takes a MIDI file for the queue.
class MidiParts : public SongImporter {
public:
    bool imports(const std::string& path) const override { return IsMidiFileName(path); }
    Result import(const std::string& path) override { return importParts(path); }
    Result importParts(const std::string& path) override {
        ImportOptions options;
        options.split = true;
        Result result;
        const ImportResult imported = ImportMidiFile(path, options);
        if (const auto* error = std::get_if<ImportError>(&imported)) {
            result.error = error->message;
            return result;
        }
        result.parts = std::get<ImportedSongs>(imported).songs;
        result.song = result.parts.front();
        return result;
    }
};

TEST_P(Queue, PlaysALongMidiTuneAsItsThreePartsInARow) {
    test::SmfTrack track;
    for (int i = 0; i < 1100; ++i) track.note(0, 1, 60 + (i * 7) % 12, 500);
    MidiParts midi;
    rig.controller.setImporter(&midi);
    rig.controller.addToQueue({files.write("long.mid", test::Smf({track}, test::kMsTicks))});
    rig.controller.setHomeBetweenSongs(true);
    ASSERT_EQ(view().queue.size(), 3u) << view().queue.front().refusal;
    const int64_t t0 = rig.now();
    rig.controller.playQueue();
    ASSERT_TRUE(runUntilStatus("The queue has been played", 4 * 3600 * 1000)) << rig.console.status;
    // Every kept note of each part plucked once, the parts in their order.
    size_t notes = 0;
    for (const Song& part : midi.importParts(view().queue.front().file.path).parts) notes += part.notes.size();
    for (int p = 1; p <= 3; ++p) {
        const std::string& title = view().queue[static_cast<size_t>(p - 1)].title;
        EXPECT_TRUE(said("Part " + std::to_string(p) + " of 3 (song " + std::to_string(p) + " of 3): playing note 1 of"))
            << title;
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    }
    const std::vector<int> leads = picksAndHomings(t0);
    EXPECT_EQ(std::count(leads.begin(), leads.end(), 29), 2);
    EXPECT_EQ(static_cast<size_t>(std::count(leads.begin(), leads.end(), 63)), notes);
    EXPECT_GT(notes, 2u * kMaxNotes);
    EXPECT_TRUE(rig.console.boxes.empty());
}

// The entries of an earlier run, read again: a part the file no longer has
// stays in the list, refused with the reason, and the place is kept.
TEST_P(Queue, RestoresTheEntriesOfAnEarlierRun) {
    importer.tunes["long.mid"] = threeParts();
    const std::string tune = files.write("long.mid", ""), one = song("One", "a");
    rig.controller.restoreQueue({{tune, 2}, {tune, 4}, {one, 0}, {one, 1}}, 2, true);
    ASSERT_EQ(view().queue.size(), 4u);
    EXPECT_EQ(view().queue[0].title, "Long tune (part 2 of 3)");
    EXPECT_TRUE(view().queue[0].refusal.empty());
    EXPECT_NE(view().queue[1].refusal.find("has changed since it was queued: it is 3 parts now"), std::string::npos)
        << view().queue[1].refusal;
    EXPECT_EQ(view().queue[2].title, "One");
    EXPECT_NE(view().queue[3].refusal.find("it is one song now"), std::string::npos) << view().queue[3].refusal;
    EXPECT_EQ(view().queuePlace, 2);
    EXPECT_TRUE(view().homeBetweenSongs);
    EXPECT_TRUE(view().queueStatus.starts_with("4 in the queue, 0:"));
    EXPECT_TRUE(view().queueStatus.ends_with(" at 100 %; Play queue starts at One (3 of 4)")) << view().queueStatus;

    // A place beyond the list is its top.
    rig.controller.restoreQueue({{one, 0}}, 7, false);
    EXPECT_EQ(view().queuePlace, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Queue, ::testing::Values(Answers::EveryMove, Answers::Promised),
                         [](const auto& info) {
                             return info.param == Answers::EveryMove ? "every_move" : "promised";
                         });

// The time left of the song and of the queue: the queue's counts the songs
// after this one, at the console's tempo.
TEST(QueueTimeLeft, CountsTheSongsStillToCome) {
    Rig rig(kSimulatedBoard);
    ScratchFiles files;
    rig.controller.setSongPredictor(PredictSong);
    rig.controller.startUp();
    rig.controller.applyEnableMotors(true);
    rig.home();
    const std::string one = files.write("One.song", songText("One", "a"));
    rig.controller.addToQueue({one, one});
    const std::string length = rig.console.state.queue[0].length;
    rig.controller.playQueue();
    ASSERT_TRUE(rig.runFor(1000, [&] { return rig.console.status.rfind("Song 1 of 2: playing note 1", 0) == 0; }));
    const std::string& status = rig.console.status;
    // "Song 1 of 2: playing note 1 of 2, 0:03 left, queue 0:06 left"
    const size_t song = status.find(", "), queue = status.find(", queue ");
    ASSERT_NE(queue, std::string::npos) << status;
    const auto seconds = [](const std::string& m) { return std::stoi(m.substr(0, m.find(':'))) * 60 + std::stoi(m.substr(m.find(':') + 1)); };
    const int songLeft = seconds(status.substr(song + 2)), queueLeft = seconds(status.substr(queue + 8));
    EXPECT_EQ(queueLeft, songLeft + seconds(length)) << status;

    // At half the tempo the lengths in the list grow.
    rig.controller.setTempo(50);
    EXPECT_GT(seconds(rig.console.state.queue[1].length), seconds(length));
}

// Editing the list while the queue plays: the place follows the entry under
// way, and removing that entry makes the one after it next.
struct Edit {
    const char* name;
    std::function<void(Controller&)> edit;
    int placeAfter;                 // while song B plays
    std::vector<std::string> next;  // the titles that follow, in order
};

class EditWhilePlaying : public ::testing::TestWithParam<Edit> {};

TEST_P(EditWhilePlaying, KeepsThePlace) {
    Rig rig(kSimulatedBoard);
    ScratchFiles files;
    rig.controller.startUp();
    rig.controller.applyEnableMotors(true);
    rig.home();
    std::vector<std::string> paths;
    for (const char* title : {"A", "B", "C", "D"}) paths.push_back(files.write(std::string(title) + ".song", songText(title, title)));
    rig.controller.addToQueue(paths);
    rig.controller.setHomeBetweenSongs(true);
    rig.controller.playQueue();
    ASSERT_TRUE(rig.runFor(60000, [&] { return rig.console.state.title == "B"; }));
    GetParam().edit(rig.controller);
    EXPECT_EQ(rig.console.state.queuePlace, GetParam().placeAfter);
    std::vector<std::string> followed;
    rig.console.onShow = [&](const ViewState& s) {
        if (s.title != "B" && (followed.empty() || followed.back() != s.title)) followed.push_back(s.title);
    };
    ASSERT_TRUE(rig.runFor(120000, [&] { return rig.console.status == "The queue has been played"; }))
        << rig.console.status;
    EXPECT_EQ(followed, GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditWhilePlaying,
    ::testing::Values(Edit{"nothing", [](Controller&) {}, 1, {"C", "D"}},
                      Edit{"an_earlier_entry_removed", [](Controller& c) { c.removeFromQueue(0); }, 0, {"C", "D"}},
                      Edit{"the_entry_under_way_removed", [](Controller& c) { c.removeFromQueue(1); }, 1, {"C", "D"}},
                      Edit{"the_next_entry_removed", [](Controller& c) { c.removeFromQueue(2); }, 1, {"D"}},
                      Edit{"the_last_moved_up_next", [](Controller& c) { c.moveInQueue(3, 2); }, 1, {"D", "C"}},
                      Edit{"the_entry_under_way_moved_to_the_end", [](Controller& c) { c.moveInQueue(1, 3); }, 3, {}},
                      Edit{"an_earlier_entry_moved_after_it", [](Controller& c) { c.moveInQueue(0, 2); }, 0,
                           {"C", "A", "D"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing
