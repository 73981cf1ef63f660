// The arrangement a musician would make, heard: songs imported at the
// defaults and played by the console against the simulated board in virtual
// time; what sounds, and when, against the file's own notes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "SmfWriter.h"
#include "import/ImportCommand.h"
#include "import/MelodyImport.h"
#include "timeline/SongTimeline.h"

namespace fretlox {
namespace {

using test::Smf;
using test::SmfTrack;

constexpr uint32_t kQuarter = 480;  // ticks, as SmfOptions writes by default

// A note at an absolute tick.
struct At {
    uint32_t tick;
    int pitch;
    uint32_t length;
    int channel = 1;
};

SmfTrack notesAt(const std::vector<At>& notes, const std::string& name = "") {
    std::vector<std::tuple<uint32_t, int, int, int>> events;  // tick, is on, channel, pitch
    for (const At& n : notes) {
        events.push_back({n.tick, 1, n.channel, n.pitch});
        events.push_back({n.tick + n.length, 0, n.channel, n.pitch});
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return std::pair(std::get<0>(a), std::get<1>(a)) < std::pair(std::get<0>(b), std::get<1>(b));
    });
    SmfTrack t;
    if (!name.empty()) t.name(name);
    uint32_t now = 0;
    for (const auto& [tick, on, channel, pitch] : events) {
        if (on) t.on(tick - now, channel, pitch);
        else t.off(tick - now, channel, pitch);
        now = tick;
    }
    return t;
}

// The conductor: the metre (numerator, the denominator's power of two) and
// quarter notes a minute.
SmfTrack conductor(int numerator, int denominatorPower, int quartersAMinute) {
    SmfTrack t;
    t.meta(0, 0x58, std::string{static_cast<char>(numerator), static_cast<char>(denominatorPower), 24, 8});
    t.tempo(0, static_cast<uint32_t>(60'000'000 / quartersAMinute));
    return t;
}

ImportedSongs importedOf(const std::string& bytes, const std::string& name, const ImportOptions& options = {}) {
    ImportResult result = ImportMidi(bytes, name, options);
    if (const auto* error = std::get_if<ImportError>(&result)) {
        ADD_FAILURE() << "refused: " << error->message;
        return {};
    }
    return std::get<ImportedSongs>(std::move(result));
}

// A pluck heard, with the melody note it plays and how far from that note's
// time at the written tempo it lands.
struct HeardNote {
    int note = 0;  // from 1, in the melody
    int pitch = 0;
    double offMs = 0;
};

// Plays every part in virtual time; a part's plucks are timed against its
// own first kept note, as the robot starts each part afresh.
std::vector<HeardNote> hear(const ImportedSongs& songs) {
    std::vector<HeardNote> heard;
    const double scale = 100.0 / songs.report.tempoPercent;
    for (size_t p = 0; p < songs.songs.size(); ++p) {
        const SongTimeline timeline = PlayInVirtualTime(songs.songs[p]);
        EXPECT_TRUE(timeline.completed);
        std::vector<const NoteFate*> kept;
        for (const NoteFate& fate : songs.fates)
            if (fate.part == static_cast<int>(p + 1)) kept.push_back(&fate);
        EXPECT_EQ(kept.size(), timeline.plucks.size()) << "part " << p + 1;
        for (size_t k = 0; k < kept.size() && k < timeline.plucks.size(); ++k) {
            EXPECT_EQ(kept[k]->line, static_cast<int>(k + 1));
            const double targetMs = (kept[k]->atMs - kept.front()->atMs) * scale;
            const double heardMs = timeline.plucks[k].atMs - timeline.plucks.front().atMs;
            heard.push_back({kept[k]->note, timeline.plucks[k].pitch, heardMs - targetMs});
        }
    }
    return heard;
}

// ---- Tempo by weight --------------------------------------------------------

struct TempoCase {
    const char* name;
    std::string bytes;
    std::vector<uint32_t> beatTicks;  // the melody's notes on the beat, by their tick
    std::vector<uint32_t> allTicks;   // every melody note's tick, in order
    int slowestBeatsAMinute;          // the written tempo is at least this
};

void PrintTo(const TempoCase& c, std::ostream* os) { *os << c.name; }

// A march in 2/4 at 112 a minute, built on ornaments: each bar a quarter on
// the downbeat, two eighths, and before the third eighth and the next bar a
// 32nd-note upper neighbour, 67 ms long, too far from its note to be its
// grace. Two notes in five are ornaments: kept by count they force the
// tempo down to a dirge.
TempoCase march() {
    static constexpr int kLine[] = {67, 71, 74, 72, 71, 69, 67, 66, 67, 69, 71, 72, 74, 72, 71, 67};
    std::vector<At> notes;
    TempoCase c{"a_march_on_short_ornaments", {}, {}, {}, 85};
    const uint32_t bar = 2 * kQuarter, eighth = kQuarter / 2, ornament = kQuarter / 8;
    for (uint32_t b = 0; b < 16; ++b) {
        const uint32_t at = b * bar;
        const int pitch = kLine[b];
        const int next = kLine[(b + 1) % 16];
        notes.push_back({at, pitch, kQuarter});
        notes.push_back({at + kQuarter, pitch + 2, eighth - ornament});
        notes.push_back({at + kQuarter + eighth - ornament, pitch + 5, ornament});
        notes.push_back({at + kQuarter + eighth, pitch + 3, eighth - ornament});
        if (b < 15) notes.push_back({at + bar - ornament, next + 2, ornament});
        c.beatTicks.push_back(at);
        c.beatTicks.push_back(at + kQuarter);
    }
    notes.push_back({16 * bar, 67, bar});
    c.beatTicks.push_back(16 * bar);
    for (const At& n : notes) c.allTicks.push_back(n.tick);
    c.bytes = Smf({conductor(2, 1, 112), notesAt(notes, "Fife")});
    return c;
}

// A jig in 6/8 at 116 dotted quarters a minute, in running eighths: faster
// than the robot at its written tempo. Its beats are the dotted quarters.
TempoCase jig() {
    static constexpr int kSteps[] = {0, 4, 7, 5, 4, 2, 0, 2, 4, 5, 7, 9};
    std::vector<At> notes;
    TempoCase c{"a_jig_in_running_eighths", {}, {}, {}, 75};
    const uint32_t eighth = kQuarter / 2;
    for (uint32_t i = 0; i < 96; ++i) {
        notes.push_back({i * eighth, 64 + kSteps[(i * 5) % 12], eighth});
        if (i % 3 == 0) c.beatTicks.push_back(i * eighth);
    }
    notes.push_back({96 * eighth, 64, 3 * eighth});
    c.beatTicks.push_back(96 * eighth);
    for (const At& n : notes) c.allTicks.push_back(n.tick);
    c.bytes = Smf({conductor(6, 3, 174), notesAt(notes, "Fiddle")});
    return c;
}

class TempoByWeight : public ::testing::TestWithParam<TempoCase> {};

// At the defaults the kept notes carry 90 % of the weight at a tempo a
// musician would play; every note on the beat is heard, at its time within
// the landing window, and the notes heard are the file's.
TEST_P(TempoByWeight, KeepsTheBeatsAtAPlayableTempo) {
    const TempoCase& c = GetParam();
    const ImportedSongs songs = importedOf(c.bytes, "tune.mid");
    const ImportReport& report = songs.report;
    ASSERT_EQ(report.notes, static_cast<int>(c.allTicks.size()));
    EXPECT_GE(report.keptWeightShare, kDefaultKeptWeight) << ReportText(report);
    EXPECT_FALSE(report.atSlowestOwnTempo);
    EXPECT_GE(report.tempoPercent, kSlowestOwnTempoPercent);
    EXPECT_GE(report.beatsPerMinute * report.tempoPercent / 100, c.slowestBeatsAMinute) << ReportText(report);

    const std::vector<HeardNote> heard = hear(songs);
    ASSERT_EQ(heard.size(), static_cast<size_t>(report.keptNotes));
    for (const HeardNote& h : heard) {
        const NoteFate& fate = songs.fates.at(static_cast<size_t>(h.note - 1));
        EXPECT_EQ(h.pitch, fate.pitch) << "note " << h.note;
        EXPECT_EQ(fate.pitch, fate.writtenPitch + fate.transposeSemitones + 12 * fate.octaves) << "note " << h.note;
        EXPECT_LE(std::abs(h.offMs), report.windowMs) << "note " << h.note;
    }
    std::vector<uint32_t> beatsHeard;
    for (const HeardNote& h : heard) {
        const uint32_t tick = c.allTicks.at(static_cast<size_t>(h.note - 1));
        if (std::find(c.beatTicks.begin(), c.beatTicks.end(), tick) != c.beatTicks.end()) beatsHeard.push_back(tick);
    }
    EXPECT_EQ(beatsHeard, c.beatTicks);
    // The report gives the curve a musician chooses from.
    ASSERT_EQ(report.curve.size(), std::size(kCurveTempi));
    EXPECT_NE(ReportText(report).find("Kept by tempo: 40 %: "), std::string::npos);
}

// The march's ornaments weigh little: they are what goes, and asking the
// count's old share of the weight keeps them no better than the beats.
TEST(TempoByWeight, TheMarchDropsItsOrnamentsFirst) {
    const TempoCase c = march();
    const ImportedSongs songs = importedOf(c.bytes, "march.mid");
    int ornamentsDropped = 0, othersDropped = 0;
    for (const NoteFate& fate : songs.fates) {
        if (fate.kept) continue;
        EXPECT_NE(fate.why.find("dropped: at " + std::to_string(songs.report.tempoPercent) + " %"), std::string::npos)
            << fate.why;
        (fate.durationMs < 100 ? ornamentsDropped : othersDropped) += 1;
    }
    EXPECT_GT(ornamentsDropped, 0);
    EXPECT_GT(ornamentsDropped, 2 * othersDropped);
}

INSTANTIATE_TEST_SUITE_P(Tunes, TempoByWeight, ::testing::Values(march(), jig()),
                         [](const auto& info) { return std::string(info.param.name); });

// The choices a user has: a tempo by hand, every note, another share of the
// weight, another landing window.
TEST(TempoByWeight, TheUsersChoicesGoWhereTheyAsk) {
    const TempoCase c = jig();
    const ImportReport own = importedOf(c.bytes, "jig.mid").report;

    ImportOptions half;
    half.keptWeight = 0.5;
    const ImportReport halfWeight = importedOf(c.bytes, "jig.mid", half).report;
    EXPECT_GT(halfWeight.tempoPercent, own.tempoPercent);
    EXPECT_GE(halfWeight.keptWeightShare, 0.5);

    ImportOptions all;
    all.keepAll = true;
    const ImportedSongs every = importedOf(c.bytes, "jig.mid", all);
    EXPECT_EQ(every.report.keptNotes, every.report.notes);
    EXPECT_LE(every.report.tempoPercent, own.tempoPercent);
    for (const HeardNote& h : hear(every)) EXPECT_LE(std::abs(h.offMs), every.report.windowMs) << "note " << h.note;

    // A narrower window leaves the robot less room: no faster, and every
    // kept note within it.
    ImportOptions narrow;
    narrow.windowMs = 5;
    const ImportedSongs tight = importedOf(c.bytes, "jig.mid", narrow);
    EXPECT_LE(tight.report.tempoPercent, own.tempoPercent);
    for (const HeardNote& h : hear(tight)) EXPECT_LE(std::abs(h.offMs), 5.0) << "note " << h.note;

    ImportOptions fixed;
    fixed.tempoPercent = 55;
    EXPECT_EQ(importedOf(c.bytes, "jig.mid", fixed).report.tempoPercent, 55);
}

// A tune no tempo from 40 % up keeps 90 % of: written at 40 %, and the
// report says what it drops. Notes that only fret 12 and the open sixth
// string sound, in turn, a sixteenth apart at 160 a minute.
TEST(TempoByWeight, NeverBelowTheSlowestItChooses) {
    std::vector<At> notes;
    for (uint32_t i = 0; i < 24; ++i) notes.push_back({i * kQuarter / 4, i % 2 ? 76 : 40, kQuarter / 4});
    ImportOptions options;
    options.melody.autoTranspose = false;
    const ImportedSongs songs = importedOf(Smf({conductor(4, 2, 160), notesAt(notes, "Solo")}), "leaps.mid", options);
    EXPECT_EQ(songs.report.tempoPercent, kSlowestOwnTempoPercent);
    EXPECT_TRUE(songs.report.atSlowestOwnTempo);
    EXPECT_LT(songs.report.keptWeightShare, kDefaultKeptWeight);
    EXPECT_NE(ReportText(songs.report).find("No tempo from 40 % up keeps 90 % of the weight: written at 40 %"),
              std::string::npos)
        << ReportText(songs.report);
    for (const HeardNote& h : hear(songs)) EXPECT_LE(std::abs(h.offMs), songs.report.windowMs) << "note " << h.note;
}

// The window's one line says what plays, and at what tempo.
TEST(TempoByWeight, TheSummarySaysWhatPlaysAndItsBeatsAMinute) {
    const TempoCase c = march();
    const ImportReport report = importedOf(c.bytes, "march.mid").report;
    const std::string expected = "march.mid: " + std::to_string(report.keptNotes) + " of " +
                                 std::to_string(report.notes) + " notes kept, written at " +
                                 std::to_string(report.tempoPercent) + " % of the tune's tempo (" +
                                 std::to_string(std::lround(112.0 * report.tempoPercent / 100)) + " beats a minute)";
    EXPECT_EQ(ReportSummary(report).rfind(expected, 0), 0u) << ReportSummary(report);
}

// ---- Voice choice -----------------------------------------------------------

struct VoiceCase {
    const char* name;
    std::string bytes;
    int track;  // the tune's
    int channel;
    std::vector<int> tune;  // its top line, as written
};

void PrintTo(const VoiceCase& c, std::ostream* os) { *os << c.name; }

// A piano piece: the right hand plays the tune as the top of three-note
// chords, the left hand (written first, in its own track, busier) runs in
// eighths below. Neither track is named for its hand.
VoiceCase pianoRightHand() {
    static constexpr int kTune[] = {72, 74, 76, 77, 79, 77, 76, 74, 72, 71, 72, 74, 76, 74, 72, 72};
    std::vector<At> right, left;
    VoiceCase c{"the_tune_on_top_of_right_hand_chords", {}, 3, 1, {}};
    for (uint32_t i = 0; i < 16; ++i) {
        for (const int below : {-7, -3, 0}) right.push_back({i * kQuarter, kTune[i] + below, kQuarter, 1});
        c.tune.push_back(kTune[i]);
        for (uint32_t k = 0; k < 2; ++k) left.push_back({i * kQuarter + k * kQuarter / 2, 48 + 7 * static_cast<int>(k) + (i % 4 == 3 ? 5 : 0), kQuarter / 2, 1});
    }
    c.bytes = Smf({conductor(4, 2, 90), notesAt(left, "Piano"), notesAt(right, "Piano")});
    return c;
}

// A chorale in four parts on four channels of one track, soprano first; the
// alto sings nearest the middle of a voice's range.
VoiceCase chorale() {
    static constexpr int kSoprano[] = {74, 74, 76, 72, 74, 76, 77, 76, 74, 72, 71, 72};
    static constexpr int kAlto[] = {67, 69, 67, 67, 69, 69, 69, 67, 67, 67, 67, 67};
    static constexpr int kTenor[] = {59, 60, 60, 64, 62, 60, 60, 60, 59, 64, 62, 64};
    static constexpr int kBass[] = {55, 53, 48, 52, 50, 57, 50, 48, 55, 52, 55, 48};
    std::vector<At> notes;
    VoiceCase c{"the_soprano_of_a_chorale_in_one_track", {}, 2, 1, {}};
    for (uint32_t i = 0; i < 12; ++i) {
        notes.push_back({i * kQuarter, kSoprano[i], kQuarter, 1});
        notes.push_back({i * kQuarter, kAlto[i], kQuarter, 2});
        notes.push_back({i * kQuarter, kTenor[i], kQuarter, 3});
        notes.push_back({i * kQuarter, kBass[i], kQuarter, 4});
        c.tune.push_back(kSoprano[i]);
    }
    c.bytes = Smf({conductor(4, 2, 80), notesAt(notes, "Chorale")});
    return c;
}

// A 44-note scale under a track named for the lead that holds one pitch.
VoiceCase monotoneLead() {
    std::vector<At> scale, drone;
    VoiceCase c{"a_scale_over_a_lead_of_one_pitch", {}, 3, 1, {}};
    static constexpr int kMajor[] = {0, 2, 4, 5, 7, 9, 11};
    for (uint32_t i = 0; i < 44; ++i) {
        const int step = static_cast<int>(i < 22 ? i : 43 - i);
        const int pitch = 55 + 12 * (step / 7) + kMajor[step % 7];
        scale.push_back({i * kQuarter / 2, pitch, kQuarter / 2});
        c.tune.push_back(pitch);
    }
    for (uint32_t i = 0; i < 13; ++i) drone.push_back({i * kQuarter * 3 / 2, 69, kQuarter, 2});
    c.bytes = Smf({conductor(4, 2, 100), notesAt(drone, "Lead"), notesAt(scale, "Keys")});
    return c;
}

// A long right hand and, for four bars, a fill in the singing range named
// for the solo it plays.
VoiceCase shortFill() {
    std::vector<At> hand, fill;
    VoiceCase c{"a_long_right_hand_under_a_short_fill", {}, 2, 1, {}};
    static constexpr int kSteps[] = {0, 2, 4, 2, 5, 4, 2, 0, 7, 5, 4, 2};
    for (uint32_t i = 0; i < 160; ++i) {
        const int pitch = 60 + kSteps[(i * 7) % 12];
        hand.push_back({i * kQuarter / 2, pitch, kQuarter / 2});
        c.tune.push_back(pitch);
    }
    for (uint32_t i = 0; i < 30; ++i) fill.push_back({4 * kQuarter * 10 + i * kQuarter / 4, 79 + kSteps[i % 12], kQuarter / 4, 2});
    c.bytes = Smf({conductor(4, 2, 60), notesAt(hand, "Piano"), notesAt(fill, "Solo")});
    return c;
}

class VoiceChoice : public ::testing::TestWithParam<VoiceCase> {};

// The voice taken is the tune's, and every note heard is the tune's own top
// line, moved only as its fate says.
TEST_P(VoiceChoice, TakesTheTuneAndPlaysItsLine) {
    const VoiceCase& c = GetParam();
    ImportOptions options;
    options.keepAll = true;  // every note, so the whole line is heard
    const ImportedSongs songs = importedOf(c.bytes, "score.mid", options);
    EXPECT_EQ(songs.report.trackNumber, c.track);
    EXPECT_EQ(songs.report.channelNumber, c.channel);
    EXPECT_NE(songs.report.certainty, VoiceCertainty::Unsure) << ReportText(songs.report);
    std::vector<int> written, heardPitches, fatePitches;
    for (const NoteFate& fate : songs.fates) written.push_back(fate.writtenPitch), fatePitches.push_back(fate.pitch);
    EXPECT_EQ(written, c.tune);
    for (const HeardNote& h : hear(songs)) heardPitches.push_back(h.pitch);
    EXPECT_EQ(heardPitches, fatePitches);
}

INSTANTIATE_TEST_SUITE_P(Scores, VoiceChoice,
                         ::testing::Values(pianoRightHand(), chorale(), monotoneLead(), shortFill()),
                         [](const auto& info) { return std::string(info.param.name); });

// --voice chooses by hand, by track alone or with its channel; the report
// then says nothing of how sure a choice is, as none was made.
TEST(VoiceChoice, ByHandTakesTheVoiceAsked) {
    const VoiceCase c = chorale();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fretlox-voice-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string midi = (dir / "chorale.mid").string();
    std::ofstream(midi, std::ios::binary) << c.bytes;
    std::ostringstream out, err;
    ASSERT_EQ(ImportCommand({midi, "-o", (dir / "alto.song").string(), "--voice", "2:2", "--keep", "all"}, out, err), 0)
        << err.str();
    EXPECT_NE(out.str().find("track 2 \"Chorale\", channel 2: 12 notes"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("The tune of"), std::string::npos) << out.str();
    std::ifstream in(dir / "alto.song", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const SongParseResult parsed = ParseSong(text.str());
    ASSERT_TRUE(std::holds_alternative<Song>(parsed));
    const SongTimeline timeline = PlayInVirtualTime(std::get<Song>(parsed));
    std::vector<int> heard;
    for (const SoundedPluck& pluck : timeline.plucks) heard.push_back(pluck.pitch);
    const std::vector<int> alto{67, 69, 67, 67, 69, 69, 69, 67, 67, 67, 67, 67};
    EXPECT_EQ(heard.size(), alto.size());
    // Transposed as a whole, so the line keeps its steps.
    for (size_t i = 1; i < heard.size() && i < alto.size(); ++i)
        EXPECT_EQ(heard[i] - heard[0], alto[i] - alto[0]) << "note " << i + 1;
    std::filesystem::remove_all(dir);
}

// --list marks the voice taken, and says which it never takes and why.
TEST(VoiceChoice, TheListMarksTheTuneAndTheVoicesPassedOver) {
    const auto listed = ListVoicesText(monotoneLead().bytes);
    ASSERT_TRUE(std::holds_alternative<std::string>(listed));
    const std::string& text = std::get<std::string>(listed);
    const auto rowOf = [&](const std::string& name) {
        const size_t at = text.find("\"" + name + "\"");
        if (at == std::string::npos) return std::string();
        const size_t from = text.rfind('\n', at) + 1;
        return text.substr(from, text.find('\n', at) - from);
    };
    EXPECT_NE(rowOf("Keys").find("<- the tune"), std::string::npos) << text;
    EXPECT_NE(rowOf("Lead").find("(passed over: one or two pitches, or a short line)"), std::string::npos) << text;
}

// The report says how sure it is where the voices come close.
TEST(VoiceChoice, TwoLinesAlikeAreNamedAsUnsure) {
    std::vector<At> a, b;
    for (uint32_t i = 0; i < 32; ++i) {
        a.push_back({i * kQuarter, 64 + static_cast<int>(i % 5), kQuarter / 2, 1});
        b.push_back({i * kQuarter + kQuarter / 2, 64 + static_cast<int>((i + 2) % 5), kQuarter / 2, 2});
    }
    const ImportedSongs songs = importedOf(Smf({conductor(4, 2, 90), notesAt(a), notesAt(b)}), "duet.mid");
    EXPECT_EQ(songs.report.certainty, VoiceCertainty::Unsure);
    EXPECT_NE(ReportText(songs.report).find("unsure (the next likeliest, track "), std::string::npos)
        << ReportText(songs.report);
    EXPECT_NE(ReportText(songs.report).find("--voice takes another"), std::string::npos);
}

// ---- Lyrics -------------------------------------------------------------------

// A karaoke file whose words track carries a description one tick before
// the first note: the first note sings its own syllable, and the song's
// lines hold the syllables in order.
TEST(KaraokeWords, TextBeforeTheFirstNoteIsNotSung) {
    const std::vector<int> line{60, 60, 67, 67, 69, 69, 67};
    const std::vector<std::string> syllables{"\\Twin", "kle ", "twin", "kle ", "lit", "tle ", "star"};
    const uint32_t first = 4 * kQuarter;
    SmfTrack words;
    words.name("Words").text(0, "@TTwinkle").text(first - 1, "Sequenced for the robot, no copyright");
    std::vector<At> notes;
    uint32_t now = first - 1;
    for (size_t i = 0; i < line.size(); ++i) {
        const uint32_t at = first + static_cast<uint32_t>(i) * kQuarter;
        words.text(at - now, syllables[i]);
        now = at;
        notes.push_back({at, line[i], kQuarter});
    }
    const std::string bytes = Smf({conductor(4, 2, 100), words, notesAt(notes, "Melody")});
    for (const char* name : {"twinkle.kar", "twinkle.mid"}) {
        SCOPED_TRACE(name);
        const ImportedSongs songs = importedOf(bytes, name);
        ASSERT_EQ(songs.songs.size(), 1u);
        std::vector<std::string> sung;
        for (const SongNote& note : songs.songs.front().notes) sung.push_back(note.lyric);
        EXPECT_EQ(sung, (std::vector<std::string>{"Twin", "kle ", "twin", "kle ", "lit", "tle ", "star"}));
        EXPECT_EQ(songs.report.syllables, 7);
        EXPECT_EQ(PlayInVirtualTime(songs.songs.front()).plucks.size(), line.size());
    }
}

}  // namespace
}  // namespace fretlox
