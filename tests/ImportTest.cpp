#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "core/motion/Pitch.h"

#include "OutputPlaces.h"
#include "SmfWriter.h"
#include "import/Fingering.h"
#include "import/ImportCommand.h"
#include "import/SongText.h"
#include "import/MelodyImport.h"
#include "timeline/SongTimeline.h"

namespace fretlox {
namespace {

using test::Smf;
using test::SmfOptions;
using test::SmfTrack;
using test::kMsTicks;

SmfTrack line(const std::vector<int>& pitches, int channel = 1) {
    SmfTrack t;
    for (int pitch : pitches) t.note(0, channel, pitch, 500);
    return t;
}

std::vector<double> every500Ms(size_t count) {
    std::vector<double> out;
    for (size_t i = 0; i < count; ++i) out.push_back(500.0 * static_cast<double>(i));
    return out;
}

struct Heard {
    std::vector<int> pitches;
    std::vector<double> timesMs;  // from the first pluck
};

Heard play(const Song& song) {
    const SongTimeline timeline = PlayInVirtualTime(song);
    EXPECT_TRUE(timeline.completed);
    Heard heard;
    for (const SoundedPluck& pluck : timeline.plucks) {
        heard.pitches.push_back(pluck.pitch);
        heard.timesMs.push_back(pluck.atMs - timeline.plucks.front().atMs);
    }
    return heard;
}

// How late each pluck lands against the melody's onsets at the tempo.
std::vector<double> latenessMs(const Heard& heard, const std::vector<double>& onsetsMs, int tempoPercent) {
    std::vector<double> out;
    for (size_t i = 0; i < heard.timesMs.size() && i < onsetsMs.size(); ++i)
        out.push_back(heard.timesMs[i] - (onsetsMs[i] - onsetsMs[0]) * 100.0 / tempoPercent);
    return out;
}

int countLate(const std::vector<double>& lateness) {
    return static_cast<int>(std::count_if(lateness.begin(), lateness.end(), [](double ms) { return ms > kOnTimeMs; }));
}

// Line n (from 0) of a song's text.
std::string splitLine(const std::string& text, size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n && at != std::string::npos; ++i) at = text.find("\r\n", at) + 2;
    return text.substr(at, text.find("\r\n", at) - at);
}

ImportedSongs imported(const ImportResult& result) {
    if (const auto* error = std::get_if<ImportError>(&result)) ADD_FAILURE() << "refused: " << error->message;
    return std::holds_alternative<ImportedSongs>(result) ? std::get<ImportedSongs>(result) : ImportedSongs{};
}

struct ImportCase {
    const char* name = "";
    std::string fileName = {};  // a ".kar" name reads the lyrics the karaoke way
    std::string bytes = {};
    std::vector<int> pitches = {};      // what the robot must sound
    std::vector<double> onsetsMs = {};  // when, at the file's own tempo
    std::string title = {};
    std::vector<std::string> lyrics = {};  // empty: none to check
    int octaveMoves = 0;
    int chordsReduced = 0;
    std::string refusal = {};  // part of the message of a refused file
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

ImportCase scale() {
    return {.name = "c_major_scale_on_one_track",
            .fileName = "scale.mid",
            .bytes = Smf({line({60, 62, 64, 65, 67, 69, 71, 72})}, {.format = 0, .division = 500}),
            .pitches = {60, 62, 64, 65, 67, 69, 71, 72},
            .onsetsMs = every500Ms(8),
            .title = "scale"};
}

// The conductor track doubles the tempo after the first second.
ImportCase tempoChange() {
    SmfTrack conductor;
    conductor.name("Halfway faster").tempo(0, 500'000).tempo(1000, 250'000);
    return {.name = "type_1_with_a_tempo_change_midway",
            .fileName = "faster.mid",
            .bytes = Smf({conductor, line({64, 65, 67, 69, 67, 65, 64, 62})}, kMsTicks),
            .pitches = {64, 65, 67, 69, 67, 65, 64, 62},
            .onsetsMs = {0, 500, 1000, 1250, 1500, 1750, 2000, 2250},
            .title = "Halfway faster"};
}

// Note-offs as note-ons of velocity 0, so one status byte serves the whole track.
ImportCase runningStatus() {
    SmfTrack tune = line({67, 67, 69, 67, 72, 71});
    tune.offByZeroVelocity();
    return {.name = "running_status",
            .fileName = "running.mid",
            .bytes = Smf({tune}, {.division = 500, .runningStatus = true}),
            .pitches = {67, 67, 69, 67, 72, 71},
            .onsetsMs = every500Ms(6),
            .title = "running"};
}

ImportCase chord() {
    SmfTrack tune;
    tune.on(0, 1, 60).on(0, 1, 64).on(0, 1, 67).off(1000, 1, 60).off(0, 1, 64).off(0, 1, 67).note(0, 1, 65, 500);
    return {.name = "a_chord_keeps_its_highest_note",
            .fileName = "chord.mid",
            .bytes = Smf({tune}, kMsTicks),
            .pitches = {67, 65},
            .onsetsMs = {0, 1000},
            .title = "chord",
            .chordsReduced = 1};
}

// E1 and E6 and F#6 fold into the neck's E2..E5.
ImportCase outOfRange() {
    return {.name = "out_of_range_notes_move_by_octaves",
            .fileName = "range.mid",
            .bytes = Smf({line({28, 88, 90, 64})}, kMsTicks),
            .pitches = {40, 76, 66, 64},
            .onsetsMs = every500Ms(4),
            .title = "range",
            .octaveMoves = 3};
}

ImportCase karaoke() {
    SmfTrack header;
    header.text(0, "@KMIDI KARAOKE FILE");
    SmfTrack words;
    words.name("Words").text(0, "@TTwinkle Twinkle");
    words.text(0, "\\Twin").text(500, "kle ").text(500, "twin").text(500, "kle;").text(500, "/Lit").text(500, "tle");
    return {.name = "a_kar_with_syllables",
            .fileName = "twinkle.kar",
            .bytes = Smf({header, words, line({60, 60, 67, 67, 69, 69})}, kMsTicks),
            .pitches = {60, 60, 67, 67, 69, 69},
            .onsetsMs = every500Ms(6),
            .title = "Twinkle Twinkle",
            // A ";" would end the lyric in the song line.
            .lyrics = {"Twin", "kle ", "twin", "kle,", "Lit", "tle"}};
}

ImportCase drumsOnly() {
    return {.name = "drums_only_are_refused",
            .fileName = "drums.mid",
            .bytes = Smf({line({36, 38, 36, 38}, kDrumChannel)}, kMsTicks),
            .refusal = "drum"};
}

class Import : public ::testing::TestWithParam<ImportCase> {};

TEST_P(Import, SoundsTheMelodyOnTimeAtTheTempoItReports) {
    const ImportCase& c = GetParam();
    // Every note kept, with the strokes this build's console plays, so what
    // is heard can be held to the report.
    ImportOptions automatic;
    automatic.keepAll = true;
    automatic.strokes = StrokeMode::Fixed;
    automatic.melody.autoTranspose = false;
    const ImportResult result = ImportMidi(c.bytes, c.fileName, automatic);
    if (!c.refusal.empty()) {
        ASSERT_TRUE(std::holds_alternative<ImportError>(result));
        EXPECT_NE(std::get<ImportError>(result).message.find(c.refusal), std::string::npos)
            << std::get<ImportError>(result).message;
        return;
    }
    const ImportedSongs songs = imported(result);
    ASSERT_EQ(songs.songs.size(), 1u);
    const ImportReport& report = songs.report;
    EXPECT_EQ(report.octaveMoves, c.octaveMoves);
    EXPECT_EQ(report.chordsReduced, c.chordsReduced);

    // What is written is what was planned: the text reads back to the song.
    const SongParseResult parsed = ParseSong(songs.texts.front());
    ASSERT_TRUE(std::holds_alternative<Song>(parsed));
    const Song& song = std::get<Song>(parsed);
    EXPECT_EQ(song.title, c.title);
    ASSERT_EQ(song.notes.size(), c.pitches.size());
    for (size_t i = 0; i < song.notes.size(); ++i) {
        const SongNote& want = songs.songs.front().notes[i];
        EXPECT_EQ(std::tie(song.notes[i].board, song.notes[i].string, song.notes[i].lengthMs, song.notes[i].lyric),
                  std::tie(want.board, want.string, want.lengthMs, want.lyric))
            << "line " << i + 4;
        if (!c.lyrics.empty()) {
            EXPECT_EQ(song.notes[i].lyric, c.lyrics[i]) << "note " << i + 1;
        }
    }

    // Every note sounds its pitch, on time at the reported tempo.
    ASSERT_TRUE(report.onTimeTempoPercent.has_value());
    EXPECT_EQ(report.tempoPercent, *report.onTimeTempoPercent);
    const Heard heard = play(song);
    EXPECT_EQ(heard.pitches, c.pitches);
    const std::vector<double> lateness = latenessMs(heard, c.onsetsMs, report.tempoPercent);
    for (size_t i = 0; i < lateness.size(); ++i)
        EXPECT_LE(std::abs(lateness[i]), kOnTimeMs) << "note " << i + 1 << " at " << report.tempoPercent << " %";
    EXPECT_EQ(report.atTempo.lateNotes, 0);

    // It is the fastest such tempo: one percent faster, some note is late.
    if (report.tempoPercent < 100) {
        ImportOptions faster = automatic;
        faster.tempoPercent = report.tempoPercent + 1;
        const ImportedSongs quicker = imported(ImportMidi(c.bytes, c.fileName, faster));
        ASSERT_EQ(quicker.songs.size(), 1u);
        EXPECT_GT(countLate(latenessMs(play(quicker.songs.front()), c.onsetsMs, faster.tempoPercent.value())), 0);
    }

    // At the file's own tempo the report says what is heard.
    ImportOptions fullTempo = automatic;
    fullTempo.tempoPercent = 100;
    const ImportedSongs asWritten = imported(ImportMidi(c.bytes, c.fileName, fullTempo));
    ASSERT_EQ(asWritten.songs.size(), 1u);
    const std::vector<double> late = latenessMs(play(asWritten.songs.front()), c.onsetsMs, 100);
    EXPECT_EQ(asWritten.report.atTempo.lateNotes, countLate(late));
    EXPECT_EQ(report.atFullTempo.lateNotes, countLate(late));
    EXPECT_NEAR(asWritten.report.atTempo.worstLateMs, std::max(0.0, *std::max_element(late.begin(), late.end())), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Files, Import,
                         ::testing::Values(scale(), tempoChange(), runningStatus(), chord(), outOfRange(), karaoke(),
                                           drumsOnly()),
                         [](const auto& info) { return std::string(info.param.name); });

// Notes at absolute times in ms (one tick each, kMsTicks), as a score gives them.
struct Struck {
    uint32_t atMs;
    int pitch;
    uint32_t lengthMs;
    int channel = 1;
};

SmfTrack timed(const std::vector<Struck>& notes, const std::string& name = "") {
    std::vector<std::tuple<uint32_t, int, int, int>> events;  // at, is on, channel, pitch
    for (const Struck& n : notes) {
        events.push_back({n.atMs, 1, n.channel, n.pitch});
        events.push_back({n.atMs + n.lengthMs, 0, n.channel, n.pitch});
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return std::pair(std::get<0>(a), std::get<1>(a)) < std::pair(std::get<0>(b), std::get<1>(b));
    });
    SmfTrack t;
    if (!name.empty()) t.name(name);
    uint32_t now = 0;
    for (const auto& [at, on, channel, pitch] : events) {
        if (on) t.on(at - now, channel, pitch);
        else t.off(at - now, channel, pitch);
        now = at;
    }
    return t;
}

// Two bars of 2/2 a bar, a beat a second: the time signature says which notes are on the beat.
SmfTrack cutTime() {
    SmfTrack t;
    t.meta(0, 0x58, std::string("\x02\x01\x18\x08", 4));
    return t;
}

int pitchAt(FretPlace place) { return SoundedPitch(place.string, place.fret, place.fret > 0); }

struct ArrangeCase {
    const char* name = "";
    std::string bytes = {};
    std::optional<int> tempoPercent = std::nullopt;  // nothing: the arranger's own
    bool autoTranspose = true;
    int track = 0;                          // the voice it must take
    std::vector<int> kept = {};             // the pitches heard
    std::vector<double> keptAtMs = {};      // when, from the first, at the tempo written
    std::vector<int> dropped = {};          // the melody's notes left out, from 1
    int tempoWritten = 100;
    int restsShortened = 0;
};

void PrintTo(const ArrangeCase& c, std::ostream* os) { *os << c.name; }

// The tune, a note a second on open strings, after a chord track written
// first and busier than it, each chord spread 10 ms a note.
ArrangeCase tuneOverChords() {
    std::vector<Struck> chords, tune;
    const std::vector<int> line{64, 59, 55, 59, 64, 64, 64, 59};
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t k = 0; k < 3; ++k) chords.push_back({500 * i + 10 * k, 48 + 4 * static_cast<int>(k), 480 - 10 * k, 2});
    for (uint32_t i = 0; i < line.size(); ++i) tune.push_back({1000 * i, line[i], 900});
    return {.name = "the_tune_over_a_busier_chord_track",
            .bytes = Smf({timed(chords, "Guitar"), timed(tune, "Tune")}, kMsTicks),
            .tempoPercent = std::nullopt,
            .track = 2,
            .kept = line,
            .keptAtMs = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}};
}

