#include <gtest/gtest.h>

#include "ExampleSongs.h"
#include "core/motion/Pitch.h"
#include "timeline/SongTimeline.h"

namespace fretlox {
namespace {

Song parsed(const std::string& text) {
    const SongParseResult result = ParseSong(text);
    EXPECT_TRUE(std::holds_alternative<Song>(result));
    return std::get<Song>(result);
}

// What each line sounds, as the song's own numbers say: the open string for
// fret 0, the string stopped at the fret otherwise.
std::vector<int> writtenPitches(const Song& song) {
    std::vector<int> out;
    for (const SongNote& note : song.notes) out.push_back(SoundedPitch(note.string, note.board, note.board != 0));
    return out;
}

struct TimelineCase {
    const char* name;
    std::string text;
};

void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.name; }

class Timeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(Timeline, SoundsEachLineOnceInOrder) {
    const Song song = parsed(GetParam().text);
    const SongTimeline timeline = PlayInVirtualTime(song);
    ASSERT_TRUE(timeline.completed);
    std::vector<int> heard;
    for (const SoundedPluck& p : timeline.plucks) heard.push_back(p.pitch);
    EXPECT_EQ(heard, writtenPitches(song));
    ASSERT_EQ(timeline.notes.size(), song.notes.size());
    for (size_t i = 0; i < timeline.notes.size(); ++i) {
        const NoteTiming& n = timeline.notes[i];
        // The pluck sounds once the pick frame has crossed the line and the
        // picker has swung halfway: after the frame, never before.
        EXPECT_LT(n.startMs, n.pluckFrameMs) << "note " << n.note;
        EXPECT_GT(timeline.plucks[i].atMs, n.pluckFrameMs) << "note " << n.note;
        EXPECT_LT(timeline.plucks[i].atMs, n.pluckFrameMs + 150) << "note " << n.note;
        if (i > 0) {
            EXPECT_GT(n.startMs, timeline.notes[i - 1].pluckFrameMs);
        }
    }
    EXPECT_GT(timeline.lengthMs, timeline.notes.back().pluckFrameMs);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, Timeline,
    ::testing::Values(TimelineCase{"three_notes_on_one_string", "T\r\n\r\n\r\n3\t2\t300\t\r\n5\t2\t300\t\r\n7\t2\t300\t\r\n"},
                      TimelineCase{"an_open_string_after_a_fretted_note", "T\r\n\r\n\r\n2\t4\t300\t\r\n0\t4\t300\t\r\n"},
                      TimelineCase{"a_note_on_each_string",
                                   "T\r\n\r\n\r\n1\t1\t400\t\r\n2\t2\t300\t\r\n3\t3\t300\t\r\n4\t4\t300\t\r\n"
                                   "5\t5\t300\t\r\n6\t6\t300\t\r\n"},
                      // Its press goes out as the song starts; the pluck must wait for it.
                      TimelineCase{"a_first_note_on_fret_1_shorter_than_its_press",
                                   "T\r\n\r\n\r\n1\t1\t1\t\r\n1\t2\t1\t\r\n"},
                      TimelineCase{"frere_jacques", testing::ExampleSongText("frere-jacques.song")},
                      TimelineCase{"twinkle_twinkle", testing::ExampleSongText("twinkle-twinkle.song")},
                      TimelineCase{"ode_to_joy", testing::ExampleSongText("ode-to-joy.song")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox
