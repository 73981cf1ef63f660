/*
 * Builds small MIDI files in memory, some with the Smf and SmfTrack writer and some byte by byte,
 * and checks what ReadMidiFile makes of them. Good files pass through a helper that unwraps the
 * result, and their notes, tempo map, texts, meters and programs are compared with values worked
 * out by hand. Broken files must give a MidiError with a telling message and the right byte
 * offset, and ImportMidi must repeat that message unchanged. The last part builds the fuzzer's
 * seed files, which have to match the copies on disk byte for byte and be accepted by the reader.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "SmfWriter.h"
#include "import/MelodyImport.h"
#include "import/MidiFile.h"

namespace fretlox {
namespace {

using test::BigEndian;
using test::Chunk;
using test::Smf;
using test::SmfHeader;
using test::SmfOptions;
using test::SmfTrack;

// Unwraps a result that should be a file. ASSERT_* cannot be used in a function that returns a
// value, so a refusal is recorded with ADD_FAILURE and an empty MidiFile goes back; the caller
// runs on, and needs its own ASSERT on a size before it indexes.
MidiFile read(const std::string& bytes) {
    const MidiReadResult r = ReadMidiFile(bytes);
    if (const auto* e = std::get_if<MidiError>(&r)) ADD_FAILURE() << "refused: " << e->message;
    return std::holds_alternative<MidiFile>(r) ? std::get<MidiFile>(r) : MidiFile{};
}

// The part of a note that has to stay the same however the file writes it. The comparison of the
// doubles is exact, which works because the expected times here are whole milliseconds; times that
// are not go through EXPECT_NEAR instead.
struct Timed {
    int pitch;
    double onsetMs;
    double durationMs;
    bool operator==(const Timed&) const = default;
};

// GoogleTest picks this up to print the notes when two lists differ.
std::ostream& operator<<(std::ostream& os, const Timed& t) {
    return os << "{" << t.pitch << " at " << t.onsetMs << " ms for " << t.durationMs << " ms}";
}

// Keeps the reader's order, so comparing two of these lists checks the order of the notes as well
// as their times.
std::vector<Timed> timed(const MidiFile& file) {
    std::vector<Timed> out;
    for (const MidiNote& n : file.notes) out.push_back({n.pitch, n.onsetMs, n.durationMs});
    return out;
}

constexpr std::array<int, 8> kCMajor{60, 62, 64, 65, 67, 69, 71, 72};

// Quarter notes at 480 ticks a quarter and the default tempo: 500 ms each.
SmfTrack scale(int channel = 1) {
    // The first number given to note() is the wait since the event before it, so 0 starts a note
    // where the last one ended: the eight notes lie at ticks 0, 480, 960 and so on to 3360, and
    // the track ends at 3840.
    SmfTrack track;
    for (int pitch : kCMajor) track.note(0, channel, pitch, 480);
    return track;
}

// With no tempo event a quarter lasts 500,000 microseconds, so 480 ticks are 500 ms and the eighth
// note starts at 7 * 500 = 3500.
const std::vector<Timed> kScaleTimes{{60, 0, 500},    {62, 500, 500},  {64, 1000, 500}, {65, 1500, 500},
                                     {67, 2000, 500}, {69, 2500, 500}, {71, 3000, 500}, {72, 3500, 500}};

TEST(MidiFile, ReadsAScaleOnOneTrack) {
    // name() is called after the notes are in, so the name event lies at the end of the track: 8 *
    // 500 = 4000 ms, the time expected of the text below.
    const MidiFile file = read(Smf({scale(3).name("Scale")}, {.format = 0}));
    EXPECT_EQ(file.format, 0);
    EXPECT_EQ(file.trackCount, 1);
    EXPECT_EQ(file.ticksPerQuarter, 480);
    EXPECT_EQ(timed(file), kScaleTimes);
    for (const MidiNote& n : file.notes) {
        EXPECT_EQ(n.trackNumber, 1);
        EXPECT_EQ(n.channelNumber, 3);
        EXPECT_EQ(n.velocity, 100);
        EXPECT_EQ(n.durationTicks, 480);
    }
    EXPECT_DOUBLE_EQ(file.lengthMs, 4000);
    ASSERT_EQ(file.texts.size(), 1u);
    EXPECT_EQ(file.texts[0].kind, MidiTextKind::TrackName);
    EXPECT_EQ(file.texts[0].text, "Scale");
    EXPECT_DOUBLE_EQ(file.texts[0].timeMs, 4000);
}

// The same eight notes written in the ways a file may write them.
struct EncodingCase {
    const char* name;
    // A function rather than the bytes, so that a file is built when its test runs and not while
    // the cases are being registered.
    std::function<std::string()> file;
};

// Shows a case by its name in GoogleTest's output; without it the object would be dumped as raw
// bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

// Compares pitch, onset and duration only, so a case may differ in format, track layout or the
// events between the notes.
TEST_P(EncodingTest, GivesTheSameNotes) {
    EXPECT_EQ(timed(read(GetParam().file())), kScaleTimes);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodingTest,
    ::testing::Values(
        EncodingCase{"running_status", [] { return Smf({scale()}, {.runningStatus = true}); }},
        EncodingCase{"zero_velocity_offs", [] { return Smf({scale().offByZeroVelocity()}); }},
        EncodingCase{"zero_velocity_offs_in_running_status",
                     [] { return Smf({scale().offByZeroVelocity()}, {.runningStatus = true}); }},
        EncodingCase{"running_status_across_sysex_and_meta",
                     [] {
                         // The off is written as a note-on of velocity 0 and so has the same
                         // status as the on before it, with a sysex and a meta event between the
                         // two. The first note is written by hand for this, and the loop adds the
                         // other seven from index 1.
                         SmfTrack t;
                         t.offByZeroVelocity().on(0, 1, 60).sysex(0, "\x7E\x7F\x09\x01\xF7").meta(0, 0x7F, "abc").off(480, 1, 60);
                         for (size_t i = 1; i < kCMajor.size(); ++i) t.note(0, 1, kCMajor[i], 480);
                         return Smf({t}, {.runningStatus = true});
                     }},
        EncodingCase{"controllers_programs_and_bends_between",
                     [] {
                         // Program change (0xC0) and channel pressure (0xD0) carry one data byte,
                         // the other channel events here two. Reading the wrong number would shift
                         // all that follows. Both one-byte kinds come twice in a row to try them
                         // under running status too. They wait 0 ticks, so the notes keep their
                         // times.
                         SmfTrack t;
                         t.channelEvent(0, 0xC0, 1, {25}).channelEvent(0, 0xC0, 1, {26}).channelEvent(0, 0xB0, 1, {7, 100});
                         t.on(0, 1, 60).channelEvent(0, 0xE0, 1, {0, 64}).channelEvent(0, 0xD0, 1, {30}).channelEvent(0, 0xD0, 1, {31});
                         t.channelEvent(0, 0xA0, 1, {60, 20}).off(480, 1, 60);
                         for (size_t i = 1; i < kCMajor.size(); ++i) t.note(0, 1, kCMajor[i], 480);
                         return Smf({t}, {.runningStatus = true});
                     }},
        EncodingCase{"unknown_chunks_and_a_longer_header",
                     [] {
                         // Eight bytes of header data where the usual length is six: format 0, one
                         // track, 0x01E0 = 480 ticks a quarter, then two extra bytes. The reader
                         // has to find the next chunk by the length the header states. The 8
                         // passed to std::string is needed because the text starts with a zero
                         // byte.
                         const std::string header = Chunk("MThd", std::string("\0\0\0\1\x01\xE0\0\0", 8));
                         return header + Chunk("XFIH", "whatever") + Chunk("MTrk", scale().body(false)) +
                                Chunk("XFKM", "");
                     }},
        EncodingCase{"bytes_after_the_last_track", [] { return Smf({scale()}) + "junk after the track"; }},
        EncodingCase{"events_after_the_end_of_track",
                     [] { return Smf({scale().meta(0, 0x2F, "").on(0, 1, 99).raw(0, "\xF4")}); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Two quarters at 120 a minute, two at 60, then quarters at 240.
SmfTrack tempoChanges() {
    // The waits add up to changes at ticks 0, 960 and 1920, which are 0, 1000 and 3000 ms: the
    // first 960 ticks take 2 * 500 ms, the next 2 * 1000.
    SmfTrack t;
    t.tempo(0, 500'000).tempo(960, 1'000'000).tempo(960, 250'000);
    return t;
}

SmfTrack quarters() {
    // Six quarters at ticks 0 to 2400, two under each tempo. The track has no tempo of its own, so
    // its times are right only if the changes of the other track are applied to it.
    SmfTrack t;
    for (int pitch : {60, 62, 64, 65, 67, 69}) t.note(0, 1, pitch, 480);
    return t;
}

// The third note starts at tick 960, where the slower tempo begins, and lasts 1000 ms; the fifth
// starts at tick 1920, at 1000 + 2 * 1000 = 3000 ms, and lasts 250.
const std::vector<Timed> kTempoTimes{{60, 0, 500},     {62, 500, 500},  {64, 1000, 1000},
                                     {65, 2000, 1000}, {67, 3000, 250}, {69, 3250, 250}};

struct TempoCase {
    const char* name;
    std::function<std::string()> file;
};

void PrintTo(const TempoCase& c, std::ostream* os) { *os << c.name; }

class TempoMapTest : public ::testing::TestWithParam<TempoCase> {};

TEST_P(TempoMapTest, TimesEveryTrackByEveryTempoChange) {
    const MidiFile file = read(GetParam().file());
    EXPECT_EQ(timed(file), kTempoTimes);
    // Three entries are expected of the last case as well, which writes four tempo events, two of
    // them at tick 960: changes at one tick leave a single entry. ASSERT stops the test before the
    // map is indexed.
    ASSERT_EQ(file.tempoMap.size(), 3u);
    EXPECT_EQ(file.tempoMap[1].tick, 960);
    EXPECT_DOUBLE_EQ(file.tempoMap[1].timeMs, 1000);
    EXPECT_EQ(file.tempoMap[1].microsecondsPerQuarter, 1'000'000);
    EXPECT_DOUBLE_EQ(file.tempoMap[2].timeMs, 3000);
}

INSTANTIATE_TEST_SUITE_P(
    TempoMaps, TempoMapTest,
    ::testing::Values(TempoCase{"in_the_first_track", [] { return Smf({tempoChanges(), quarters()}); }},
                      TempoCase{"in_a_later_track", [] { return Smf({quarters(), SmfTrack{}, tempoChanges()}); }},
                      TempoCase{"format_0_among_the_notes",
                                [] {
                                    // The tempo events wait 0 ticks after two quarters each, so
                                    // they fall on ticks 960 and 1920 as in the other cases.
                                    SmfTrack t;
                                    t.tempo(0, 500'000).note(0, 1, 60, 480).note(0, 1, 62, 480);
                                    t.tempo(0, 1'000'000).note(0, 1, 64, 480).note(0, 1, 65, 480);
                                    t.tempo(0, 250'000).note(0, 1, 67, 480).note(0, 1, 69, 480);
                                    return Smf({t}, {.format = 0});
                                }},
                      TempoCase{"two_changes_at_one_tick_the_last_counts",
                                [] {
                                    // The change to 300,000 is replaced at the same tick by
                                    // 1,000,000. If the first one counted, the third note would
                                    // last 300 ms and not 1000.
                                    SmfTrack t;
                                    t.tempo(0, 500'000).tempo(960, 300'000).tempo(0, 1'000'000).tempo(960, 250'000);
                                    return Smf({t, quarters()});
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidiFile, ANoteAcrossATempoChangeLastsPartlyAtEach) {
    SmfTrack t;
    t.on(720, 1, 60).off(480, 1, 60);  // 240 ticks at 120 a minute, 240 at 60
    const MidiFile file = read(Smf({tempoChanges(), t}));
    // Tick 720 is 1.5 quarters at 500 ms, so the note starts at 750. It runs to tick 1200: 240
    // ticks before the change at 960 take 250 ms and 240 after it take 500, 750 together.
    EXPECT_EQ(timed(file), (std::vector<Timed>{{60, 750, 750}}));
}

struct TimeBaseCase {
    const char* name;
    // With the top bit clear this is ticks per quarter. With it set, the high byte is the negative
    // of the frame rate and the low byte the ticks per frame: 0xE728 is -25 and 40, so 1000 ticks
    // a second.
    uint16_t division;
    // Used both as the wait before the note and as its length, so onset and duration must come to
    // the same number of milliseconds.
    uint32_t ticks;
    double ms;
};

void PrintTo(const TimeBaseCase& c, std::ostream* os) { *os << c.name; }

class TimeBaseTest : public ::testing::TestWithParam<TimeBaseCase> {};

TEST_P(TimeBaseTest, TurnsTicksIntoMilliseconds) {
    const TimeBaseCase& c = GetParam();
    SmfTrack t;
    // At 1,000,000 microseconds a quarter, 48 of 96 ticks are 500 ms. Were the default tempo used,
    // that case would give 250.
    t.tempo(0, 1'000'000).note(c.ticks, 1, 60, c.ticks);  // frame time bases ignore the tempo
    const MidiFile file = read(Smf({t}, {.division = c.division}));
    ASSERT_EQ(file.notes.size(), 1u);
    EXPECT_NEAR(file.notes[0].onsetMs, c.ms, 1e-9);
    EXPECT_NEAR(file.notes[0].durationMs, c.ms, 1e-9);
}

// The drop-frame case stores -29 in its high byte but runs at 30000/1001 frames a second. Its 80
// ticks are one frame, 1001/30 or about 33.37 ms; hence the tolerance in the test, as this has no
// exact double.
INSTANTIATE_TEST_SUITE_P(TimeBases, TimeBaseTest,
                         ::testing::Values(TimeBaseCase{"ticks_per_quarter", 96, 48, 500},
                                           TimeBaseCase{"smpte_25_frames_of_40", 0xE728, 1000, 1000},
                                           TimeBaseCase{"smpte_24_frames_of_4", 0xE804, 96, 1000},
                                           TimeBaseCase{"smpte_30_drop_frame", 0xE350, 80, 1001.0 / 30},
                                           TimeBaseCase{"smpte_30_frames_of_100", 0xE264, 3000, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MidiFile, KeepsTextsWithTheirTimesAsUtf8) {
    SmfTrack words;
    // The lone byte E9 is not valid UTF-8 and has to be read as Latin-1, giving C3 A9, while the
    // name in the second track is UTF-8 already and must stay as it is. The last text is given 9
    // bytes so that it ends in a zero byte, which the reader drops; the carriage return in "lo\r"
    // is kept.
    words.name("Words").text(0, "@TCaf\xe9").lyric(480, "Hel").lyric(240, "lo\r").text(0, std::string("ignored?\0", 9));
    SmfTrack melody;
    melody.name("Lead \xc3\xa9").note(0, 1, 60, 960);
    const MidiFile file = read(Smf({words, melody}));
    struct Seen {
        int track;
        MidiTextKind kind;
        double ms;
        std::string text;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const MidiText& t : file.texts) seen.push_back({t.trackNumber, t.kind, t.timeMs, t.text});
    // Sorted by time over both tracks. At one time the lower track comes first, and within a track
    // the order of the file holds, so the name of track 2 follows both texts of track 1 at 0 ms.
    const std::vector<Seen> expected{{1, MidiTextKind::TrackName, 0, "Words"},
                                     {1, MidiTextKind::Text, 0, "@TCaf\xc3\xa9"},
                                     {2, MidiTextKind::TrackName, 0, "Lead \xc3\xa9"},
                                     {1, MidiTextKind::Lyric, 500, "Hel"},
                                     {1, MidiTextKind::Lyric, 750, "lo\r"},
                                     {1, MidiTextKind::Text, 750, "ignored?"}};
    // The loop indexes both lists by the same number, so a difference in size has to end the test
    // here.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i] == expected[i]) << "text " << i << ": " << seen[i].text;
}

// Time signatures from every track, in tick order, and each channel's
// programs, numbered 1..128 as players show them. A signature too short to
// hold its two numbers, or with a denominator past 1/64, is left out.
TEST(MidiFile, ReadsTimeSignaturesAndPrograms) {
    SmfTrack conductor;
    conductor.meta(0, 0x58, std::string("\x04\x02\x18\x08", 4)).meta(1920, 0x58, std::string("\x06\x03\x18\x08", 4));
    conductor.meta(0, 0x58, std::string("\x03", 1)).meta(0, 0x58, std::string("\x03\x07\x18\x08", 4));
    SmfTrack band;
    // Both the 3/4 signature and the second program fall on tick 960. The signature must be sorted
    // in between the two of the other track, at 0 and 1920.
    band.channelEvent(0, 0xC0, 2, {65}).meta(960, 0x58, std::string("\x03\x02\x18\x08", 4)).channelEvent(0, 0xC0, 1, {0});
    band.note(0, 2, 70, 480);
    const MidiFile file = read(Smf({conductor, band}));
    std::vector<std::tuple<int64_t, int, int>> meters;
    for (const MidiMeter& m : file.meters) meters.push_back({m.tick, m.numerator, m.denominator});
    EXPECT_EQ(meters, (std::vector<std::tuple<int64_t, int, int>>{{0, 4, 4}, {960, 3, 4}, {1920, 6, 8}}));
    std::vector<std::tuple<int, int, int64_t, int>> programs;
    for (const MidiProgram& p : file.programs) programs.push_back({p.trackNumber, p.channelNumber, p.tick, p.program});
    // Programs are stored from 0 in the file, so 65 comes out as 66 and 0 as 1.
    EXPECT_EQ(programs, (std::vector<std::tuple<int, int, int64_t, int>>{{2, 2, 0, 66}, {2, 1, 960, 1}}));
}

TEST(MidiFile, PairsNoteOffsWithTheirNoteOns) {
    SmfTrack t;
    t.off(0, 1, 50);                     // an off with no on changes nothing
    t.on(0, 1, 60).on(0, 2, 60);         // the same key on two channels
    t.on(480, 1, 60);                    // struck again: the first one ends here
    t.off(480, 1, 60).off(0, 2, 60);
    t.on(0, 1, 64).on(0, 1, 67);         // still sounding at the end of the track
    t.on(240, 1, 70).off(0, 1, 70);      // on and off at one tick
    t.endOfTrackAfter(240);
    const MidiFile file = read(Smf({t}));
    struct Seen {
        int channel, pitch;
        int64_t onset, length;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const MidiNote& n : file.notes) seen.push_back({n.channelNumber, n.pitch, n.onsetTick, n.durationTicks});
    // Key 60 on channel 1 gives two notes of 480 ticks, split where it is struck again, while the
    // one on channel 2 sounds through to 960. Keys 64 and 67 get the 480 ticks up to the end of
    // the track at 1440, and key 70 is kept with length 0.
    const std::vector<Seen> expected{{1, 60, 0, 480}, {2, 60, 0, 960}, {1, 60, 480, 480},
                                     {1, 64, 960, 480}, {1, 67, 960, 480}, {1, 70, 1200, 0}};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i] == expected[i]) << "note " << i;
    // Only keys 64 and 67 count here; a note cut short by a new strike of its key does not.
    EXPECT_EQ(file.notesEndedByTrackEnd, 2);
    // The length reaches to the end-of-track event, 240 ticks after the last note-on: 1440 ticks
    // are 1500 ms.
    EXPECT_DOUBLE_EQ(file.lengthMs, 1500);
}

TEST(MidiFile, NotesOfAllTracksComeInOnsetOrder) {
    SmfTrack a, b;
    a.note(480, 1, 72, 480).note(0, 1, 74, 480);
    b.note(0, 2, 48, 480).note(0, 2, 50, 480).note(0, 2, 52, 480);
    const MidiFile file = read(Smf({a, b}));
    std::vector<std::pair<int, int>> order;
    for (const MidiNote& n : file.notes) order.push_back({n.trackNumber, n.pitch});
    // Two pairs start together, at ticks 480 and 960, and in both the note of the lower track
    // comes first although its pitch is higher.
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{2, 48}, {1, 72}, {2, 50}, {1, 74}, {2, 52}}));
}

// Adds no end-of-track event: the body has to bring its own, usually kEnd, and a case about a
// missing one just leaves it out.
std::string oneTrack(const std::string& body, uint16_t division = 480) {
    return SmfHeader(0, 1, division) + Chunk("MTrk", body);
}

// Pseudo-random bytes, the same on every run.
std::string noise(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) {
        // The unsigned arithmetic wraps at 32 bits, which is well defined and gives the same bytes
        // on any platform. The top byte is used because the low bits of such a generator repeat
        // quickly; the lowest one merely alternates.
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// A wait of 0, then the meta event 2F with no data. The length is spelled out because the first
// byte is zero and would otherwise end the string.
const std::string kEnd("\x00\xFF\x2F\x00", 4);
// 14 bytes of header chunk (name 4, length 4, data 6) and 8 of the track chunk's name and length.
// It holds only for files with the usual six-byte header and the track right after it.
constexpr size_t kBody = 22;  // where the first track's events start

struct RefusalCase {
    const char* name;
    std::string bytes;
    // A part of the message, enough to tell this refusal from the others.
    const char* says;
    // Counted from the start of the file; empty where the file is turned away as a whole and no
    // byte is to blame.
    std::optional<size_t> offset;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class MidiRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MidiRefusalTest, NamesTheProblemAndWhereItIs) {
    const RefusalCase& c = GetParam();
    const MidiReadResult r = ReadMidiFile(c.bytes);
    ASSERT_TRUE(std::holds_alternative<MidiError>(r)) << "accepted";
    const MidiError& e = std::get<MidiError>(r);
    EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
    // Compares two optionals, so a case without an offset fails if the reader names one, and the
    // other way round.
    EXPECT_EQ(e.offset, c.offset) << e.message;
    if (e.offset) {
        // The offset may equal the size, one past the last byte, when something is missing at the
        // end: the empty track is 22 bytes long and refused at byte 22.
        EXPECT_LE(*e.offset, c.bytes.size());
    }
}

// Counts without overlaps, since the search goes on behind each match. `part` must not be empty,
// or the search would never move on.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// "Load Song" and fretlox-import say the reader's sentence as it is: one
// message, the file's kind and the byte named once at most.
TEST_P(MidiRefusalTest, TheImporterSaysItOnce) {
    const RefusalCase& c = GetParam();
    const ImportResult imported = ImportMidi(c.bytes, "tune.mid");
    ASSERT_TRUE(std::holds_alternative<ImportError>(imported));
    const std::string& said = std::get<ImportError>(imported).message;
    // If the reader accepted the file, std::get would throw and GoogleTest would report the test
    // as failed. The local name hides the helper read() in this test.
    const MidiError read = std::get<MidiError>(ReadMidiFile(c.bytes));
    EXPECT_EQ(said, read.message);
    EXPECT_LE(occurrences(said, "MIDI file"), 1u) << said;
    EXPECT_LE(occurrences(said, "not a MIDI"), 1u) << said;
    if (read.offset) {
        EXPECT_LE(occurrences(said, "byte " + std::to_string(*read.offset)), 1u) << said;
    }
}

// The offset points at the start of what is wrong. In the header that is the field: 8 for the
// format, 10 for the track count, 12 for the division. A chunk that is too long is named by its
// first byte, an event by its status byte (kBody + 1 after a one-byte wait), and a number by its
// first byte. In the last case the first track takes 8 + 4 bytes from 14, the second has its
// events from 34, and its single four-byte event ends at 38. Bodies with zero bytes in them need
// their length given.
INSTANTIATE_TEST_SUITE_P(
    Refusals, MidiRefusalTest,
    ::testing::Values(
        RefusalCase{"empty", "", "not a MIDI file", std::nullopt},
        RefusalCase{"not_midi", "RIFF\x10\0\0\0RMIDdata", "not a MIDI file", std::nullopt},
        RefusalCase{"a_song_file", "Title: Blues\r\n\r\n\r\n1\t1\t100\tla;\r\n", "not a MIDI file", std::nullopt},
        RefusalCase{"ten_megabytes_of_noise", noise(10 << 20, 1), "not a MIDI file", std::nullopt},
        RefusalCase{"larger_than_16_mb", "MThd" + std::string(kMaxMidiFileBytes, '\0'), "at most 16 MB", std::nullopt},
        RefusalCase{"truncated_header", std::string("MThd\0\0\0\6\0\1", 10), "ends inside its header", 10},
        RefusalCase{"header_too_short", Chunk("MThd", std::string("\0\0\0\1", 4)) + std::string(2, '\0'), "needs 6", 4},
        RefusalCase{"header_length_past_the_end", "MThd" + BigEndian(100, 4) + std::string(8, '\0'),
                    "the file ends inside it", 4},
        RefusalCase{"format_2", SmfHeader(2, 1, 480) + Chunk("MTrk", kEnd), "Format 2", 8},
        RefusalCase{"format_9", SmfHeader(9, 1, 480) + Chunk("MTrk", kEnd), "Format 9 is not", 8},
        RefusalCase{"no_tracks", SmfHeader(0, 0, 480), "announces no tracks", 10},
        RefusalCase{"zero_ticks_per_quarter", oneTrack(kEnd, 0), "0 ticks per quarter", 12},
        RefusalCase{"smpte_23_frames", oneTrack(kEnd, 0xE950), "23 frames per second", 12},
        RefusalCase{"smpte_zero_ticks_per_frame", oneTrack(kEnd, 0xE700), "0 ticks per frame", 12},
        RefusalCase{"chunk_length_past_the_end", SmfHeader(0, 1, 480) + "MTrk" + BigEndian(1000, 4) + kEnd,
                    "says it holds 1000 bytes, but only 4 follow", 14},
        RefusalCase{"unknown_chunk_past_the_end", SmfHeader(1, 1, 480) + "XYZW" + BigEndian(0xFFFFFFFF, 4),
                    "says it holds 4294967295 bytes, but only 0 follow", 14},
        RefusalCase{"fewer_tracks_than_announced", SmfHeader(1, 3, 480) + Chunk("MTrk", kEnd),
                    "announces 3 tracks, but the file ends after 1", 26},
        RefusalCase{"ends_inside_a_chunk_header", SmfHeader(1, 2, 480) + Chunk("MTrk", kEnd) + "MTrk\0",
                    "ends inside a chunk header", 26},
        RefusalCase{"no_end_of_track", oneTrack(std::string("\x00\x90\x3C\x40\x60\x80\x3C\x40", 8)),
                    "Track 1, byte 30: the track ends without an end-of-track event", 30},
        RefusalCase{"no_end_of_track_after_a_delta", oneTrack(std::string("\x00\xC0\x05\x81\x00", 5)),
                    "without an end-of-track event", kBody + 5},
        RefusalCase{"empty_track", oneTrack(""), "without an end-of-track event", kBody},
        RefusalCase{"event_cut_off_by_the_chunk", oneTrack(std::string("\x00\x90\x3C", 3)),
                    "runs past the end of the track", kBody + 1},
        RefusalCase{"running_status_without_a_status", oneTrack(std::string("\x00\x3C\x40", 3) + kEnd),
                    "running status with no status", kBody + 1},
        RefusalCase{"running_status_after_only_meta", oneTrack(std::string("\x00\xFF\x01\x01x\x00\x3C\x40", 8) + kEnd),
                    "data byte 0x3C with no status byte before it", kBody + 6},
        RefusalCase{"status_where_data_belongs", oneTrack(std::string("\x00\x90\x3C\x90\x40", 5) + kEnd),
                    "status byte 0x90 where a data byte belongs", kBody + 3},
        RefusalCase{"delta_of_five_bytes", oneTrack(std::string("\x81\x80\x80\x80\x00", 5) + kEnd),
                    "longer than four bytes", kBody},
        RefusalCase{"track_ends_inside_a_delta", oneTrack(std::string("\x00\xC0\x05\x81\x80", 5)),
                    "ends inside a number", kBody + 3},
        RefusalCase{"meta_length_past_the_end", oneTrack(std::string("\x00\xFF\x01\x7F" "ab", 6)),
                    "meta event of 127 bytes runs past", kBody + 1},
        RefusalCase{"absurd_meta_length", oneTrack(std::string("\x00\xFF\x05\xFF\xFF\xFF\x7F", 7) + kEnd),
                    "meta event of 268435455 bytes", kBody + 1},
        RefusalCase{"meta_cut_before_its_type", oneTrack(std::string("\x00\xFF", 2)), "runs past the end", kBody + 1},
        RefusalCase{"sysex_past_the_end", oneTrack(std::string("\x00\xF0\x20\x01\x02", 5) + kEnd),
                    "system-exclusive event of 32 bytes", kBody + 1},
        RefusalCase{"undefined_status", oneTrack(std::string("\x00\xF4\x00", 3) + kEnd), "0xF4 is not an event",
                    kBody + 1},
        RefusalCase{"tempo_of_two_bytes", oneTrack(std::string("\x00\xFF\x51\x02\x07\xA1", 6) + kEnd),
                    "set-tempo event of 2 bytes", kBody + 1},
        RefusalCase{"tempo_of_zero", oneTrack(std::string("\x00\xFF\x51\x03\x00\x00\x00", 7) + kEnd),
                    "tempo of 0 microseconds", kBody + 1},
        RefusalCase{"second_track_broken", Smf({SmfTrack{}, SmfTrack{}.withoutEndOfTrack().on(0, 1, 60)}),
                    "Track 2, byte 38: the track ends without", 38}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidiFile, NoiseInATrackIsRefusedAtAByteInsideIt) {
    // The header and the chunk's length are right, so a refusal must point into the body, at byte
    // 22 or later. A seed named in a failure rebuilds the same file.
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const std::string bytes = oneTrack(noise(512, seed));
        const MidiReadResult r = ReadMidiFile(bytes);
        ASSERT_TRUE(std::holds_alternative<MidiError>(r)) << "seed " << seed;
        const MidiError& e = std::get<MidiError>(r);
        ASSERT_TRUE(e.offset.has_value()) << e.message;
        EXPECT_GE(*e.offset, kBody) << e.message;
        EXPECT_LE(*e.offset, bytes.size()) << e.message;
    }
}

TEST(MidiFile, RefusesMoreNotesThanASongCanHold) {
    SmfTrack t;
    // One note past the limit. A note takes 8 bytes at most here, on and off with a one-byte wait
    // each, so at the 500000 the message names the file is about 4 MB, and the 16 MB limit on size
    // cannot be what refuses it.
    const int notes = static_cast<int>(kMaxMidiEvents) + 1;
    for (int i = 0; i < notes; ++i) t.note(0, 1, 60, 1);
    const MidiReadResult r = ReadMidiFile(Smf({t}, {.runningStatus = true}));
    ASSERT_TRUE(std::holds_alternative<MidiError>(r));
    EXPECT_NE(std::get<MidiError>(r).message.find("more than 500000 notes and texts"), std::string::npos)
        << std::get<MidiError>(r).message;
}

// The fuzzer's seeds: small files that reach every kind of event the reader knows.
std::vector<std::pair<std::string, std::string>> seedFiles() {
    SmfTrack scale0;
    scale0.name("Scale").offByZeroVelocity();
    for (int pitch : kCMajor) scale0.note(0, 1, pitch, 240);

    SmfTrack conductor;
    conductor.name("Band").tempo(0, 600'000).meta(0, 0x58, std::string("\x04\x02\x18\x08", 4)).tempo(960, 400'000);
    SmfTrack lead;
    lead.channelEvent(0, 0xC0, 1, {25}).sysex(0, "\x7E\x7F\x09\x01\xF7").lyric(0, "la");
    // Two keys sound together with a pitch bend in the middle; the waits of 120 and 360 end both
    // at tick 480.
    lead.on(0, 1, 64).on(0, 1, 67).channelEvent(120, 0xE0, 1, {0, 70}).off(360, 1, 64).off(0, 1, 67);
    lead.lyric(0, "lo\r").note(0, 1, 30, 480).note(0, 1, 90, 240).on(0, 1, 62);  // the last one never ends
    SmfTrack drums;
    for (int i = 0; i < 4; ++i) drums.note(0, 10, 36 + i, 120).channelEvent(0, 0xB0, 10, {7, 90});

    SmfTrack karaokeHeader;
    karaokeHeader.text(0, "@KMIDI KARAOKE FILE");
    SmfTrack words;
    // Karaoke files put their marks in the text itself: "@T" leads the title, a backslash starts a
    // new page and a slash a new line.
    words.name("Words").text(0, "@TSeed song").text(0, "\\Hel").text(240, "lo ").text(240, "/world");
    SmfTrack tune;
    tune.note(0, 2, 60, 240).note(0, 2, 62, 240).note(0, 2, 64, 240);

    SmfTrack framed;
    // With the division 0xE728 below, 40 ticks are one frame at 25 a second, so these notes last
    // 40 ms each.
    framed.note(0, 1, 60, 40).note(0, 1, 62, 40);
    return {{"seed-scale.mid", Smf({scale0}, {.format = 0, .runningStatus = true})},
            {"seed-band.mid", Smf({conductor, lead, drums}, {.division = 96})},
            {"seed-karaoke.kar", Smf({karaokeHeader, words, tune}, {.runningStatus = true})},
            {"seed-smpte.mid", Smf({framed}, {.format = 0, .division = 0xE728})}};
}

// The committed seeds are the ones above; with FRETLOX_WRITE_MIDI_SEEDS
// naming a folder, the test writes them there instead.
TEST(MidiSeedCorpus, SeedsAreWhatTheWriterMakes) {
    const char* out = std::getenv("FRETLOX_WRITE_MIDI_SEEDS");
    const std::filesystem::path dir = out ? std::filesystem::path(out)
                                          : std::filesystem::path(FRETLOX_SOURCE_DIR) / "fuzz/corpus/midi";
    for (const auto& [name, bytes] : seedFiles()) {
        if (out) {
            // Binary mode keeps a byte 0x0A from being turned into two on Windows. The folder has
            // to exist already, as opening a file does not create it. Nothing is compared in this
            // mode.
            std::ofstream(dir / name, std::ios::binary) << bytes;
            continue;
        }
        std::ifstream in(dir / name, std::ios::binary);
        // A seed that is absent reads as an empty string, so it shows up as a difference below.
        // EXPECT lets the loop go on and name the other seeds that differ.
        const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(committed, bytes) << name << " differs; FRETLOX_WRITE_MIDI_SEEDS=" << dir.string() << " remakes it";
    }
}

// Every file the fuzzer starts from, and every input it once found a fault
// with, is read without a fault; the seeds themselves are good files.
TEST(MidiSeedCorpus, EveryFileIsReadAndTheSeedsAreAccepted) {
    // Always the folder in the source tree, whatever FRETLOX_WRITE_MIDI_SEEDS says. The iterator
    // below throws if it is not there, which fails the test.
    const std::filesystem::path dir = std::filesystem::path(FRETLOX_SOURCE_DIR) / "fuzz/corpus/midi";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const MidiReadResult r = ReadMidiFile(bytes);
        const std::string name = entry.path().filename().string();
        // Looks for the prefix at position 0 only, so this asks whether the name starts with
        // "seed-".
        if (name.rfind("seed-", 0) == 0) {
            ++seeds;
            EXPECT_TRUE(std::holds_alternative<MidiFile>(r)) << name;
        } else if (const auto* e = std::get_if<MidiError>(&r)) {
            // Other inputs may be accepted or refused; what counts is that the reader returns, and
            // that a refusal says something.
            EXPECT_FALSE(e->message.empty()) << name;
        }
    }
    // Keeps the test from passing on an empty folder, where the loop would check nothing.
    EXPECT_GE(seeds, 3);
}

}  // namespace
}  // namespace fretlox