// Notes on the beat of 2/2 and between them a note only fret 12 sounds,
// 2300 steps up the neck: at the file's tempo only one of each pair lands,
// and the beat's notes weigh more.
ArrangeCase offBeatsDropped() {
    std::vector<Struck> notes;
    for (uint32_t i = 0; i < 4; ++i) notes.push_back({1000 * i, 64, 500}), notes.push_back({1000 * i + 500, 76, 250});
    notes.push_back({4000, 64, 1000});
    return {.name = "off_beat_notes_give_way_at_a_fixed_tempo",
            .bytes = Smf({cutTime(), timed(notes, "Melody")}, kMsTicks),
            .tempoPercent = 100,
            .autoTranspose = false,
            .track = 2,
            .kept = {64, 64, 64, 64, 64},
            .keptAtMs = {0, 1000, 2000, 3000, 4000},
            .dropped = {2, 4, 6, 8}};
}

// Grace notes 35 ms before their notes are no notes of the tune.
ArrangeCase graceNotes() {
    std::vector<Struck> notes;
    const std::vector<int> line{59, 55, 59, 64};
    for (uint32_t i = 0; i < line.size(); ++i) {
        if (i > 0) notes.push_back({1000 * i - 35, line[i] + 2, 35});
        notes.push_back({1000 * i, line[i], 900});
    }
    return {.name = "grace_notes_are_not_tune_notes",
            .bytes = Smf({timed(notes)}, kMsTicks),
            .tempoPercent = std::nullopt,
            .track = 1,
            .kept = line,
            .keptAtMs = {0, 1000, 2000, 3000}};
}

// 40 s between two phrases: more than a line waits, so the second phrase is
// timed from the rest's end.
ArrangeCase longRest() {
    std::vector<Struck> notes;
    for (uint32_t i = 0; i < 3; ++i) notes.push_back({1000 * i, 64, 900});
    for (uint32_t i = 0; i < 3; ++i) notes.push_back({42000 + 1000 * i, 59, 900});
    return {.name = "a_long_rest_is_timed_from_its_end",
            .bytes = Smf({timed(notes, "Solo")}, kMsTicks),
            .tempoPercent = std::nullopt,
            .track = 1,
            .kept = {64, 64, 64, 59, 59, 59},
            .keptAtMs = {0, 1000, 2000, 2000 + kMaxLengthMs, 3000 + kMaxLengthMs, 4000 + kMaxLengthMs},
            .restsShortened = 1};
}

class Arranged : public ::testing::TestWithParam<ArrangeCase> {
protected:
    ImportedSongs arrange(StrokeMode strokes) {
        const ArrangeCase& c = GetParam();
        ImportOptions options;
        options.tempoPercent = c.tempoPercent;
        options.melody.autoTranspose = c.autoTranspose;
        options.strokes = strokes;
        return imported(ImportMidi(c.bytes, "tune.mid", options));
    }

