/*
 * Builds small MIDI files in memory, runs them through the reader and the melody extractor, and
 * compares the single-voice result with tables of expected values. The data goes from track
 * builders to file bytes, then to a parsed file, then to a melody; a few helpers reduce that
 * melody to plain lists of pitches, times, lyrics or line marks that compare and print easily.
 * Times are written in milliseconds, as the tick division makes one tick last one. Tracks count
 * from 1 in the order they are passed, so moving a track in a test's list changes the numbers it
 * expects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "SmfWriter.h"
#include "import/Melody.h"

namespace fretlox {
namespace {

using test::Smf;
using test::SmfOptions;
using test::SmfTrack;
using test::kMsTicks;

// ADD_FAILURE records the failure without leaving the function, which a function with a return
// value needs. The caller then goes on with an empty file, so one refusal can bring further
// failures after the first; the first message is the one to read.
MidiFile readFile(const std::string& bytes) {
    const MidiReadResult r = ReadMidiFile(bytes);
    if (const auto* e = std::get_if<MidiError>(&r)) ADD_FAILURE() << "file refused: " << e->message;
    return std::holds_alternative<MidiFile>(r) ? std::get<MidiFile>(r) : MidiFile{};
}

// A refusal gives an empty melody and a recorded failure, not a stop. Tests that index into the
// notes therefore need a size assertion or at() first. Cases that expect a refusal call
// ExtractMelody themselves.
Melody melodyOf(const std::vector<SmfTrack>& tracks, const MelodyOptions& options = {}) {
    const MelodyResult r = ExtractMelody(readFile(Smf(tracks, kMsTicks)), options);
    if (const auto* e = std::get_if<MelodyError>(&r)) ADD_FAILURE() << "melody refused: " << e->message;
    return std::holds_alternative<Melody>(r) ? std::get<Melody>(r) : Melody{};
}

// The defaulted comparison is exact, on doubles too, so expected times must match to the last bit.
// The tables keep to whole milliseconds for that reason.
struct Played {
    int pitch;
    double onsetMs;
    double durationMs;
    bool operator==(const Played&) const = default;
};

// Lets GoogleTest print a readable note when a comparison fails. It is found through the type's
// namespace, so it has to stay beside Played.
std::ostream& operator<<(std::ostream& os, const Played& p) {
    return os << "{" << p.pitch << " at " << p.onsetMs << " ms for " << p.durationMs << " ms}";
}

// Leaves out lyrics, weights and line flags, so a table on pitch and timing doesn't depend on
// them.
std::vector<Played> played(const Melody& melody) {
    std::vector<Played> out;
    for (const MelodyNote& n : melody.notes) out.push_back({n.pitch, n.onsetMs, n.durationMs});
    return out;
}

// One note after the other, each 500 ms, on channel 1.
SmfTrack line(const std::vector<int>& pitches, int channel = 1) {
    // Each note has a delta of 0 because the length of the one before has already moved the
    // track's clock on: the third note starts at 1000 ms.
    SmfTrack t;
    for (int pitch : pitches) t.note(0, channel, pitch, 500);
    return t;
}

std::vector<int> pitches(const Melody& melody) {
    std::vector<int> out;
    for (const MelodyNote& n : melody.notes) out.push_back(n.pitch);
    return out;
}

TEST(Melody, AScaleComesThroughAsItIs) {
    // The name is written after the last note, at 4000 ms, and still becomes the title. All
    // pitches lie within reach, so the default options leave them unshifted.
    const Melody m = melodyOf({line({60, 62, 64, 65, 67, 69, 71, 72}, 4).name("C major")});
    EXPECT_EQ(played(m), (std::vector<Played>{{60, 0, 500}, {62, 500, 500}, {64, 1000, 500}, {65, 1500, 500},
                                              {67, 2000, 500}, {69, 2500, 500}, {71, 3000, 500}, {72, 3500, 500}}));
    EXPECT_EQ(m.title, "C major");
    EXPECT_EQ(m.trackNumber, 1);
    EXPECT_EQ(m.channelNumber, 4);
    EXPECT_EQ(m.transposeSemitones, 0);
    // These are counts, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(m.chordsReduced + m.chordNotesDropped + m.octaveMoves + m.notesShortened + m.syllablesDropped, 0);
    for (const MelodyNote& n : m.notes) {
        EXPECT_EQ(n.lyric, "");
        EXPECT_FALSE(n.startsLine);
    }
}

// The channel comes last and has a default, so only rows that need a second channel have to give
// one.
struct Struck {
    uint32_t atMs;
    int pitch;
    uint32_t lengthMs;
    int channel = 1;
};

// The three numbers are the chords that were reduced, the notes lost in them, and the melody notes
// cut short because the next one starts. Three notes struck together count as 1 chord and 2
// dropped.
struct ChordCase {
    const char* name;
    std::vector<Struck> notes;
    std::vector<Played> melody;
    int chords, dropped, shortened;
};

// GoogleTest calls this to describe a parameter in its output; without it a struct like this is
// shown as raw bytes. The other case types below have one for the same reason.
void PrintTo(const ChordCase& c, std::ostream* os) { *os << c.name; }

class ChordTest : public ::testing::TestWithParam<ChordCase> {};

TEST_P(ChordTest, KeepsTheHighestNoteOfEachChord) {
    const ChordCase& c = GetParam();
    // A row gives absolute times, as a score does; the track needs them as deltas.
    SmfTrack timed;
    // The second field is 0 for a note's end and 1 for its start, so that comparing it puts ends
    // first.
    std::vector<std::tuple<uint32_t, int, int, int>> events;  // at, is on, channel, pitch
    for (const Struck& s : c.notes) {
        events.push_back({s.atMs, 1, s.channel, s.pitch});
        events.push_back({s.atMs + s.lengthMs, 0, s.channel, s.pitch});
    }
    // At equal times ends go before starts, so a note that stops at 500 ms can't silence the same
    // pitch struck again at 500 ms. Channel and pitch are left out of the comparison and the sort
    // is stable, so notes struck together keep the row's order; the row with the highest note
    // written first depends on that.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return std::pair(std::get<0>(a), std::get<1>(a)) < std::pair(std::get<0>(b), std::get<1>(b));
    });
    // The time of the event written last. The events are sorted, so the unsigned difference at -
    // now can't wrap below zero.
    uint32_t now = 0;
    for (const auto& [at, on, channel, pitch] : events) {
        if (on) timed.on(at - now, channel, pitch);
        else timed.off(at - now, channel, pitch);
        now = at;
    }
    // Asking for the track by number takes all its channels as one voice. The unison row needs
    // this: its two notes at 0 ms are on channels 1 and 2 and must meet as one chord.
    const Melody m = melodyOf({timed}, {.trackNumber = 1});
    EXPECT_EQ(played(m), c.melody);
    EXPECT_EQ(m.chordsReduced, c.chords);
    EXPECT_EQ(m.chordNotesDropped, c.dropped);
    EXPECT_EQ(m.notesShortened, c.shortened);
}

// Onsets 35 ms apart join and 45 ms apart split. With starts at 0, 35, 70 and 105, each step is
// short enough, but the last is more than 100 ms from the first: 64 takes the onset 0 and is cut
// to 105, and 65 starts anew. A kept note takes the chord's first onset and its own end, so 74
// struck at 505 for 500 in a chord from 500 lasts 505. The grace note ends just as 72 begins, and
// there 72 keeps its own onset, 500.
INSTANTIATE_TEST_SUITE_P(
    Chords, ChordTest,
    ::testing::Values(
        ChordCase{"struck_together", {{0, 60, 400}, {0, 64, 400}, {0, 67, 400}, {500, 69, 300}},
                  {{67, 0, 400}, {69, 500, 300}}, 1, 2, 0},
        ChordCase{"highest_written_first", {{0, 67, 400}, {0, 60, 400}, {0, 64, 400}}, {{67, 0, 400}}, 1, 2, 0},
        ChordCase{"rolled_within_the_window_from_its_first_onset", {{0, 60, 400}, {10, 64, 390}, {20, 67, 380}},
                  {{67, 0, 400}}, 1, 2, 0},
        ChordCase{"spread_10_ms_a_note", {{0, 55, 480}, {10, 59, 470}, {20, 62, 460}, {30, 67, 450}, {500, 69, 500}},
                  {{67, 0, 480}, {69, 500, 500}}, 1, 3, 0},
        ChordCase{"a_grace_note_gives_way_to_its_note", {{0, 60, 500}, {465, 71, 35}, {500, 72, 500}},
                  {{60, 0, 500}, {72, 500, 500}}, 1, 1, 0},
        ChordCase{"just_beyond_the_window_two_notes", {{0, 60, 400}, {45, 64, 355}},
                  {{60, 0, 45}, {64, 45, 355}}, 0, 0, 1},
        ChordCase{"the_window_counts_from_the_note_before", {{0, 60, 400}, {30, 62, 370}, {60, 64, 340}},
                  {{64, 0, 400}}, 1, 2, 0},
        ChordCase{"an_event_spans_at_most_100_ms", {{0, 60, 400}, {35, 62, 365}, {70, 64, 330}, {105, 65, 295}},
                  {{64, 0, 105}, {65, 105, 295}}, 1, 2, 1},
        ChordCase{"legato_overlap_is_cut_not_dropped", {{0, 60, 600}, {500, 62, 500}},
                  {{60, 0, 500}, {62, 500, 500}}, 0, 0, 1},
        ChordCase{"a_low_note_held_under_the_tune", {{0, 48, 2000}, {0, 72, 500}, {500, 74, 500}},
                  {{72, 0, 500}, {74, 500, 500}}, 1, 1, 0},
        ChordCase{"unison_on_two_channels", {{0, 60, 500, 1}, {0, 60, 500, 2}, {500, 62, 500, 2}},
                  {{60, 0, 500}, {62, 500, 500}}, 1, 1, 0},
        ChordCase{"two_chords", {{0, 60, 500}, {0, 72, 500}, {500, 62, 500}, {505, 74, 500}, {510, 65, 500}},
                  {{72, 0, 500}, {74, 500, 505}}, 2, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// moves counts the notes that were moved, not the octaves they travelled.
struct RangeCase {
    const char* name;
    int transpose;
    std::vector<int> in, out;
    int moves;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class RangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeTest, TransposesThenMovesByOctavesIntoReach) {
    const RangeCase& c = GetParam();
    // Auto transpose has to be off, or the shift given here would be ignored.
    const Melody m = melodyOf({line(c.in)}, {.transposeSemitones = c.transpose, .autoTranspose = false});
    EXPECT_EQ(pitches(m), c.out);
    EXPECT_EQ(m.octaveMoves, c.moves);
    EXPECT_EQ(m.transposeSemitones, c.transpose);
}

// Reach is 40 to 76, both ends included. Going up, 39 and 28 need one octave, 16 needs two and 0
// needs four, yet the count is 4, one for each note. The shift comes before the octave moves: 60,
// 71, 72 up 5 is 65, 76, 77, and only the 77 drops, to 65, while its neighbours stay. The row at
// -48 is the largest shift accepted; VoiceTest has -49 refused.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeTest,
    ::testing::Values(RangeCase{"the_ends_of_the_neck_stay", 0, {40, 76}, {40, 76}, 0},
                      RangeCase{"below_moves_up", 0, {39, 28, 16, 0}, {51, 40, 40, 48}, 4},
                      RangeCase{"above_moves_down", 0, {77, 88, 127}, {65, 76, 67}, 3},
                      RangeCase{"transpose_up", 5, {60, 71, 72}, {65, 76, 65}, 1},
                      RangeCase{"transpose_down_an_octave", -12, {52, 60, 88}, {40, 48, 76}, 0},
                      RangeCase{"transpose_takes_a_note_out", -13, {53, 52}, {40, 51}, 1},
                      RangeCase{"four_octaves_down", -48, {100, 127}, {52, 67}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// shift is the transpose the extractor should choose, moves the number of notes still out of reach
// after it.
struct AutoCase {
    const char* name;
    std::vector<int> in;
    int shift, moves;
};

void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.name; }

class AutoTransposeTest : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutoTransposeTest, PicksTheShiftWithTheFewestOctaveMoves) {
    const AutoCase& c = GetParam();
    // The hand-set shift is ignored in auto mode, however large.
    const Melody m = melodyOf({line(c.in)}, {.transposeSemitones = 99, .autoTranspose = true});
    EXPECT_EQ(m.transposeSemitones, c.shift);
    EXPECT_EQ(m.octaveMoves, c.moves);
    // Input and output are paired by index, which works because the notes follow one another and
    // none is merged into a chord. A note that the shift alone brings into reach must not be moved
    // further; the others are covered by the move count.
    for (size_t i = 0; i < m.notes.size(); ++i) {
        const int shifted = c.in[i] + c.shift;
        if (shifted >= kLowestPitch && shifted <= kHighestPitch) {
            EXPECT_EQ(m.notes[i].pitch, shifted) << "note " << i;
        }
    }
}

// Few octave moves come first, then keeping off fret 12, then a small shift. So 80, 90 goes down
// 15 to 65, 75, though 14 would already fit with 76 on top. For 39, 77 a shift of 1 either way
// leaves one note outside, and up is taken. For 0, 4 a shift of 36 would bring the 4 to 40, but
// the expected 0 shows that the search doesn't go that far.
INSTANTIATE_TEST_SUITE_P(
    AutoTranspose, AutoTransposeTest,
    ::testing::Values(AutoCase{"fits_already", {40, 60, 76}, 0, 0},
                      AutoCase{"an_octave_and_more_low", {28, 35, 40}, 12, 0},
                      AutoCase{"a_little_low_smallest_shift", {37, 50, 60}, 3, 0},
                      AutoCase{"too_high_and_off_fret_12", {80, 90}, -15, 0},
                      AutoCase{"fits_but_a_semitone_down_keeps_off_fret_12", {52, 64, 76}, -1, 0},
                      AutoCase{"too_wide_up_wins_the_tie", {39, 77}, 1, 1},
                      AutoCase{"too_wide_for_any_shift", {20, 100}, 20, 1},
                      AutoCase{"out_of_reach_of_every_shift", {0, 4}, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Track 1: tempo only. Track 2: five notes on channel 1. Track 3: eight on
// channel 2. Track 4: twenty drum hits. Track 5: three on channel 3 and
// three on channel 4, struck at the same times a fifth apart.
std::vector<SmfTrack> band() {
    // The order of the returned list fixes the track numbers that VoiceTest uses, and the
    // conductor's track counts as track 1 although it has no notes.
    SmfTrack conductor;
    conductor.tempo(0, 500'000).name("Band");
    SmfTrack drums;
    for (int i = 0; i < 20; ++i) drums.note(0, 10, 36 + i % 3, 100);
    SmfTrack duo;
    // Only the first end carries the 500 ms; the second follows at delta 0. Both notes of a pair
    // thus stop together and the next pair starts at that moment.
    for (int i = 0; i < 3; ++i) duo.on(0, 3, 50 + i).on(0, 4, 57 + i).off(500, 3, 50 + i).off(0, 4, 57 + i);
    return {conductor, line({60, 61, 62, 63, 64}), line({65, 66, 67, 68, 69, 70, 71, 72}, 2), drums, duo};
}

// The drum hits of band(), moved up an octave into reach.
std::vector<int> drumPitches() {
    // 36, 37 and 38 lie below the lowest pitch, 40, and become 48, 49 and 50. The count and the
    // pattern must match the drum loop in band().
    std::vector<int> out;
    for (int i = 0; i < 20; ++i) out.push_back(48 + i % 3);
    return out;
}

// An expected channel of 0 stands for a voice made of more than one channel. says needs to be only
// a part of the message.
struct VoiceCase {
    const char* name;
    MelodyOptions options;
    std::vector<int> pitches;  // empty: refused
    int track = 0, channel = 0;
    const char* says = "";
};

void PrintTo(const VoiceCase& c, std::ostream* os) { *os << c.name; }

class VoiceTest : public ::testing::TestWithParam<VoiceCase> {};

TEST_P(VoiceTest, TakesTheVoiceAskedFor) {
    const VoiceCase& c = GetParam();
    // Calls the extractor directly, since for part of the table a refusal is the expected result
    // and must not be recorded as a failure.
    const MelodyResult r = ExtractMelody(readFile(Smf(band(), kMsTicks)), c.options);
    if (c.pitches.empty()) {
        ASSERT_TRUE(std::holds_alternative<MelodyError>(r)) << "accepted";
        EXPECT_NE(std::get<MelodyError>(r).message.find(c.says), std::string::npos) << std::get<MelodyError>(r).message;
        return;
    }
    // The text after << is evaluated only when the assertion fails, that is, when the result holds
    // an error. Evaluated on a melody, std::get would throw.
    ASSERT_TRUE(std::holds_alternative<Melody>(r)) << std::get<MelodyError>(r).message;
    const Melody& m = std::get<Melody>(r);
    std::vector<int> got;
    for (const MelodyNote& n : m.notes) got.push_back(n.pitch);
    EXPECT_EQ(got, c.pitches);
    EXPECT_EQ(m.trackNumber, c.track);
    EXPECT_EQ(m.channelNumber, c.channel);
}

// With no options the eight notes of track 3 win over the five of track 2, and the twenty drum
// hits don't compete. Drums can still be had by asking for channel 10; asking for their track
// alone is refused. Track 5 without a channel is a run of two-note chords, so the upper notes 57,
// 58, 59 remain. Channel 3 alone finds its notes on track 5, and the result reports that track.
// The -49 row turns auto transpose off because the shift would otherwise not be looked at.
INSTANTIATE_TEST_SUITE_P(
    Voices, VoiceTest,
    ::testing::Values(
        VoiceCase{"the_tune_not_the_drums", {}, {65, 66, 67, 68, 69, 70, 71, 72}, 3, 2},
        VoiceCase{"a_track", {.trackNumber = 2}, {60, 61, 62, 63, 64}, 2, 1},
        VoiceCase{"a_track_of_two_channels", {.trackNumber = 5}, {57, 58, 59}, 5, 0},
        VoiceCase{"a_channel", {.channelNumber = 3}, {50, 51, 52}, 5, 3},
        VoiceCase{"a_channel_of_a_track", {.trackNumber = 5, .channelNumber = 4}, {57, 58, 59}, 5, 4},
        VoiceCase{"the_drums_by_number", {.channelNumber = 10, .autoTranspose = false}, drumPitches(), 4, 10},
        VoiceCase{"a_drum_track", {.trackNumber = 4}, {}, 0, 0, "Track 4 holds only drum notes (channel 10)."},
        VoiceCase{"a_track_without_notes", {.trackNumber = 1}, {}, 0, 0, "Track 1 holds no notes."},
        VoiceCase{"a_track_not_in_the_file", {.trackNumber = 6}, {}, 0, 0, "There is no track 6; the file has 5 tracks."},
        VoiceCase{"track_zero", {.trackNumber = 0}, {}, 0, 0, "There is no track 0"},
        VoiceCase{"a_channel_without_notes", {.channelNumber = 5}, {}, 0, 0, "Channel 5 holds no notes."},
        VoiceCase{"a_channel_not_on_that_track", {.trackNumber = 2, .channelNumber = 2}, {}, 0, 0,
                  "Track 2 holds no notes on channel 2."},
        VoiceCase{"channel_17", {.channelNumber = 17}, {}, 0, 0, "There is no channel 17; channels are 1 to 16."},
        VoiceCase{"transpose_of_more_than_four_octaves", {.transposeSemitones = -49, .autoTranspose = false}, {}, 0, 0,
                  "A transpose of -49 semitones is more than four octaves."}),
    [](const auto& info) { return std::string(info.param.name); });

// Files as converters and sequencers write them: the tune is rarely the
// busiest voice.
struct TuneCase {
    const char* name;
    std::vector<SmfTrack> tracks;
    int track, channel;
};

void PrintTo(const TuneCase& c, std::ostream* os) { *os << c.name; }

class TuneTest : public ::testing::TestWithParam<TuneCase> {};

TEST_P(TuneTest, TakesTheTuneNotTheBusiestVoice) {
    const Melody m = melodyOf(GetParam().tracks);
    EXPECT_EQ(m.trackNumber, GetParam().track);
    EXPECT_EQ(m.channelNumber, GetParam().channel);
    // --list scores the same voices, the tune highest.
    const std::vector<VoiceInfo> voices = ListVoices(readFile(Smf(GetParam().tracks, kMsTicks)));
    // A drum voice ranks below a pitched one whatever its score, so the maximum is the pitched
    // voice with the highest score.
    const auto best = std::max_element(voices.begin(), voices.end(), [](const VoiceInfo& a, const VoiceInfo& b) {
        return a.drums || (!b.drums && a.score < b.score);
    });
    EXPECT_EQ(std::pair(best->trackNumber, best->channelNumber), std::pair(GetParam().track, GetParam().channel));
}

// Chords a beat, struck 10 ms a note, as a converter writes a strummed guitar.
SmfTrack strummed(int bars, int channel, const std::string& name = "") {
    SmfTrack t;
    if (!name.empty()) t.name(name);
    // The starts fall at 0, 10 and 20 ms and the ends at 500, so each chord fills one beat. Eight
    // bars hold 96 notes in 16 seconds, against 16 notes in a tune of the same length.
    for (int i = 0; i < 4 * bars; ++i)
        t.on(0, channel, 55).on(10, channel, 59).on(10, channel, 62).off(480, channel, 55).off(0, channel, 59).off(0, channel, 62);
    return t;
}

SmfTrack tune(int notes, int channel, const std::string& name = "", int low = 67) {
    SmfTrack t;
    if (!name.empty()) t.name(name);
    // Steps of 5 modulo 9 visit nine different pitches before repeating: with low at 67 they run
    // 67, 72, 68, 73 and so on. The line moves on each note and stays within 8 semitones.
    for (int i = 0; i < notes; ++i) t.note(0, channel, low + (i * 5) % 9, 1000);
    return t;
}

// A walking bass in eighths: busier than any tune, and low.
SmfTrack walkingBass(int notes, int channel, const std::string& name = "") {
    SmfTrack t;
    if (!name.empty()) t.name(name);
    // Repeats 36, 39, 42, 45. At 250 ms a note, 64 of them last as long as 16 notes of tune(),
    // with four times the count.
    for (int i = 0; i < notes; ++i) t.note(0, channel, 36 + (i * 3) % 12, 250);
    return t;
}

// Each row sets one clue against the others. In the left hand row both tracks have the same notes,
// so only the names can decide; the lead and the rhythm guitar also differ by name and not by
// notes. The short fill lies higher than the real tune but has 3 notes against 24.
INSTANTIATE_TEST_SUITE_P(
    Files, TuneTest,
    ::testing::Values(TuneCase{"chords_written_first_and_busier", {strummed(8, 1), tune(16, 2)}, 2, 2},
                      TuneCase{"a_bass_busier_than_the_tune", {walkingBass(64, 3), tune(16, 1)}, 2, 1},
                      TuneCase{"named_left_hand_and_melody", {tune(16, 1, "Piano left hand", 55), tune(16, 2, "Melody", 55)}, 2, 2},
                      TuneCase{"a_melody_track_over_a_rhythm_guitar",
                               {tune(12, 2, "Rhythm guitar", 64), strummed(6, 3, "Chords"), tune(12, 1, "Lead", 64)}, 3, 1},
                      TuneCase{"a_short_fill_is_no_tune", {tune(3, 1, "", 72), tune(24, 2, "", 62)}, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A tune wider than the neck: each phrase moves by octaves as a whole, so
// its intervals stay; single notes move only where a phrase cannot fit.
TEST(Melody, ATuneTooWideMovesByWholePhrases) {
    SmfTrack t;
    // The lowest and highest pitches are 56 semitones apart and the reach spans 36, so no single
    // shift can fit them all.
    const std::vector<int> low{28, 31, 33, 35}, high{79, 81, 83, 84};
    for (int p : low) t.note(0, 1, p, 400);
    // The 600 ms of silence is what separates the two phrases.
    t.note(600, 1, high[0], 400);  // after a rest
    for (size_t i = 1; i < high.size(); ++i) t.note(0, 1, high[i], 400);
    const Melody m = melodyOf({t});
    ASSERT_EQ(m.notes.size(), 8u);
    // Compares intervals, not pitches, so the test holds whichever octave each phrase ends up in.
    // i % 4 is the place within a phrase: for i = 5 it checks high[1] - high[0].
    for (size_t i = 1; i < 8; ++i) {
        if (i == 4) continue;  // across the phrases
        const std::vector<int>& written = i < 4 ? low : high;
        EXPECT_EQ(m.notes[i].pitch - m.notes[i - 1].pitch, written[i % 4] - written[i % 4 - 1]) << "note " << i + 1;
    }
    for (const MelodyNote& n : m.notes) EXPECT_TRUE(n.pitch >= kLowestPitch && n.pitch <= kHighestPitch) << n.pitch;
    // Not an exact count, because the overall shift may already place one of the phrases within
    // reach.
    EXPECT_GE(m.phrasesMoved, 1);
}

// The weights follow the file's time signature: in 3/4 the bar's first beat
// outweighs the others, a beat outweighs the eighth between, and a repeated
// note weighs less.
TEST(Melody, WeightsFollowTheBarOfTheTimeSignature) {
    SmfTrack t;
    // The time signature event: numerator 3, then the denominator as a power of two, 2 for
    // quarters.
    t.meta(0, 0x58, std::string("\x03\x02\x18\x08", 4));
    // Bar 1: quarter, quarter, eighth, eighth. Bar 2: the first again, a
    // quarter repeated, a quarter.
    const std::vector<std::pair<int, uint32_t>> notes{{60, 500}, {64, 500}, {67, 250}, {65, 250},
                                                      {64, 500}, {62, 500}, {62, 500}, {60, 500}};
    for (const auto& [pitch, length] : notes) t.note(0, 1, pitch, length);
    const Melody m = melodyOf({t});
    ASSERT_EQ(m.notes.size(), notes.size());
    // Takes the note's number counted from 1, as the comments below do.
    const auto w = [&](size_t n) { return m.notes[n - 1].weight; };
    EXPECT_GT(w(5), w(2));  // the bar's first beat over the second beat
    EXPECT_GT(w(3), w(4));  // a beat over the eighth after it
    EXPECT_GT(w(6), w(7));  // the note before over its repeat
    for (const MelodyNote& n : m.notes) EXPECT_GT(n.weight, 0);
}

TEST(Melody, InOneTrackTheBusiestChannelIsTheTune) {
    SmfTrack t;
    // Three channels sound together in one track, and the extra 70 gives channel 2 five notes
    // against four. As no track is asked for, the channels stay separate voices; merged, the 48
    // under each note would have counted as chords, hence the check for 0 below.
    for (int i = 0; i < 4; ++i) t.on(0, 1, 48).on(0, 2, 60 + i).on(0, 10, 36).off(250, 10, 36).off(0, 1, 48).off(0, 2, 60 + i);
    t.note(0, 2, 70, 250);
    const Melody m = melodyOf({t});
    EXPECT_EQ(pitches(m), (std::vector<int>{60, 61, 62, 63, 70}));
    EXPECT_EQ(m.channelNumber, 2);
    EXPECT_EQ(m.chordsReduced, 0);
}

struct NoTuneCase {
    const char* name;
    std::vector<SmfTrack> tracks;
    const char* says;
};

void PrintTo(const NoTuneCase& c, std::ostream* os) { *os << c.name; }

class NoTuneTest : public ::testing::TestWithParam<NoTuneCase> {};

TEST_P(NoTuneTest, IsRefused) {
    const MelodyResult r = ExtractMelody(readFile(Smf(GetParam().tracks, kMsTicks)));
    ASSERT_TRUE(std::holds_alternative<MelodyError>(r)) << "accepted";
    // Compares the whole message, where VoiceTest looks for a part of it.
    EXPECT_EQ(std::get<MelodyError>(r).message, GetParam().says);
}

INSTANTIATE_TEST_SUITE_P(
    NoTunes, NoTuneTest,
    ::testing::Values(NoTuneCase{"no_notes_at_all", {SmfTrack{}.name("Empty").tempo(0, 400'000)}, "The file holds no notes."},
                      NoTuneCase{"drums_only", {SmfTrack{}, line({36, 38, 42}, 10)},
                                 "The file holds only drum notes (channel 10)."}),
    [](const auto& info) { return std::string(info.param.name); });

// Four notes of 500 ms, at 0, 500, 1000 and 1500.
struct Syllable {
    // Counted from the start of the track, not from the syllable before.
    uint32_t atMs;
    std::string text;
};

// The same row is run twice, once with lyric events and once with karaoke text, and must give the
// same result both ways.
struct LyricCase {
    const char* name;
    std::vector<Syllable> syllables;
    std::vector<std::string> lyrics;  // by note
    const char* lines;                // by note: "l" starts a line, "p" a verse, "." neither
    int dropped = 0;
};

void PrintTo(const LyricCase& c, std::ostream* os) { *os << c.name; }

// Writes the syllables as text events or as lyric events. They must be in time order, as the
// deltas are unsigned.
SmfTrack syllables(const std::vector<Syllable>& syllables, bool asText) {
    SmfTrack t;
    uint32_t now = 0;
    for (const Syllable& s : syllables) {
        if (asText) t.text(s.atMs - now, s.text);
        else t.lyric(s.atMs - now, s.text);
        now = s.atMs;
    }
    return t;
}

std::string lineMarks(const Melody& m) {
    std::string out;
    // The verse flag is tested first, so a note that starts both a verse and a line shows as "p".
    for (const MelodyNote& n : m.notes) out += n.startsParagraph ? 'p' : n.startsLine ? 'l' : '.';
    return out;
}

class LyricTest : public ::testing::TestWithParam<LyricCase> {};

void expectLyrics(const LyricCase& c, const Melody& m) {
    std::vector<std::string> got;
    for (const MelodyNote& n : m.notes) got.push_back(n.lyric);
    EXPECT_EQ(got, c.lyrics);
    EXPECT_EQ(lineMarks(m), c.lines);
    EXPECT_EQ(m.syllablesDropped, c.dropped);
}

TEST_P(LyricTest, LyricEventsGoToTheNoteAtOrAfterThem) {
    const LyricCase& c = GetParam();
    expectLyrics(c, melodyOf({line({60, 62, 64, 65}), syllables(c.syllables, false)}));
}

TEST_P(LyricTest, KaraokeSyllablesGoToTheNoteAtOrAfterThem) {
    const LyricCase& c = GetParam();
    // The karaoke option is needed here, since nothing in this file marks it as karaoke and plain
    // text would not be read as lyrics.
    expectLyrics(c, melodyOf({line({60, 62, 64, 65}), syllables(c.syllables, true)}, {.karaoke = true}));
}

// A syllable up to 25 ms late stays with its note, one 30 ms late goes to the next: 1025 belongs
// to 1000, but 530 also goes to 1000. Pieces that wait for the same note are joined, so "lo" at
// 300 and ", " at 450 make "lo, " at 500, and the "you" written at 500 itself is the one dropped.
// A break marks the next syllable's note, not its own when it stands at the end. The last "/" has
// no syllable after it: it marks nothing and isn't counted as dropped.
INSTANTIATE_TEST_SUITE_P(
    Lyrics, LyricTest,
    ::testing::Values(
        LyricCase{"one_per_note", {{0, "Twin"}, {500, "kle "}, {1000, "lit"}, {1500, "tle"}},
                  {"Twin", "kle ", "lit", "tle"}, "...."},
        LyricCase{"a_little_late_stays_with_its_note", {{10, "a"}, {520, "b"}, {1025, "c"}}, {"a", "b", "c", ""}, "...."},
        LyricCase{"later_goes_to_the_next_note", {{0, "a"}, {530, "b"}}, {"a", "", "b", ""}, "...."},
        LyricCase{"early_waits_for_its_note", {{400, "a"}, {1499, "b"}}, {"", "a", "", "b"}, "...."},
        // Two verses written onto the same notes: the first is sung.
        LyricCase{"two_on_one_note_the_first_is_sung", {{0, "Hel"}, {300, "lo"}, {450, ", "}, {500, "you"}},
                  {"Hel", "lo, ", "", ""}, "....", 1},
        LyricCase{"after_the_last_note_is_dropped", {{1500, "end"}, {1600, "x"}, {2000, "y"}},
                  {"", "", "", "end"}, "....", 2},
        LyricCase{"line_end_marks_the_next_note", {{0, "a\r"}, {500, "b"}, {1000, "c\n"}, {1500, "d"}},
                  {"a", "b", "c", "d"}, ".l.l"},
        LyricCase{"a_break_alone_marks_the_next_note", {{0, "a"}, {250, "\r\n"}, {500, "b"}}, {"a", "b", "", ""}, ".l.."},
        LyricCase{"slash_starts_a_line_backslash_a_verse", {{0, "/a"}, {500, "b"}, {1000, "\\c"}, {1500, "/"}},
                  {"a", "b", "c", ""}, "l.p."},
        LyricCase{"a_break_before_the_first_note", {{0, "\\"}, {0, "Once"}}, {"Once", "", "", ""}, "p..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Melody, KaraokeFileGivesTitleSyllablesAndLines) {
    SmfTrack header;
    // The @K text alone makes this a karaoke file; no option is passed. The track name beside it
    // must lose to the @T title.
    header.text(0, "@KMIDI KARAOKE FILE").name("Sequenced by someone");
    SmfTrack words;
    // Of several @T lines the first gives the title, with the space at its end removed.
    words.name("Words").text(0, "@LENGL").text(0, "@T Twinkle Twinkle ").text(0, "@TTraditional");
    words.text(0, "\\Twin").text(500, "kle ").text(500, "twin").text(500, "kle");
    words.text(500, "/Lit").text(500, "tle ").text(500, "star");
    SmfTrack tune = line({60, 60, 67, 67, 69, 69, 67});
    // A lyric event in the tune's own track, which must not displace the syllables of the words
    // track.
    tune.lyric(0, "not these");
    const Melody m = melodyOf({header, words, tune});
    EXPECT_EQ(m.title, "Twinkle Twinkle");
    std::vector<std::string> got;
    for (const MelodyNote& n : m.notes) got.push_back(n.lyric);
    EXPECT_EQ(got, (std::vector<std::string>{"Twin", "kle ", "twin", "kle", "Lit", "tle ", "star"}));
    EXPECT_EQ(lineMarks(m), "p...l..");
    EXPECT_EQ(m.trackNumber, 3);
}

TEST(Melody, TextEventsAreLyricsOnlyInAKaraokeFile) {
    // A lambda, so that both calls below start from the same freshly built tracks.
    const auto tracks = [] { return std::vector<SmfTrack>{line({60, 62}), syllables({{0, "do"}, {500, "re"}}, true)}; };
    for (const MelodyNote& n : melodyOf(tracks()).notes) EXPECT_EQ(n.lyric, "");
    EXPECT_EQ(melodyOf(tracks(), {.karaoke = true}).notes.at(1).lyric, "re");
}

TEST(Melody, LyricsOfTheTunesOwnTrackWinOverAnothers) {
    SmfTrack tune;
    // The lyric is written after the first note has ended, at 500 ms, so it belongs to the second.
    // The first note must stay empty and not borrow the "a" of the other track.
    tune.note(0, 1, 60, 500).lyric(0, "mine").note(0, 1, 62, 500);
    const SmfTrack other = syllables({{0, "a"}, {500, "b"}, {510, "c"}}, false);
    const Melody m = melodyOf({other, tune}, {.trackNumber = 2});
    EXPECT_EQ(m.notes.at(0).lyric, "");
    EXPECT_EQ(m.notes.at(1).lyric, "mine");
    // With no lyric of its own, the track with the most lyrics lends them.
    EXPECT_EQ(melodyOf({other, line({60, 62})}).notes.at(1).lyric, "b");
}

struct TitleCase {
    const char* name;
    std::vector<SmfTrack> tracks;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class MelodyTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(MelodyTitleTest, ComesFromTheKaraokeHeaderOrTheFirstTrackName) {
    std::vector<SmfTrack> tracks = GetParam().tracks;
    // A file without notes would be refused, so one is added. It goes last to leave the row's
    // tracks in their places.
    tracks.push_back(line({60}));
    EXPECT_EQ(melodyOf(tracks).title, GetParam().title);
}

// An @T text beats any track name, even from a later track. Among names the order of tracks
// decides, not time: "Late" at 100 ms in the first track wins over "Early" at 0 in the second.
// Spaces around a name are removed.
INSTANTIATE_TEST_SUITE_P(
    Titles, MelodyTitleTest,
    ::testing::Values(TitleCase{"karaoke_header", {SmfTrack{}.name("Track name").text(0, "@TSong")}, "Song"},
                      TitleCase{"karaoke_header_in_a_later_track", {SmfTrack{}.name("Track name"), SmfTrack{}.text(0, "@TSong")}, "Song"},
                      TitleCase{"first_track_name", {SmfTrack{}.name(" Greensleeves "), SmfTrack{}.name("Lute")}, "Greensleeves"},
                      TitleCase{"a_later_name_if_the_first_track_has_none", {SmfTrack{}, SmfTrack{}.name("Lute")}, "Lute"},
                      TitleCase{"first_name_even_if_written_late", {SmfTrack{}.text(100, "x").name("Late"), SmfTrack{}.name("Early")}, "Late"},
                      TitleCase{"nothing", {SmfTrack{}.text(0, "just a text")}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A karaoke file as converters leave them: a description in another track
// and one in the words track before the tune starts, and a second verse
// written onto the same notes. The first verse's syllables are sung.
TEST(Melody, KaraokeLyricsAreTheWordsTracksFirstVerseOnly) {
    SmfTrack header;
    header.text(0, "@KMIDI KARAOKE FILE").text(0, "notes/lyric track 0 sharpsAs");
    SmfTrack words;
    words.name("Words").text(0, "@TLock").text(0, "Converted from a score");
    // Each time carries two syllables, one for each verse, at 2000, 2500 and 3000 ms. The second
    // of each pair is dropped, which gives the 3 expected below; the descriptions at 0 are neither
    // sung nor counted.
    words.text(2000, "\\Take").text(0, "\\Lock").text(500, " lock").text(0, " the").text(500, "/door").text(0, "/key");
    SmfTrack melody;
    // The text also moves the track's clock to 2000 ms, so the tune starts together with the first
    // syllables.
    melody.text(2000, "bar 1");
    for (int p : {60, 62, 64}) melody.note(0, 1, p, 500);
    SmfTrack conductor;
    conductor.meta(0, 0x58, std::string("\x04\x02\x18\x08", 4));
    // The "la" track has text at the times of the first two notes, but the syllables must come
    // from the words track alone.
    const Melody m = melodyOf({header, words, SmfTrack{}.text(2000, "la").text(500, "la"), conductor, melody});
    std::vector<std::string> got;
    for (const MelodyNote& n : m.notes) got.push_back(n.lyric);
    EXPECT_EQ(got, (std::vector<std::string>{"Take", " lock", "door"}));
    EXPECT_EQ(m.syllablesDropped, 3);
    EXPECT_EQ(lineMarks(m), "p.l");
}

}  // namespace
}  // namespace fretlox