    void expectArranged(const ImportedSongs& songs) {
        const ArrangeCase& c = GetParam();
        const ImportReport& report = songs.report;
        EXPECT_EQ(report.trackNumber, c.track);
        EXPECT_EQ(report.tempoPercent, c.tempoWritten);
        EXPECT_EQ(report.restsShortened, c.restsShortened);
        std::vector<int> dropped;
        for (const DroppedNote& note : report.dropped) dropped.push_back(note.note);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(report.keptNotes, static_cast<int>(c.kept.size()));
        const std::string text = ReportText(report);
        EXPECT_NE(text.find("Kept " + std::to_string(c.kept.size()) + " of " +
                            std::to_string(c.kept.size() + c.dropped.size()) + " notes"),
                  std::string::npos)
            << text;
        if (!c.dropped.empty()) {
            EXPECT_NE(text.find("Dropped: note " + std::to_string(c.dropped[0])), std::string::npos) << text;
        }

        // As planned with the robot's times: the kept notes, each within 10 ms of its time.
        ASSERT_EQ(songs.plans.size(), 1u);
        const FingeringPlan& plan = songs.plans.front();
        ASSERT_EQ(plan.notes.size(), c.kept.size());
        for (size_t i = 0; i < plan.notes.size(); ++i) {
            EXPECT_EQ(pitchAt(plan.notes[i].place), c.kept[i]) << "note " << i + 1;
            EXPECT_NEAR(plan.notes[i].targetMs, c.keptAtMs[i], 1e-6) << "note " << i + 1;
            EXPECT_LE(std::abs(plan.notes[i].pluckMs - plan.notes[i].targetMs), kOnTimeMs) << "note " << i + 1;
        }
    }
};

TEST_P(Arranged, WithTodaysStrokesTheKeptNotesAreHeardOnTime) {
    const ImportedSongs songs = arrange(StrokeMode::Fixed);
    expectArranged(songs);
    ASSERT_EQ(songs.songs.size(), 1u);
    EXPECT_EQ(songs.texts.front().find(kQuickStrokesMarker), std::string::npos);
    const Heard heard = play(songs.songs.front());
    EXPECT_EQ(heard.pitches, GetParam().kept);
    ASSERT_EQ(heard.timesMs.size(), GetParam().keptAtMs.size());
    for (size_t i = 0; i < heard.timesMs.size(); ++i)
        EXPECT_LE(std::abs(heard.timesMs[i] - GetParam().keptAtMs[i]), kOnTimeMs) << "note " << i + 1;
    EXPECT_EQ(songs.report.atTempo.lateNotes, 0);
}

TEST_P(Arranged, ForQuickStrokesThePlanLandsTheKeptNotes) {
    const ImportedSongs songs = arrange(StrokeMode::Quick);
    expectArranged(songs);
    // Line 2 says how it plays; the provenance follows.
    const std::string line2 = splitLine(songs.texts.front(), 1);
    EXPECT_EQ(line2.rfind(std::string(kQuickStrokesMarker) + " ", 0), 0u) << line2;
    EXPECT_NE(line2.find("From tune.mid, track " + std::to_string(GetParam().track)), std::string::npos) << line2;
}

INSTANTIATE_TEST_SUITE_P(Tunes, Arranged, ::testing::Values(tuneOverChords(), offBeatsDropped(), graceNotes(), longRest()),
                         [](const auto& info) { return std::string(info.param.name); });

// The arranger's own tempo is the fastest at which the kept notes carry 90 %
// of the tune's weight: one percent faster they carry less. Keeping every
// note is slower still, with none late. With today's strokes, so the console
// of this build plays what was planned.
TEST(Arranger, ItsTempoIsTheFastestKeepingNineTenthsOfTheWeightAndKeepAllIsSlower) {
    // Between the beats a note near the open string, twice one at fret 12.
    std::vector<Struck> tune;
    std::vector<int> pitches;
    for (uint32_t i = 0; i < 10; ++i) {
        const int between = i == 3 || i == 7 ? 76 : 65;
        tune.push_back({1000 * i, 64, 500}), tune.push_back({1000 * i + 500, between, 250});
        pitches.push_back(64), pitches.push_back(between);
    }
    tune.push_back({10000, 64, 1000});
    pitches.push_back(64);
    // At half the speed of the ticks: a beat every two seconds.
    SmfTrack conductor = cutTime();
    conductor.tempo(0, 1'000'000);
    const std::string bytes = Smf({conductor, timed(tune, "Melody")}, kMsTicks);
    ImportOptions options;
    options.melody.autoTranspose = false;
    options.strokes = StrokeMode::Fixed;
    const ImportedSongs own = imported(ImportMidi(bytes, "tune.mid", options));
    const int notes = own.report.notes;
    ASSERT_EQ(notes, 21);
    EXPECT_LT(own.report.tempoPercent, 100);
    EXPECT_GE(own.report.tempoPercent, kSlowestOwnTempoPercent);
    EXPECT_GE(own.report.keptWeightShare, 0.9) << ReportText(own.report);
    EXPECT_EQ(own.report.planned.lateNotes, 0);

    ImportOptions faster = options;
    faster.tempoPercent = own.report.tempoPercent + 1;
    EXPECT_LT(imported(ImportMidi(bytes, "tune.mid", faster)).report.keptWeightShare, 0.9);

    ImportOptions all = options;
    all.keepAll = true;
    const ImportedSongs kept = imported(ImportMidi(bytes, "tune.mid", all));
    EXPECT_EQ(kept.report.keptNotes, notes);
    EXPECT_TRUE(kept.report.dropped.empty());
    ASSERT_TRUE(kept.report.onTimeTempoPercent.has_value());
    EXPECT_EQ(kept.report.tempoPercent, *kept.report.onTimeTempoPercent);
    EXPECT_LT(kept.report.tempoPercent, own.report.tempoPercent);
    EXPECT_EQ(kept.report.planned.lateNotes, 0);
    EXPECT_EQ(kept.report.atTempo.lateNotes, 0);
    EXPECT_EQ(play(kept.songs.front()).pitches, pitches);
}

// The tempo search stops an arrangement once too few notes can be kept; one
// that keeps enough must run to its end and be the whole arrangement, or the
// search picks another tempo. A scale up and down in eighths, as fast as the
// robot can and slower.
TEST(Arranger, GivesUpOnlyOnTempiThatKeepTooFewNotes) {
    static constexpr int kSteps[] = {0, 2, 4, 5, 7, 5, 4, 2};
    std::vector<int> pitches;
    std::vector<double> weights;
    for (int i = 0; i < 120; ++i) {
        pitches.push_back(55 + kSteps[i % 8] + 12 * ((i / 8) % 2));
        weights.push_back(1 + 0.5 * (i % 2 == 0));
    }
    const RobotTimes robot({}, StrokeMode::Quick);
    for (const double eighthMs : {250.0, 400.0, 700.0}) {
        SCOPED_TRACE(eighthMs);
        std::vector<double> times;
        for (size_t i = 0; i < pitches.size(); ++i) times.push_back(eighthMs * static_cast<double>(i));
        const ArrangedPlan whole = ArrangeFingering(pitches, times, weights, robot);
        for (const size_t wanted : {size_t{0}, whole.kept.size() / 2, whole.kept.size()}) {
            const std::optional<ArrangedPlan> plan = ArrangeKeeping(pitches, times, weights, robot, wanted);
            ASSERT_TRUE(plan.has_value()) << wanted << " of " << whole.kept.size();
            EXPECT_EQ(plan->kept, whole.kept);
            ASSERT_EQ(plan->plan.notes.size(), whole.plan.notes.size());
            for (size_t k = 0; k < whole.plan.notes.size(); ++k) {
                EXPECT_EQ(plan->plan.notes[k].place, whole.plan.notes[k].place) << "note " << k + 1;
                EXPECT_EQ(plan->plan.notes[k].lengthMs, whole.plan.notes[k].lengthMs) << "note " << k + 1;
            }
        }
        if (whole.kept.size() < pitches.size()) {
            EXPECT_FALSE(ArrangeKeeping(pitches, times, weights, robot, pitches.size()).has_value());
        }
    }
}

// A tempo search asks one Arranger at tempo after tempo, fast and slow in
// turn, some asks given up early: what it remembers of one tempo's moves must
// leave the next tempo's arrangement as a fresh arranger makes it.
TEST(Arranger, OneArrangerForManyTempiArrangesEachAsAFreshOne) {
    static constexpr int kSteps[] = {0, 7, 4, 12, 2, 9, 5, 0, 11, 3};
    std::vector<int> pitches;
    std::vector<double> weights, onsetsMs;
    for (int i = 0; i < 150; ++i) {
        pitches.push_back(48 + kSteps[i % 10] + 5 * ((i / 10) % 3));
        weights.push_back(1 + 0.25 * (i % 4));
        onsetsMs.push_back(180.0 * i + 90.0 * (i % 3));
    }
    for (const StrokeMode mode : {StrokeMode::Quick, StrokeMode::Fixed}) {
        const RobotTimes robot({}, mode);
        Arranger arranger(robot);
        for (const int tempo : {100, 1, 50, 75, 62, 68, 71, 73, 72, 100, 30}) {
            SCOPED_TRACE(testing::Message() << (mode == StrokeMode::Quick ? "quick" : "fixed") << " at " << tempo
                                            << " %");
            std::vector<double> times;
            for (const double onset : onsetsMs) times.push_back(onset * 100.0 / tempo);
            const ArrangedPlan fresh = ArrangeFingering(pitches, times, weights, robot);
            // Asking for every note gives up early wherever some are dropped.
            const std::optional<ArrangedPlan> all = arranger.keeping(pitches, times, weights, pitches.size());
            EXPECT_EQ(all.has_value(), fresh.kept.size() == pitches.size());
            const std::optional<ArrangedPlan> plan = arranger.keeping(pitches, times, weights, 0);
            ASSERT_TRUE(plan.has_value());
            EXPECT_EQ(plan->kept, fresh.kept);
            ASSERT_EQ(plan->plan.notes.size(), fresh.plan.notes.size());
            for (size_t k = 0; k < fresh.plan.notes.size(); ++k) {
                EXPECT_EQ(plan->plan.notes[k].place, fresh.plan.notes[k].place) << "note " << k + 1;
                EXPECT_EQ(plan->plan.notes[k].lengthMs, fresh.plan.notes[k].lengthMs) << "note " << k + 1;
                EXPECT_EQ(plan->plan.notes[k].pluckMs, fresh.plan.notes[k].pluckMs) << "note " << k + 1;
            }
        }
    }
}

// The planner's timing model against the timeline: every pluck predicted to
// the microsecond, for songs that take each way from one note to the next.
struct TimingCase {
    const char* name;
    std::vector<SongNote> notes;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class RobotTiming : public ::testing::TestWithParam<TimingCase> {};

// The model's pluck times against the song played by the console in virtual
// time, to the microsecond the model rounds to.
void expectTheModelsPlucks(const Song& song, const RobotTimes& robot, const RobotSettings& settings = {}) {
    RobotState state;
    int64_t startMs = RobotTimes::firstNoteMs();
    std::vector<double> predicted;
    for (const SongNote& note : song.notes) {
        const FretPlace place{note.board, note.string};
        const int64_t pickMs = robot.pickMs(state, place, startMs, note.lengthMs);
        predicted.push_back(robot.pickOnLineMs(state, place, startMs, pickMs) + robot.pluckAfterPickMs());
        startMs = pickMs + robot.nextNoteAfterPickMs(state.pickRight);
        state = robot.after(state, place);
    }
    const SongTimeline timeline = PlayInVirtualTime(song, {}, 100, settings);
    ASSERT_EQ(timeline.plucks.size(), predicted.size());
    for (size_t i = 0; i < predicted.size(); ++i)
        EXPECT_NEAR(timeline.plucks[i].atMs, predicted[i], 0.001) << "note " << i + 1;
}

TEST_P(RobotTiming, PredictsEveryPluckOfTheTimeline) {
    Song song;
    song.notes = GetParam().notes;
    expectTheModelsPlucks(song, RobotTimes());
}

INSTANTIATE_TEST_SUITE_P(
    Songs, RobotTiming,
    ::testing::Values(
        TimingCase{"one_place_picked_right_and_left", {{0, 1, 1, ""}, {0, 1, 1, ""}, {0, 1, 1, ""}, {0, 1, 50, ""}}},
        TimingCase{"open_strings_only_move_the_selector", {{0, 6, 1, ""}, {0, 1, 1, ""}, {0, 3, 7, ""}}},
        TimingCase{"first_note_on_fret_1_pressed_beside_a_selector_move", {{1, 6, 1, ""}, {1, 2, 1, ""}}},
        TimingCase{"first_note_fretted_pressed_from_the_top", {{5, 3, 1, ""}, {7, 3, 1, ""}}},
        TimingCase{"lift_wait_move_and_press_from_the_lifted_height", {{2, 1, 1, ""}, {3, 4, 1, ""}, {4, 4, 9, ""}}},
        TimingCase{"both_axes_at_once_fill_the_line", {{1, 1, 1, ""}, {11, 6, 1, ""}, {2, 1, 1, ""}}},
        TimingCase{"to_fret_12_and_back", {{0, 1, 1, ""}, {12, 1, 1, ""}, {0, 1, 1, ""}, {1, 1, 1, ""}}},
        TimingCase{"same_fret_across_strings_stays_pressed", {{10, 4, 1, ""}, {10, 2, 300, ""}, {10, 3, 1, ""}}},
        TimingCase{"long_notes_over_frets_strings_and_an_open_one",
                   {{3, 1, 300, ""}, {5, 2, 500, ""}, {0, 2, 200, ""}, {2, 4, 400, ""}, {2, 4, 250, ""}, {1, 4, 90, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Quick strokes in the planner's model, worked out by hand from the board's
// rates: a frame lands 8.33 ms after it is sent, a report byte takes 1.04 ms,
// the console takes a report on the next whole ms; quick moves and strokes
// tick no step. The quick lift goes 51 ms after the pick, lands at 59.33,
// runs 40 steps at 600 steps/s to 126.0 and its 200 is in at 127.04: 128 ms
// after the pick, 31 after a note's start 97 ms after a right pick, 21 after
// a start on the 112 of a left one (107 ms). The carriage's 45 steps from
// fret 2 to 3 (800 steps/s): in at 65.6, 66 ms; the 160 to fret 5: 210 ms.
// The selector's 17 from string 1 to 2 (400 steps/s): 52 ms. A press of 40
// steps: 77 ms; from the top (219 steps): 375 ms; after a full lift (20
// steps below the top, 199): 343 ms, with a tick a step.
struct QuickCase {
    const char* name;
    StrokeMode mode;
    RobotState from;
    FretPlace to;
    int64_t standAfterStartMs;
};

void PrintTo(const QuickCase& c, std::ostream* os) { *os << c.name; }

class QuickStrokes : public ::testing::TestWithParam<QuickCase> {};

TEST_P(QuickStrokes, StandTheMechanismAsTheirRulesSay) {
    const QuickCase& c = GetParam();
    const RobotTimes robot({}, c.mode);
    EXPECT_EQ(robot.standMs(c.from, c.to, 1000) - 1000, c.standAfterStartMs);
}

constexpr RobotState kPressedOnFret2{{2, 1}, false, 219, false};  // picked right last
constexpr RobotState kPressedAfterALeftPick{{2, 1}, false, 219, true};
constexpr RobotState kOpenAfterALift{{0, 1}, false, 179, false};
constexpr RobotState kHomed{};

INSTANTIATE_TEST_SUITE_P(
    Moves, QuickStrokes,
    ::testing::Values(
        QuickCase{"fixed_lift_waits_600_ms_then_presses_199_steps", StrokeMode::Fixed, kPressedOnFret2, {3, 1}, 600 + 67 + 343},
        QuickCase{"quick_lifts_during_the_swing_and_presses_40_steps", StrokeMode::Quick, kPressedOnFret2, {3, 1}, 31 + 66 + 77},
        QuickCase{"quick_after_a_left_pick_the_lift_is_nearly_done", StrokeMode::Quick, kPressedAfterALeftPick, {3, 1}, 21 + 66 + 77},
        QuickCase{"quick_string_change_on_a_fret_lifts_and_presses_again", StrokeMode::Quick, kPressedOnFret2, {2, 2}, 31 + 52 + 77},
        QuickCase{"quick_from_an_open_string_moves_at_once", StrokeMode::Quick, kOpenAfterALift, {2, 1}, 66 + 77},
        QuickCase{"fixed_from_an_open_string_still_waits", StrokeMode::Fixed, {{0, 1}, false, 20, false}, {2, 1}, 600 + 67 + 343},
        QuickCase{"quick_first_note_moves_at_once_and_presses_from_the_top", StrokeMode::Quick, kHomed, {5, 1}, 210 + 375},
        QuickCase{"fixed_first_note_waits_600_ms", StrokeMode::Fixed, kHomed, {5, 1}, 600 + 211 + 376},
        QuickCase{"legato_stands_as_quick_its_length_before_the_lift", StrokeMode::Legato, kPressedOnFret2, {3, 1}, 31 + 66 + 77},
        QuickCase{"same_fret_stays_pressed_in_both", StrokeMode::Quick, kPressedOnFret2, {2, 1}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// After the pick: the swing time (29 steps at 300 steps/s, 96.7 ms, 97 in
// whole ms: the next frame lands as the swing ends) after a right one; after
// a left one the picker's home report, in at 106.04 ms: 107. Today 400 ms
// after either. The lift goes once the pick has sounded: 15 of the swing's
// 29 steps, 51 ms of 97.
TEST(QuickStrokes, TheNextNoteStartsWhenThePickerIsDone) {
    EXPECT_EQ(DefaultSwingMs(), 97);
    const RobotTimes quick({}, StrokeMode::Quick), fixed;
    EXPECT_EQ(quick.nextNoteAfterPickMs(true), 97);
    EXPECT_EQ(quick.nextNoteAfterPickMs(false), 107);
    EXPECT_EQ(quick.liftAfterPickMs(), 51);
    EXPECT_EQ(fixed.nextNoteAfterPickMs(true), 400);
    EXPECT_EQ(fixed.nextNoteAfterPickMs(false), 507);
    // The robot's own settings, when its builder gives them.
    const RobotTimes own({}, StrokeMode::Quick, 150, 60);
    EXPECT_EQ(own.nextNoteAfterPickMs(true), 150);
    EXPECT_EQ(own.liftAfterPickMs(), 78);
    EXPECT_EQ(own.liftedFrom(219), 159);
    // Today's strokes know no settings: the full lift, as ever.
    EXPECT_EQ(RobotTimes({}, StrokeMode::Fixed, 150, 60).liftedFrom(219), 20);
}

// A song written for quick strokes, read back as the console reads it, is
// held to the model as one with today's strokes is, pluck by pluck.
TEST_P(RobotTiming, PredictsEveryPluckOfTheTimelineUnderQuickStrokes) {
    Song written;
    written.notes = GetParam().notes;
    const Song song =
        std::get<Song>(ParseSong(WriteSongText(written, std::string(kQuickStrokesMarker) + " from a test", "")));
    ASSERT_EQ(song.strokes, StrokeMode::Quick);
    expectTheModelsPlucks(song, RobotTimes({}, StrokeMode::Quick));
}

// Legato moves the length before the way to the note: the plucks fall where
// the model puts them all the same.
TEST_P(RobotTiming, PredictsEveryPluckOfTheTimelineUnderLegato) {
    Song written;
    written.notes = GetParam().notes;
    const Song song = std::get<Song>(ParseSong(
        WriteSongText(written, std::string(kQuickStrokesMarker) + " " + std::string(kLegatoWord) + " from a test", "")));
    ASSERT_EQ(song.strokes, StrokeMode::Legato);
    expectTheModelsPlucks(song, RobotTimes({}, StrokeMode::Legato));
    // A swing as slow as 250 ms outlasts a lift that waits a short length:
    // the move then waits for the picker, and the pluck comes later than the
    // length alone would put it.
    const RobotSettings slowSwing{250, 60};
    expectTheModelsPlucks(song, RobotTimes({}, StrokeMode::Legato, slowSwing.swingMs, slowSwing.quickLiftSteps),
                          slowSwing);
}

// F A A C, a note each half second: the places nearest one after the other
// change fret at every note; the planned ones stay on fret 10 and only cross
// the strings, which the robot does without lifting.
TEST(Fingering, PlannedLandsMoreNotesOnTimeThanNearestPlaces) {
    const std::vector<int> pitches{65, 69, 69, 60};
    const std::vector<double> onsets = every500Ms(4);
    const RobotTimes robot;
    const auto onTime = [&](FingeringSearch search) {
        const FingeringPlan plan = PlanFingering(pitches, onsets, robot, search);
        Song song;
        for (const PlannedNote& note : plan.notes)
            song.notes.push_back({static_cast<int16_t>(note.place.fret), static_cast<int16_t>(note.place.string),
                                  static_cast<int16_t>(note.lengthMs), ""});
        const Heard heard = play(song);
        EXPECT_EQ(heard.pitches, pitches);
        return static_cast<int>(pitches.size()) - countLate(latenessMs(heard, onsets, 100));
    };
    const int planned = onTime(FingeringSearch::Planned);
    const int nearest = onTime(FingeringSearch::Nearest);
    EXPECT_EQ(planned, 4);
    EXPECT_GT(planned, nearest);
}

// Titles and lyrics come from the file; whatever they hold, the song line
// keeps them readable and the text reads back to the song that was planned.
struct TextCase {
    const char* name;
    std::string title, lyric;
    std::string wantTitle, wantLyric;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class SongTextOf : public ::testing::TestWithParam<TextCase> {};

TEST_P(SongTextOf, ReadsBackToTheSongPlanned) {
    const TextCase& c = GetParam();
    Melody melody;
    melody.title = c.title;
    melody.notes = {{0, 500, 64, c.lyric}, {500, 500, 65, "x"}};
    const ImportedSongs songs = imported(ImportMelody(melody, "awkward.mid"));
    ASSERT_EQ(songs.texts.size(), 1u);
    const SongParseResult parsed = ParseSong(songs.texts.front());
    ASSERT_TRUE(std::holds_alternative<Song>(parsed));
    const Song& song = std::get<Song>(parsed);
    const Song& planned = songs.songs.front();
    EXPECT_EQ(song.title, planned.title);
    EXPECT_EQ(song.title, c.wantTitle);
    EXPECT_EQ(song.lineCount, planned.lineCount);
    ASSERT_EQ(song.notes.size(), 2u);
    EXPECT_EQ(song.notes[0].lyric, c.wantLyric);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(std::tie(song.notes[i].board, song.notes[i].string, song.notes[i].lengthMs, song.notes[i].lyric),
                  std::tie(planned.notes[i].board, planned.notes[i].string, planned.notes[i].lengthMs,
                           planned.notes[i].lyric));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SongTextOf,
    ::testing::Values(TextCase{"plain", "Song", "la", "Song", "la"},
                      TextCase{"accents_stay", "Frère Jacques", "Frè-", "Frère Jacques", "Frè-"},
                      TextCase{"no_title_takes_the_file_name", "", "", "awkward", ""},
                      TextCase{"semicolon_would_end_the_lyric", "A;B", "a;b", "A;B", "a,b"},
                      TextCase{"line_breaks_and_tabs_would_split_lines", "A\nB", "a\r\tb", "A B", "a  b"},
                      TextCase{"a_byte_that_is_not_utf8_is_read_as_windows_1252", "Caf\xE9", "\xE9t\xE9", "Caf\xC3\xA9",
                               "\xC3\xA9t\xC3\xA9"}),
    [](const auto& info) { return std::string(info.param.name); });

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// 1100 notes: at the defaults written as three parts that together sound
// the whole melody; --split, from before, writes the same.
TEST(ImportCommand, ALongTuneIsWrittenAsNumberedParts) {
    std::vector<int> pitches;
    for (int i = 0; i < 1100; ++i) pitches.push_back(60 + (i * 7) % 12);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "fretlox-import-split";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string midi = (dir / "long.mid").string();
    std::ofstream(midi, std::ios::binary) << Smf({line(pitches)}, kMsTicks);

    std::vector<std::string> first;
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "--split" : "the defaults");
        std::ostringstream out, err;
        std::vector<std::string> args{midi, "-o", (dir / "long.song").string()};
        if (asked) args.push_back("--split");
        ASSERT_EQ(ImportCommand(args, out, err), 0) << err.str();
        EXPECT_NE(out.str().find("in 3 parts"), std::string::npos) << out.str();
        std::vector<int> heard;
        std::vector<std::string> texts;
        for (int part = 1; part <= 3; ++part) {
            const std::string name = "long-" + std::to_string(part) + ".song";
            texts.push_back(readText(dir / name));
            const SongParseResult parsed = ParseSong(texts.back());
            ASSERT_TRUE(std::holds_alternative<Song>(parsed)) << name;
            const Song& song = std::get<Song>(parsed);
            EXPECT_LE(song.notes.size(), static_cast<size_t>(kMaxNotes)) << name;
            EXPECT_EQ(song.title, "long (part " + std::to_string(part) + " of 3)");
            for (int pitch : play(song).pitches) heard.push_back(pitch);
            EXPECT_NE(out.str().find("Wrote " + (dir / name).string()), std::string::npos) << out.str();
        }
        EXPECT_EQ(heard, pitches);
        EXPECT_FALSE(std::filesystem::exists(dir / "long.song"));
        EXPECT_FALSE(std::filesystem::exists(dir / "long-4.song"));
        if (first.empty()) first = texts;
        else EXPECT_EQ(texts, first);
    }
    // Asked not to split, the import says why it refuses.
    ImportOptions whole;
    whole.split = false;
    const ImportResult refused = ImportMidi(Smf({line(pitches)}, kMsTicks), "long.mid", whole);
    ASSERT_TRUE(std::holds_alternative<ImportError>(refused));
    EXPECT_NE(std::get<ImportError>(refused).message.find("1100 notes"), std::string::npos);
    std::filesystem::remove_all(dir);
}


// A scratch folder of the test's own, with the tune over its chords in it.
struct CommandFolder {
    CommandFolder() {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(midi, std::ios::binary) << tuneOverChords().bytes;
    }
    ~CommandFolder() { std::filesystem::remove_all(dir); }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("fretlox-import-command-" + std::to_string(::getpid()));
    const std::string midi = (dir / "tune.mid").string();
    std::string song(const std::string& name) const { return (dir / name).string(); }
};

TEST(ImportCommand, ListsTheVoicesWithTheTuneMarkedAndWritesNothing) {
    const CommandFolder folder;
    std::ostringstream out, err;
    ASSERT_EQ(ImportCommand({folder.midi, "--list", "-o", folder.song("x.song")}, out, err), 0) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("\"Guitar\""), std::string::npos) << text;
    const size_t tune = text.find("\"Tune\"");
    ASSERT_NE(tune, std::string::npos) << text;
    // One line a voice: the tune's carries the mark, with its count and range.
    const std::string row = text.substr(text.rfind('\n', tune) + 1, text.find('\n', tune) - text.rfind('\n', tune) - 1);
    EXPECT_NE(row.find("<- the tune"), std::string::npos) << text;
    EXPECT_NE(row.find("    8  "), std::string::npos) << row;
    EXPECT_NE(row.find("55-64"), std::string::npos) << row;
    EXPECT_EQ(std::count(text.begin(), text.end(), '<'), 1) << text;
    EXPECT_FALSE(std::filesystem::exists(folder.song("x.song")));
}

// The tempo of before, "auto", is --keep all: the same song, byte for byte.
TEST(ImportCommand, TempoAutoIsKeepAll) {
    const CommandFolder folder;
    std::ostringstream out, err;
    ASSERT_EQ(ImportCommand({folder.midi, "-o", folder.song("a.song"), "--tempo", "auto"}, out, err), 0) << err.str();
    ASSERT_EQ(ImportCommand({folder.midi, "-o", folder.song("b.song"), "--keep", "all"}, out, err), 0) << err.str();
    EXPECT_EQ(readText(folder.song("a.song")), readText(folder.song("b.song")));
    EXPECT_EQ(out.str().find("Kept "), std::string::npos) << out.str();
}

// The robot's settings reach the plan: a longer stroke and a slower swing
// take longer, and the report says what was planned with.
TEST(ImportCommand, TheRobotsSwingAndStrokeAreWhatItPlansWith) {
    const CommandFolder folder;
    std::ostringstream out, err;
    ASSERT_EQ(ImportCommand({folder.midi, "-o", folder.song("a.song"), "--swing", "300", "--stroke", "199"}, out, err), 0)
        << err.str();
    EXPECT_NE(out.str().find("Written for quick strokes: swing time 300 ms, stroke 199 steps"), std::string::npos)
        << out.str();
    ImportOptions own, slow;
    slow.swingMs = 300;
    slow.quickLiftSteps = 199;
    std::vector<Struck> tune;  // a fret change every 400 ms
    for (uint32_t i = 0; i < 12; ++i) tune.push_back({400 * i, i % 2 ? 67 : 69, 400});
    const std::string bytes = Smf({timed(tune)}, kMsTicks);
    const ImportReport fast = imported(ImportMidi(bytes, "t.mid", own)).report;
    const ImportReport slower = imported(ImportMidi(bytes, "t.mid", slow)).report;
    EXPECT_EQ(fast.swingMs, kDefaultSwingMs);
    EXPECT_EQ(fast.quickLiftSteps, kDefaultQuickLiftSteps);
    EXPECT_GT(fast.tempoPercent, slower.tempoPercent);
}

// --legato marks the song on line 2; its plucks fall where the quick song's
// do, note for note, and its notes ring longer.
TEST(ImportCommand, LegatoMarksTheSongAndKeepsItsPlucks) {
    const CommandFolder folder;
    std::ostringstream out, err;
    ASSERT_EQ(ImportCommand({folder.midi, "-o", folder.song("q.song")}, out, err), 0) << err.str();
    ASSERT_EQ(ImportCommand({folder.midi, "-o", folder.song("l.song"), "--legato"}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("Written for quick strokes, legato: swing time"), std::string::npos) << out.str();
    const std::string text = readText(folder.song("l.song"));
    EXPECT_NE(text.find("\r\nStrokes: quick legato - From "), std::string::npos) << text;
    const Song quick = std::get<Song>(ParseSong(readText(folder.song("q.song"))));
    const Song legato = std::get<Song>(ParseSong(text));
    ASSERT_EQ(legato.strokes, StrokeMode::Legato);
    const SongTimeline q = PlayInVirtualTime(quick), l = PlayInVirtualTime(legato);
    ASSERT_EQ(q.plucks.size(), l.plucks.size());
    for (size_t k = 0; k < q.plucks.size(); ++k) {
        EXPECT_NEAR(l.plucks[k].atMs, q.plucks[k].atMs, 0.001) << "note " << k + 1;
        EXPECT_EQ(l.plucks[k].pitch, q.plucks[k].pitch) << "note " << k + 1;
    }
}

// E on fret 1 of string 6 and the open E below it, to and fro: each open
// note follows a lift of the robot's stroke. A stroke its builder found to
// ring the string clean is one the plan may count on, however short: the
// song is written, its lifts are of that stroke, and each note sounds its key.
class ShortStroke : public ::testing::TestWithParam<int> {};

TEST_P(ShortStroke, LetsTheOpenStringRingAfterAFrettedNote) {
    const int stroke = GetParam();
    Melody melody;
    for (int i = 0; i < 4; ++i) {
        MelodyNote note;
        note.onsetMs = 500.0 * i;
        note.durationMs = 450;
        note.pitch = i % 2 ? 40 : 41;
        melody.notes.push_back(note);
    }
    ImportOptions options;
    options.keepAll = true;
    options.quickLiftSteps = stroke;
    const ImportResult result = ImportMelody(melody, "e.mid", options);
    if (const auto* error = std::get_if<ImportError>(&result)) FAIL() << error->message;
    const Song& song = std::get<ImportedSongs>(result).songs.at(0);
    std::vector<std::pair<int, int>> places;
    for (const SongNote& note : song.notes) places.push_back({note.board, note.string});
    EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{1, 6}, {0, 6}, {1, 6}, {0, 6}}));
    SimulatedBoard::Rates robot;
    robot.presserClearance = stroke - 1;
    const SongTimeline timeline = PlayInVirtualTime(song, robot, 100, {kDefaultSwingMs, stroke});
    ASSERT_TRUE(timeline.completed);
    std::vector<int> pitches;
    for (const SoundedPluck& pluck : timeline.plucks) pitches.push_back(pluck.pitch);
    EXPECT_EQ(pitches, (std::vector<int>{41, 40, 41, 40}));
}

INSTANTIATE_TEST_SUITE_P(Steps, ShortStroke, ::testing::Values(1, 5, 30, 31, 40),
                         [](const auto& info) { return std::to_string(info.param) + "_steps"; });

// What is already at -o OUT decides, as for the renderer: a regular file, or
// the regular file a link leads to, takes the song, byte for byte as the
// importer made it; a device, a named pipe, a folder or a link that leads
// nowhere is refused at once, named as what it is, and left as it was.
class ImportOver : public ::testing::TestWithParam<outputs::OutputCase> {};

TEST_P(ImportOver, WritesOnlyWhereARegularFileGoes) {
    const CommandFolder folder;
    const std::string text = imported(ImportMidiFile(folder.midi)).texts.at(0);
    const outputs::Scene scene(folder.dir / GetParam().name, GetParam().there, "out.song",
                               [&](const std::filesystem::path& path) {
                                   std::error_code error;
                                   return std::filesystem::is_regular_file(path, error) && readText(path) == text;
                               });
    if (!scene.skipReason().empty()) GTEST_SKIP() << scene.skipReason();
    std::ostringstream out, err;
    const int code = ImportCommand({folder.midi, "-o", scene.out()}, out, err);
    if (GetParam().refusal) {
        EXPECT_EQ(code, 2);
        EXPECT_EQ(err.str().rfind("fretlox-import: " + scene.out() + " not written: it is ", 0), 0u) << err.str();
        EXPECT_NE(err.str().find(GetParam().refusal), std::string::npos) << err.str();
        EXPECT_EQ(out.str().find("Wrote"), std::string::npos) << out.str();
    } else {
        EXPECT_EQ(code, 0) << err.str();
        EXPECT_NE(out.str().find("Wrote " + scene.out() + "\n"), std::string::npos) << out.str();
    }
    scene.expectEnd(!GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(Outputs, ImportOver, ::testing::ValuesIn(outputs::Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing, or a song already there, when the drive stops taking bytes partway.
struct OldSong {
    const char* name;
    bool there;
};

constexpr OldSong kOldSongs[] = {{"no song before", false}, {"a song before", true}};

// What a failed write must leave: the song that was there whole, or nothing
// at all, and no part file.
void expectOldSongKept(const std::filesystem::path& song, const OldSong& before) {
    std::error_code error;
    if (before.there)
        EXPECT_EQ(readText(song), outputs::kOldBytes) << before.name;
    else
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(song, error))) << before.name;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(song.string() + ".part", error)))
        << before.name << ": a part file left behind";
}

// A file size limit stops the writes partway, as a full drive does: no song
// cut short, and the reason in plain words.
TEST(ImportCommand, AWriteThatFailsPartwayKeepsTheOldSongAndSaysWhy) {
    const CommandFolder folder;
    for (const OldSong& before : kOldSongs) {
        const std::string song = folder.song("limited.song");
        std::filesystem::remove(song);
        if (before.there) std::ofstream(song, std::ios::binary) << outputs::kOldBytes;
        std::ostringstream out, err;
        outputs::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.ok());
        const int code = ImportCommand({folder.midi, "-o", song}, out, err);
        limit.release();
        EXPECT_EQ(code, 2) << before.name;
        EXPECT_EQ(err.str(), "fretlox-import: " + song +
                                 " not written: the file would be larger than this system lets a file grow\n")
            << before.name;
        EXPECT_EQ(out.str().find("Wrote"), std::string::npos) << out.str();
        expectOldSongKept(song, before);
    }
}

// The drives of the renderer's report: one mounted read-only, one full,
// each with and without a song on it already. Mounting needs root;
// elsewhere the case is skipped.
TEST(ImportCommand, AReadOnlyOrFullDriveIsNamedAsSuchAndTheOldSongKept) {
    const CommandFolder folder;
    struct Drive {
        const char* name;
        bool readOnly;
        const char* says;
    };
    const Drive drives[] = {
        {"read-only", true, "the drive it goes on can only be read, not written (a read-only file system)"},
        {"full", false, "the drive is full"},
    };
    for (const Drive& d : drives) {
        for (const OldSong& before : kOldSongs) {
            const std::filesystem::path dir = folder.dir / (std::string(d.name) + (before.there ? "-old" : "-new"));
            std::filesystem::create_directories(dir);
            if (::geteuid() != 0 || ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") != 0)
                GTEST_SKIP() << "mounting a tmpfs needs root";
            const std::filesystem::path song = dir / "out.song";
            if (before.there) std::ofstream(song, std::ios::binary) << outputs::kOldBytes;
            bool ready = true;
            if (d.readOnly) {
                ready = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=16k") == 0;
            } else {
                // Filled to the last byte, so not one byte of the song fits.
                const int filler = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                const std::string block(4096, 'x');
                while (filler >= 0 && ::write(filler, block.data(), block.size()) > 0) {
                }
                while (filler >= 0 && ::write(filler, block.data(), 1) > 0) {
                }
                ready = filler >= 0;
                if (filler >= 0) ::close(filler);
            }
            std::ostringstream out, err;
            const int code = ready ? ImportCommand({folder.midi, "-o", song.string()}, out, err) : -1;
            const std::string old = before.there ? readText(song) : std::string();
            std::error_code error;
            const bool songThere = std::filesystem::exists(std::filesystem::symlink_status(song, error));
            const bool partLeft = std::filesystem::exists(std::filesystem::symlink_status(song.string() + ".part", error));
            ::umount2(dir.c_str(), MNT_DETACH);
            ASSERT_TRUE(ready) << d.name << ": the drive could not be made ready";
            EXPECT_EQ(code, 2) << d.name << ", " << before.name;
            EXPECT_EQ(err.str(), "fretlox-import: " + song.string() + " not written: " + d.says + "\n");
            if (before.there)
                EXPECT_EQ(old, outputs::kOldBytes) << d.name;
            else
                EXPECT_FALSE(songThere) << d.name << ": a song of no bytes left behind";
            EXPECT_FALSE(partLeft) << d.name;
        }
    }
}

// The parts of a split take the same way, each checked before any is
// written: one part refused, or the drive failing on one, writes no part
// and leaves every file there as it was.
TEST(ImportCommand, EachPartOfASplitIsWrittenAsOneSongIs) {
    std::vector<int> pitches;
    for (int i = 0; i < 1100; ++i) pitches.push_back(60 + (i * 7) % 12);
    const CommandFolder folder;
    const std::string midi = folder.song("long.mid");
    std::ofstream(midi, std::ios::binary) << Smf({line(pitches)}, kMsTicks);
    const auto part = [&](int n) { return folder.dir / ("long-" + std::to_string(n) + ".song"); };
    const auto clear = [&] {
        for (int n = 1; n <= 3; ++n) std::filesystem::remove(part(n));
    };
    std::ostringstream out, err;

    // The second part's place is a link to nothing.
    clear();
    std::filesystem::create_symlink(folder.dir / "gone.song", part(2));
    EXPECT_EQ(ImportCommand({midi, "-o", folder.song("long.song"), "--split"}, out, err), 2);
    EXPECT_EQ(err.str(), "fretlox-import: " + part(2).string() + " not written: it is a symbolic link to " +
                             (folder.dir / "gone.song").string() + ", which does not exist\n");
    EXPECT_FALSE(std::filesystem::exists(part(1)));
    EXPECT_FALSE(std::filesystem::exists(part(3)));
    EXPECT_FALSE(std::filesystem::exists(folder.dir / "gone.song"));
    EXPECT_TRUE(std::filesystem::is_symlink(part(2)));

    // Two parts that would land on one file: the second would take the first's place.
    clear();
    std::ofstream(part(3), std::ios::binary) << outputs::kOldBytes;
    std::filesystem::create_symlink(part(3), part(1));
    err.str("");
    EXPECT_EQ(ImportCommand({midi, "-o", folder.song("long.song"), "--split"}, out, err), 2);
    EXPECT_NE(err.str().find(part(3).string() + " not written: "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(part(1).string()), std::string::npos) << err.str();
    EXPECT_EQ(readText(part(3)), outputs::kOldBytes);
    EXPECT_FALSE(std::filesystem::exists(part(2)));

    // Every part there from before; the drive stops taking bytes.
    clear();
    for (int n = 1; n <= 3; ++n) std::ofstream(part(n), std::ios::binary) << outputs::kOldBytes;
    err.str("");
    outputs::FileSizeLimit limit(16);
    ASSERT_TRUE(limit.ok());
    const int code = ImportCommand({midi, "-o", folder.song("long.song"), "--split"}, out, err);
    limit.release();
    EXPECT_EQ(code, 2);
    EXPECT_NE(err.str().find(" not written: the file would be larger than this system lets a file grow\n"),
              std::string::npos)
        << err.str();
    for (int n = 1; n <= 3; ++n) expectOldSongKept(part(n), {"a part from before", true});
    EXPECT_EQ(out.str().find("Wrote"), std::string::npos) << out.str();
}

struct BadArguments {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

void PrintTo(const BadArguments& c, std::ostream* os) { *os << c.name; }

class ImportCommandRefuses : public ::testing::TestWithParam<BadArguments> {};

TEST_P(ImportCommandRefuses, WithTheReasonAndStatus2) {
    const CommandFolder folder;
    std::vector<std::string> args{folder.midi, "-o", folder.song("x.song")};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    std::ostringstream out, err;
    EXPECT_EQ(ImportCommand(args, out, err), 2);
    EXPECT_NE(err.str().find(GetParam().says), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(folder.song("x.song")));
}

// Every refusal of the command line ends with one line of usage that points
// at the help; the help itself goes to standard output with status 0.
TEST(ImportCommand, RefusesWithOneLineOfUsageAndHelpsOnAsking) {
    const std::string usage =
        "usage: fretlox-import IN.mid [-o OUT.song] [OPTIONS...], or IN.mid --list (--help for more)\n";
    {
        std::ostringstream out, err;
        EXPECT_EQ(ImportCommand({}, out, err), 2);
        EXPECT_EQ(err.str(), "fretlox-import: no MIDI file given\n" + usage);
        EXPECT_EQ(out.str(), "");
    }
    {
        std::ostringstream out, err;
        EXPECT_EQ(ImportCommand({"--list"}, out, err), 2);
        EXPECT_EQ(err.str(), "fretlox-import: no MIDI file given\n" + usage);
    }
    {
        std::ostringstream out, err;
        EXPECT_EQ(ImportCommand({"tune.mid", "--tempo", "fast"}, out, err), 2);
        EXPECT_EQ(err.str(), "fretlox-import: --tempo needs a percentage from 1 to 400 or auto, not 'fast'\n" + usage);
    }
    for (const char* help : {"--help", "-h"}) {
        std::ostringstream out, err;
        EXPECT_EQ(ImportCommand({"tune.mid", "--tempo", "50", help, "--bogus"}, out, err), 0) << help;
        EXPECT_EQ(out.str().rfind("usage: fretlox-import IN.mid", 0), 0u) << out.str();
        for (const char* option : {"-o OUT.song", "--list", "--voice T[:C]", "--track N", "--channel N",
                                   "--transpose N|auto", "--tempo P", "--keep all", "--keep WEIGHT%", "--tempo auto",
                                   "--window MS", "--swing MS", "--stroke STEPS", "-h, --help"})
            EXPECT_NE(out.str().find(std::string("\n  ") + option + " "), std::string::npos) << option;
        EXPECT_EQ(err.str(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ImportCommandRefuses,
    ::testing::Values(BadArguments{"keep_what", {"--keep", "some"}, "--keep takes all or a share of the weight"},
                      BadArguments{"keep_no_weight", {"--keep", "0%"},
                                   "--keep takes all or a share of the weight from 1 to 100 %, not '0%'"},
                      BadArguments{"keep_past_the_whole", {"--keep", "101%"},
                                   "--keep takes all or a share of the weight from 1 to 100 %, not '101%'"},
                      BadArguments{"window_zero", {"--window", "0"}, "--window needs a time in ms from 1 to 200, not '0'"},
                      BadArguments{"window_a_word", {"--window", "wide"}, "--window needs a time in ms from 1 to 200"},
                      BadArguments{"voice_no_track", {"--voice", ":2"}, "--voice needs a track from 1, or TRACK:CHANNEL"},
                      BadArguments{"voice_channel_17", {"--voice", "2:17"},
                                   "--voice needs a track from 1, or TRACK:CHANNEL with a channel from 1 to 16, not '2:17'"},
                      BadArguments{"voice_track_zero", {"--voice", "0"}, "--voice needs a track from 1"},
                      BadArguments{"keep_nothing", {"--keep"}, "--keep takes all or a share"},
                      BadArguments{"swing_zero", {"--swing", "0"}, "--swing needs a time in ms from 1 to 2000"},
                      BadArguments{"swing_not_a_number", {"--swing", "fast"}, "--swing needs a time"},
                      BadArguments{"stroke_past_the_string", {"--stroke", "220"},
                                   "--stroke needs a number of steps from 1 to 219"},
                      BadArguments{"tempo_zero", {"--tempo", "0"}, "--tempo needs a percentage from 1 to 400 or auto"},
                      BadArguments{"tempo_without_a_value", {"--tempo"},
                                   "--tempo needs a percentage from 1 to 400 or auto\n"},
                      BadArguments{"tempo_past_400", {"--tempo", "401"},
                                   "--tempo needs a percentage from 1 to 400 or auto, not '401'"},
                      BadArguments{"output_without_a_name", {"-o"}, "-o needs a file name\n"},
                      BadArguments{"output_named_empty", {"--output", ""}, "--output needs a file name\n"},
                      BadArguments{"track_not_a_number", {"--track", "x"}, "--track needs a number, not 'x'"},
                      BadArguments{"track_without_a_value", {"--track"}, "--track needs a number\n"},
                      BadArguments{"channel_a_fraction", {"--channel", "1.5"}, "--channel needs a number, not '1.5'"},
                      BadArguments{"transpose_a_word", {"--transpose", "up"},
                                   "--transpose needs a number of semitones or auto, not 'up'"},
                      BadArguments{"transpose_without_a_value", {"--transpose"},
                                   "--transpose needs a number of semitones or auto\n"},
                      BadArguments{"swing_past_2000", {"--swing", "2001"},
                                   "--swing needs a time in ms from 1 to 2000, not '2001'"},
                      BadArguments{"stroke_zero", {"--stroke", "0"},
                                   "--stroke needs a number of steps from 1 to 219, not '0'"},
                      BadArguments{"stroke_without_a_value", {"--stroke"},
                                   "--stroke needs a number of steps from 1 to 219\n"},
                      BadArguments{"list_given_a_value", {"--list=yes"}, "--list takes no value, not 'yes'"},
                      BadArguments{"split_given_a_value", {"--split=1"}, "--split takes no value, not '1'"},
                      BadArguments{"unknown_option", {"--bogus"}, "unknown option '--bogus'"},
                      BadArguments{"version_is_no_option", {"--version"}, "unknown option '--version'"},
                      BadArguments{"a_negative_number", {"-3"}, "unknown option '-3'"},
                      BadArguments{"second_file", {"other.mid"}, "one file at a time: 'other.mid' is a second one"},
                      BadArguments{"fault_before_help", {"--keep", "most", "--help"},
                                   "--keep takes all or a share of the weight from 1 to 100 %, not 'most'"},
                      BadArguments{"unknown_before_help", {"--bogus", "-h"}, "unknown option '--bogus'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox
