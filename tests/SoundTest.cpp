// What the robot sounds, heard in the WAV file: each note's onset and pitch
// found by an analyser of its own (aubio), against the song's notes and the
// simulated board's pluck times; a lift that cuts the ring; a pluck without
// a click, at one level; the file's end; the renderer's command line and
// its refusals.
#include <aubio/aubio.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "OutputPlaces.h"
#include "SmfWriter.h"
#include "core/motion/Pitch.h"
#include "import/MelodyImport.h"
#include "sound/RenderCommand.h"
#include "sound/SongSound.h"
#include "sound/StringRender.h"
#include "timeline/SongTimeline.h"

namespace fretlox {
namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("fretlox-sound-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

std::string songText(const std::vector<std::string>& noteLines) {
    std::string text = "Title: test\r\nfree\r\nfret\tstring\tms\tlyric\r\n";
    for (const std::string& line : noteLines) text += line + "\r\n";
    return text;
}

Song parsed(const std::string& text) {
    SongParseResult result = ParseSong(text);
    EXPECT_TRUE(std::holds_alternative<Song>(result));
    return std::get<Song>(std::move(result));
}

struct Wav {
    int rate = 0, channels = 0, format = 0;
    std::vector<float> samples;
};

Wav readWav(const fs::path& path) {
    Wav wav;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return wav;
    wav.rate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    wav.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_read_float(file, wav.samples.data(), static_cast<sf_count_t>(wav.samples.size()));
    sf_close(file);
    return wav;
}

// --- The analyser: aubio's onset detector and its YIN pitch tracker. ---

constexpr uint_t kOnsetWindow = 512, kOnsetHop = 64;
constexpr uint_t kPitchWindow = 4096, kPitchHop = 256;

std::vector<double> onsetsMs(const std::vector<float>& samples, int rate) {
    aubio_onset_t* onset = new_aubio_onset("kl", kOnsetWindow, kOnsetHop, static_cast<uint_t>(rate));
    aubio_onset_set_minioi_ms(onset, 80);
    aubio_onset_set_threshold(onset, 1.0);
    fvec_t* in = new_fvec(kOnsetHop);
    fvec_t* out = new_fvec(1);
    std::vector<double> found;
    for (size_t at = 0; at + kOnsetHop <= samples.size(); at += kOnsetHop) {
        std::copy_n(samples.begin() + static_cast<long>(at), kOnsetHop, in->data);
        aubio_onset_do(onset, in, out);
        if (out->data[0] > 0) found.push_back(aubio_onset_get_last_ms(onset));
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_onset(onset);
    return found;
}

// The median pitch, as a MIDI number, of the confident frames between two moments.
double pitchBetween(const std::vector<float>& samples, int rate, double fromMs, double toMs) {
    aubio_pitch_t* pitch = new_aubio_pitch("yin", kPitchWindow, kPitchHop, static_cast<uint_t>(rate));
    aubio_pitch_set_unit(pitch, "midi");
    fvec_t* in = new_fvec(kPitchHop);
    fvec_t* out = new_fvec(1);
    std::vector<double> heard;
    const auto from = static_cast<size_t>(fromMs * rate / 1000), to = static_cast<size_t>(toMs * rate / 1000);
    // The tracker looks back over its window: start it a window early.
    for (size_t at = from > kPitchWindow ? from - kPitchWindow : 0; at + kPitchHop <= std::min(to, samples.size());
         at += kPitchHop) {
        std::copy_n(samples.begin() + static_cast<long>(at), kPitchHop, in->data);
        aubio_pitch_do(pitch, in, out);
        // 0 is the tracker's word for silence.
        if (at >= from && out->data[0] > 0 && aubio_pitch_get_confidence(pitch) > 0.8f) heard.push_back(out->data[0]);
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_pitch(pitch);
    if (heard.empty()) return 0;
    std::nth_element(heard.begin(), heard.begin() + static_cast<long>(heard.size() / 2), heard.end());
    return heard[heard.size() / 2];
}

double energy(const std::vector<float>& samples, double fromMs, double toMs) {
    double sum = 0;
    const auto from = static_cast<size_t>(std::max(0.0, fromMs) * kSampleRate / 1000);
    const auto to = std::min(samples.size(), static_cast<size_t>(toMs * kSampleRate / 1000));
    for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return sum;
}

double levelDb(double power) { return 10 * std::log10(std::max(power, 1e-30)); }

// Mean power over a stretch, in dB of full scale.
double rmsDb(const std::vector<float>& samples, double fromMs, double toMs) {
    return levelDb(energy(samples, fromMs, toMs) / ((toMs - fromMs) * kSampleRate / 1000));
}

double peakDb(const std::vector<float>& samples, double fromMs, double toMs) {
    const auto from = static_cast<size_t>(std::max(0.0, fromMs) * kSampleRate / 1000);
    const auto to = std::min(samples.size(), static_cast<size_t>(toMs * kSampleRate / 1000));
    float peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(samples[i]));
    return 20 * std::log10(std::max(peak, 1e-15f));
}

// The share of the energy of the 20 ms from `atMs` that lies above 10 kHz,
// in dB, from aubio's FFT. The window rises over the 2 ms before and falls
// over the 5 ms after, so its own edges add nothing to the high band even
// where a string rings across them.
double highBandShareDb(const std::vector<float>& samples, double atMs) {
    constexpr uint_t kSize = 4096;
    constexpr double kRiseMs = 2, kSpanMs = 20, kFallMs = 5, kEdgeHz = 10000;
    aubio_fft_t* fft = new_aubio_fft(kSize);
    fvec_t* in = new_fvec(kSize);
    cvec_t* spectrum = new_cvec(kSize);
    const double startMs = atMs - kRiseMs;
    for (uint_t i = 0; i < kSize; ++i) {
        const double ms = startMs + i * 1000.0 / kSampleRate;
        const auto at = static_cast<long>(std::lround(ms * kSampleRate / 1000));
        if (at < 0 || at >= static_cast<long>(samples.size()) || ms > atMs + kSpanMs + kFallMs) continue;
        const double weight = ms < atMs                ? 0.5 - 0.5 * std::cos(std::numbers::pi * (ms - startMs) / kRiseMs)
                              : ms <= atMs + kSpanMs ? 1.0
                                                     : 0.5 + 0.5 * std::cos(std::numbers::pi * (ms - atMs - kSpanMs) / kFallMs);
        in->data[i] = static_cast<smpl_t>(samples[static_cast<size_t>(at)] * weight);
    }
    aubio_fft_do(fft, in, spectrum);
    double high = 0, all = 0;
    for (uint_t k = 0; k <= kSize / 2; ++k) {
        const double e = double(spectrum->norm[k]) * spectrum->norm[k] * (k == 0 || k == kSize / 2 ? 1 : 2);
        all += e;
        if (k * double(kSampleRate) / kSize >= kEdgeHz) high += e;
    }
    del_cvec(spectrum);
    del_fvec(in);
    del_aubio_fft(fft);
    return levelDb(high) - levelDb(all);
}

// The analyser itself first: tones of known pitch starting at known moments.
TEST(SoundAnalyser, FindsTheOnsetAndPitchOfKnownTones) {
    const std::vector<std::pair<double, int>> tones{{300, 40}, {900, 52}, {1500, 64}, {2100, 76}};
    std::vector<float> samples(static_cast<size_t>(2.6 * kSampleRate));
    for (size_t t = 0; t < tones.size(); ++t) {
        const double f = 440 * std::pow(2.0, (tones[t].second - 69) / 12.0);
        const auto start = static_cast<size_t>(tones[t].first * kSampleRate / 1000);
        for (size_t i = 0; i < static_cast<size_t>(0.4 * kSampleRate); ++i)
            samples[start + i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * f * i / kSampleRate));
    }
    const std::vector<double> onsets = onsetsMs(samples, kSampleRate);
    ASSERT_EQ(onsets.size(), tones.size());
    for (size_t t = 0; t < tones.size(); ++t) {
        EXPECT_NEAR(onsets[t], tones[t].first, 3.0) << "tone " << t;
        EXPECT_NEAR(pitchBetween(samples, kSampleRate, tones[t].first + 50, tones[t].first + 350), tones[t].second,
                    0.05)
            << "tone " << t;
    }
}

struct HeardCase {
    const char* name;
    std::vector<std::string> notes;  // fret TAB string TAB ms TAB lyric
};

void PrintTo(const HeardCase& c, std::ostream* os) { *os << c.name; }

class SongHeard : public ::testing::TestWithParam<HeardCase> {};

// Each note is heard once, at the moment the board's picker crosses the
// string, at the pitch the song asks for.
TEST_P(SongHeard, EachNoteAtItsPitchWhenThePickerCrossesTheString) {
    const Song song = parsed(songText(GetParam().notes));
    const fs::path wavPath = scratch(std::string(GetParam().name) + ".wav");
    const SongSound sound = WriteSongSound(song, wavPath.string());
    ASSERT_TRUE(sound.written) << sound.why;
    const Wav wav = readWav(wavPath);
    ASSERT_EQ(wav.rate, 44100);
    ASSERT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    const SongTimeline board = PlayInVirtualTime(song);
    ASSERT_EQ(board.plucks.size(), song.notes.size());
    const std::vector<double> onsets = onsetsMs(wav.samples, wav.rate);
    ASSERT_EQ(onsets.size(), song.notes.size());
    for (size_t i = 0; i < song.notes.size(); ++i) {
        const SongNote& note = song.notes[i];
        const int expected = kOpenStringPitch[static_cast<size_t>(note.string)] + note.board;
        EXPECT_NEAR(onsets[i], board.plucks[i].atMs, 10.0) << "note " << i + 1;
        // From past the pick's noise to the next note; a lift may end it sooner.
        const double until = std::min(i + 1 < onsets.size() ? onsets[i + 1] - 20 : 1e9, onsets[i] + 400);
        EXPECT_NEAR(pitchBetween(wav.samples, wav.rate, onsets[i] + 60, until), expected, 0.3)
            << "note " << i + 1 << ", fret " << note.board << " on string " << note.string;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShortSongs, SongHeard,
    ::testing::Values(HeardCase{"three_notes_on_one_string", {"0\t1\t300\ta;", "2\t1\t300\tb;", "4\t1\t300\tc;"}},
                      HeardCase{"a_fret_change_with_a_press", {"3\t2\t300\ta;", "5\t2\t300\tb;"}},
                      HeardCase{"an_open_string_after_a_fretted_note", {"3\t3\t300\ta;", "0\t3\t300\tb;"}},
                      HeardCase{"a_note_on_each_string",
                                {"0\t1\t300\ta;", "1\t2\t300\tb;", "0\t3\t300\tc;", "2\t4\t300\td;", "0\t5\t300\te;",
                                 "3\t6\t300\tf;"}},
                      HeardCase{"the_top_of_the_neck", {"12\t1\t300\ta;", "12\t6\t300\tb;"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The presser letting go of a fretted string stops it within tens of
// milliseconds; a string nobody touches rings on until it is plucked again.
TEST(SongHeard, ALiftCutsTheRingAndAnUntouchedStringRingsOn) {
    const Song song = parsed(songText({"3\t2\t300\ta;", "0\t5\t300\tb;", "0\t5\t1500\tc;"}));
    const SongTimeline board = PlayInVirtualTime(song);
    ASSERT_TRUE(board.completed);
    const std::vector<float> samples = RenderStringEvents(board.strings, board.lengthMs * 1000 + 1000000);

    const auto damp = std::find_if(board.strings.begin(), board.strings.end(),
                                   [](const StringEvent& e) { return e.kind == StringEvent::Kind::Damp; });
    ASSERT_NE(damp, board.strings.end()) << "no lift after the fretted note";
    const double dampMs = damp->atUs / 1000.0;
    ASSERT_GT(board.plucks[1].atMs, dampMs + 150) << "the next pluck would mask the cut";
    const double before = energy(samples, dampMs - 50, dampMs), after = energy(samples, dampMs + 100, dampMs + 150);
    EXPECT_LT(after, before * 1e-4) << "before " << before << ", after " << after;

    // String 5, open, plucked and left alone for 1.5 s, then plucked again.
    const double second = board.plucks[1].atMs, third = board.plucks[2].atMs;
    ASSERT_GT(third - second, 1400);
    const double early = energy(samples, second + 100, second + 150), late = energy(samples, third - 50, third);
    // A steel string loses its overtones first: about 13 dB in 1.4 s, where a
    // damped one would have lost 100 dB and more.
    EXPECT_GT(late, early * 0.01) << "early " << early << ", late " << late;
}

// --- A pluck's sound ---

struct PluckCase {
    int string, fret;
};

std::vector<PluckCase> everyStringAtThreeFrets() {
    std::vector<PluckCase> cases;
    for (int string = 1; string <= 6; ++string)
        for (int fret : {0, 5, 12}) cases.push_back({string, fret});
    return cases;
}

int pitchOf(const PluckCase& c) { return kOpenStringPitch[static_cast<size_t>(c.string)] + c.fret; }

// The pick's first 20 ms are the note, not a click over it: above 10 kHz
// they carry less than -35 dB of their energy, on a silent string and on
// one still ringing from its last pluck 400 ms before.
TEST(PluckSound, TheFirst20MsCarryLittleAbove10Kilohertz) {
    for (const PluckCase& c : everyStringAtThreeFrets()) {
        for (const int rung : {0, 1, 2}) {
            std::vector<StringEvent> events;
            for (int k = 0; k <= rung; ++k)
                events.push_back({10000 + k * 400000, StringEvent::Kind::Pluck, c.string, pitchOf(c)});
            const double atMs = events.back().atUs / 1000.0;
            const std::vector<float> samples = RenderStringEvents(events, events.back().atUs + 100000);
            EXPECT_LT(highBandShareDb(samples, atMs), -35.0)
                << "string " << c.string << ", fret " << c.fret << ", plucked " << rung << " times before";
        }
    }
}

// One level for every song, no loudness fitted to the song: a pluck peaks
// near -6 dBFS in the file, alone or amid other notes.
TEST(PluckSound, EveryPluckPeaksNearMinus6DbfsInTheFile) {
    for (const PluckCase& c : everyStringAtThreeFrets()) {
        const std::string note = std::to_string(c.fret) + "\t" + std::to_string(c.string) + "\t300\ta;";
        const std::string other = "2\t" + std::to_string(c.string % 6 + 1) + "\t300\tb;";
        const fs::path alone = scratch("peak-alone.wav"), amid = scratch("peak-amid.wav");
        ASSERT_TRUE(WriteSongSound(parsed(songText({note})), alone.string()).written);
        ASSERT_TRUE(WriteSongSound(parsed(songText({note, other, note, other})), amid.string()).written);
        const double pluckMs = PlayInVirtualTime(parsed(songText({note}))).plucks.at(0).atMs;
        const double peak = peakDb(readWav(alone).samples, 0, 1e9);
        EXPECT_NEAR(peak, -6.0, 0.5) << "string " << c.string << ", fret " << c.fret;
        EXPECT_NEAR(peakDb(readWav(amid).samples, pluckMs - 5, pluckMs + 50), peak, 0.05)
            << "string " << c.string << ", fret " << c.fret << " as the first of four notes";
    }
}

// The file ends once every string has died below -60 dBFS; a string still
// ringing when the ring-out is over fades away over the last 50 ms instead
// of being cut off.
TEST(SongSoundFile, EndsWhenTheStringsHaveDiedOrFadesOverItsLast50Ms) {
    const fs::path path = scratch("tail.wav");
    const double endMs = 600;
    // String 6 rings on; string 1 is plucked after it and damped.
    const StringEvent low{100000, StringEvent::Kind::Pluck, 6, 40};
    const StringEvent high{300000, StringEvent::Kind::Pluck, 1, 64};
    const StringEvent lowDamped{450000, StringEvent::Kind::Damp, 6, 40};
    const StringEvent highDamped{500000, StringEvent::Kind::Damp, 1, 64};

    ASSERT_TRUE(WriteStringSound({low, high, highDamped}, 600000, path.string()).written);
    std::vector<float> ringing = readWav(path).samples;
    const double ringMs = static_cast<double>(ringing.size()) * 1000 / kSampleRate;
    EXPECT_NEAR(ringMs, endMs + kRingOutMs, 0.1);
    EXPECT_GT(rmsDb(ringing, ringMs - 60, ringMs - 50), -40.0) << "the low string still rings before the fade";
    for (double ms = ringMs - 50; ms + 10 < ringMs; ms += 10)
        EXPECT_LT(rmsDb(ringing, ms + 10, ms + 20), rmsDb(ringing, ms, ms + 10) - 1.0) << ringMs - ms << " ms before the end";
    EXPECT_LT(rmsDb(ringing, ringMs - 10, ringMs), rmsDb(ringing, ringMs - 60, ringMs - 50) - 14.0);
    EXPECT_LT(peakDb(ringing, ringMs - 1, ringMs), -60.0) << "the very end is silence";

    ASSERT_TRUE(WriteStringSound({low, high, lowDamped, highDamped}, 600000, path.string()).written);
    std::vector<float> damped = readWav(path).samples;
    const double dampedMs = static_cast<double>(damped.size()) * 1000 / kSampleRate;
    EXPECT_GE(dampedMs, endMs);
    EXPECT_LT(dampedMs, endMs + 200) << "both strings were damped well before the end";
    EXPECT_LT(peakDb(damped, dampedMs - 10, dampedMs), -60.0);
    EXPECT_GT(peakDb(damped, endMs - 200, endMs - 190), -60.0) << "the damps took their time";
}

// --- fretlox-render ---

struct Outcome {
    int code;
    std::string out, err;
};

Outcome render(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = RenderCommand(args, out, err);
    return {code, out.str(), err.str()};
}

std::string writeFile(const std::string& name, const std::string& bytes) {
    const fs::path path = scratch(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

TEST(RenderCommand, WritesTheSongAsA16BitMonoWavAndSaysHowLongAndHowManyPlucks) {
    const std::string song = writeFile("two-notes.song", songText({"0\t1\t300\ta;", "5\t3\t500\tb;"}));
    const std::string wavPath = scratch("two-notes-out.wav").string();
    const Outcome run = render({song, "-o", wavPath});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const SongTimeline board = PlayInVirtualTime(parsed(songText({"0\t1\t300\ta;", "5\t3\t500\tb;"})));
    EXPECT_NE(run.out.find("(" + std::to_string(board.lengthMs) + " ms)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" 2 plucks"), std::string::npos) << run.out;

    const Wav wav = readWav(wavPath);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The song from "Play Song" to its end, and the last note's ring-out.
    EXPECT_NEAR(static_cast<double>(wav.samples.size()) / 44.1, board.lengthMs + kRingOutMs, 2.0);
    EXPECT_FALSE(fs::exists(wavPath + ".part"));
}

// A MIDI file of a short scale, as "Load Song" takes it.
std::string scaleMidi() {
    test::SmfTrack t;
    for (int pitch : {60, 62, 64, 65, 67}) t.note(0, 1, pitch, 480);
    return test::Smf({t});
}

// One note more than a song holds: rendered whole or not at all.
std::string longMidi() {
    test::SmfTrack t;
    for (int i = 0; i <= kMaxNotes; ++i) t.note(0, 1, 60 + i % 5, 240);
    return test::Smf({t});
}

// Random bytes with NULs among them, the same on every run.
std::string junk() {
    std::string out(3000, '\0');
    uint32_t seed = 7;
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// A MIDI or karaoke file is played as "Load Song" would load it: imported
// with the importer's defaults, its report's line said before the length.
TEST(RenderCommand, PlaysAMidiFileAsTheImporterArrangesIt) {
    for (const char* name : {"scale.mid", "scale.MIDI", "scale.kar"}) {
        const std::string midi = writeFile(name, scaleMidi());
        const std::string wavPath = scratch(std::string(name) + ".wav").string();
        const Outcome run = render({midi, "-o", wavPath});
        ASSERT_EQ(run.code, 0) << name << ": " << run.err;
        const ImportResult imported = ImportMidi(scaleMidi(), name);
        ASSERT_TRUE(std::holds_alternative<ImportedSongs>(imported));
        const ImportedSongs& songs = std::get<ImportedSongs>(imported);
        EXPECT_EQ(run.out.rfind(ReportSummary(songs.report) + "\n", 0), 0u) << run.out;
        const SongTimeline board = PlayInVirtualTime(songs.songs.front());
        EXPECT_NE(run.out.find("(" + std::to_string(board.lengthMs) + " ms), 5 plucks"), std::string::npos)
            << run.out;
        EXPECT_NEAR(static_cast<double>(readWav(wavPath).samples.size()) / 44.1, board.lengthMs + kRingOutMs, 2.0);
    }
}

struct RefusalCase {
    const char* name;
    // "SONG" stands for a good song file, "BAD" for a broken one, "OUT" for
    // the output; the other capitals for the files `files()` writes.
    std::vector<std::string> args;
    const char* says;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RenderRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RenderRefusal, ExitsWith2AndSaysWhyAndWritesNothing) {
    const std::string good = writeFile("good.song", songText({"0\t1\t300\ta;"}));
    const std::string bad = writeFile("bad.song", songText({"0\t1\t0\ta;"}));
    const std::string out = scratch("refused.wav").string();
    fs::remove(out);
    const std::map<std::string, std::string> files{
        {"SONG", good},
        {"BAD", bad},
        {"OUT", out},
        {"JUNK", writeFile("junk.bin", junk())},
        {"JUNKSONG", writeFile("junk.song", junk())},
        {"MIDISONG", writeFile("tune.song", scaleMidi())},
        {"CUTMIDI", writeFile("cut.mid", scaleMidi().substr(0, 10))},
        {"TEXTMIDI", writeFile("text.kar", songText({"0\t1\t300\ta;"}))},
        {"TITLEONLY", writeFile("title.song", "Title: nothing else\r\n")},
        {"LONGMIDI", writeFile("long.mid", longMidi())},
    };
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) args.push_back(files.contains(a) ? files.at(a) : a);
    const Outcome run = render(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out + ".part"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderRefusal,
    ::testing::Values(RefusalCase{"no_song", {}, "no song given"},
                      RefusalCase{"missing_file", {"/nonexistent/x.song", "-o", "OUT"}, "cannot read"},
                      RefusalCase{"broken_song", {"BAD", "-o", "OUT"}, "Line 4"},
                      RefusalCase{"binary_junk", {"JUNK", "-o", "OUT"},
                                  "junk.bin is not a song file: it holds binary data, not lines of text"},
                      RefusalCase{"binary_junk_named_song", {"JUNKSONG", "-o", "OUT"}, "junk.song is not a song file"},
                      RefusalCase{"midi_named_song", {"MIDISONG", "-o", "OUT"}, "named .mid, .midi or .kar"},
                      RefusalCase{"cut_off_midi", {"CUTMIDI", "-o", "OUT"},
                                  "cut.mid was not imported: The MIDI file ends inside its header"},
                      RefusalCase{"text_named_kar", {"TEXTMIDI", "-o", "OUT"},
                                  "text.kar was not imported: This is not a MIDI file"},
                      RefusalCase{"midi_longer_than_a_song", {"LONGMIDI", "-o", "OUT"},
                                  "long.mid was not imported: The melody has 501 notes; a song holds at most 500. "
                                  "fretlox-import writes it as numbered parts"},
                      RefusalCase{"no_note_lines", {"TITLEONLY", "-o", "OUT"},
                                  "title.song is not a song it can play: it has no notes"},
                      RefusalCase{"o_without_a_name", {"SONG", "-o"}, "-o needs a file name"},
                      RefusalCase{"unknown_option", {"SONG", "--loud", "-o", "OUT"}, "unknown option '--loud'"},
                      RefusalCase{"two_songs", {"SONG", "SONG", "-o", "OUT"}, "one song at a time"},
                      RefusalCase{"tempo_off_the_steps", {"SONG", "--tempo", "33", "-o", "OUT"}, "steps of 5"},
                      RefusalCase{"tempo_too_fast", {"SONG", "--tempo", "205", "-o", "OUT"}, "from 25 to 200"},
                      RefusalCase{"tempo_not_a_number", {"SONG", "--tempo", "fast", "-o", "OUT"}, "--tempo needs"},
                      RefusalCase{"tempo_without_a_value", {"SONG", "--tempo"}, "--tempo needs"},
                      RefusalCase{"tempo_missing_in_its_words", {"SONG", "--tempo"},
                                  "--tempo needs a percentage from 25 to 200 in steps of 5\n"},
                      RefusalCase{"tempo_off_the_steps_named", {"SONG", "--tempo", "33", "-o", "OUT"},
                                  "--tempo needs a percentage from 25 to 200 in steps of 5, not '33'"},
                      RefusalCase{"tempo_too_slow", {"SONG", "--tempo", "20", "-o", "OUT"}, "not '20'"},
                      RefusalCase{"output_without_a_name", {"SONG", "--output"}, "--output needs a file name\n"},
                      RefusalCase{"output_named_empty", {"SONG", "-o", ""}, "-o needs a file name\n"},
                      RefusalCase{"version_is_no_option", {"SONG", "--version"}, "unknown option '--version'"},
                      RefusalCase{"a_negative_number", {"-3", "-o", "OUT"}, "unknown option '-3'"},
                      RefusalCase{"second_song_named", {"SONG", "other.song", "-o", "OUT"},
                                  "one song at a time: 'other.song' is a second one"},
                      RefusalCase{"fault_before_help", {"SONG", "--tempo", "3", "--help"}, "not '3'"},
                      RefusalCase{"unknown_before_help", {"SONG", "--loud", "-h"}, "unknown option '--loud'"},
                      RefusalCase{"folder_missing", {"SONG", "-o", "/nonexistent/out.wav"}, "not written"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every refusal of the command line ends with one line of usage that points
// at the help; the help itself goes to standard output with status 0.
TEST(RenderCommand, RefusesWithOneLineOfUsageAndHelpsOnAsking) {
    const std::string usage = "usage: fretlox-render SONG [-o OUT.wav] [--tempo PERCENT] (--help for more)\n";
    Outcome run = render({});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "fretlox-render: no song given\n" + usage);
    EXPECT_EQ(run.out, "");
    run = render({"a.song", "--bogus"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "fretlox-render: unknown option '--bogus'\n" + usage);
    for (const char* help : {"--help", "-h"}) {
        run = render({"a.song", "--tempo", "150", help, "--bogus"});
        EXPECT_EQ(run.code, 0) << help;
        EXPECT_EQ(run.out.rfind("usage: fretlox-render SONG", 0), 0u) << run.out;
        for (const char* option : {"-o OUT.wav", "--tempo PERCENT", "-h, --help"})
            EXPECT_NE(run.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
        EXPECT_EQ(run.err, "");
    }
}

// What is already at -o OUT decides: a regular file, or the regular file a
// link leads to, takes the sound; a device, a named pipe, a folder or a
// link that leads nowhere is refused, named as what it is, and left as it was.
class RenderOver : public ::testing::TestWithParam<outputs::OutputCase> {};

TEST_P(RenderOver, WritesOnlyWhereARegularFileGoes) {
    const outputs::Scene scene(scratch(std::string("over-") + GetParam().name), GetParam().there);
    if (!scene.skipReason().empty()) GTEST_SKIP() << scene.skipReason();
    const std::string song = writeFile("over.song", songText({"0\t1\t300\ta;"}));
    const Outcome run = render({song, "-o", scene.out()});
    if (GetParam().refusal) {
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(scene.out() + " not written: it is "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(GetParam().refusal), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.code, 0) << run.err;
    }
    scene.expectEnd(!GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(Outputs, RenderOver, ::testing::ValuesIn(outputs::Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Half the tempo doubles the waits the song asks for; the mechanism's own
// time stays as it was.
TEST(RenderCommand, TempoScalesTheNoteLengths) {
    const std::string song = writeFile("tempo.song", songText({"0\t1\t300\ta;", "5\t3\t500\tb;"}));
    const std::string normal = scratch("tempo-100.wav").string(), slow = scratch("tempo-50.wav").string();
    ASSERT_EQ(render({song, "-o", normal}).code, 0);
    ASSERT_EQ(render({song, "-o", slow, "--tempo", "50"}).code, 0);
    const double normalMs = static_cast<double>(readWav(normal).samples.size()) / 44.1;
    const double slowMs = static_cast<double>(readWav(slow).samples.size()) / 44.1;
    EXPECT_NEAR(slowMs - normalMs, 300 + 500, 3.0);
}

// A drive that refuses the samples is named in plain words, not in the sound
// library's ("System error : ..."), and no part file is left behind. A file
// size limit stops the writes partway, as a full drive does.
TEST(RenderCommand, AWriteThatFailsPartwaySaysWhyInPlainWords) {
    const std::string song = writeFile("limited.song", songText({"0\t1\t300\ta;", "5\t3\t500\tb;"}));
    const std::string wavPath = scratch("limited.wav").string();
    outputs::FileSizeLimit limit(20000);
    ASSERT_TRUE(limit.ok());
    const Outcome run = render({song, "-o", wavPath});
    limit.release();
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "fretlox-render: " + wavPath +
                           " not written: the file would be larger than this system lets a file grow\n");
    EXPECT_FALSE(fs::exists(wavPath));
    EXPECT_FALSE(fs::exists(wavPath + ".part"));
}

// The drives of the report: one mounted read-only, one full. Mounting needs
// root; elsewhere the case is skipped.
TEST(RenderCommand, AReadOnlyOrFullDriveIsNamedAsSuch) {
    const std::string song = writeFile("drives.song", songText({"0\t1\t300\ta;", "5\t3\t500\tb;"}));
    struct Drive {
        unsigned long flags;
        const char* options;
        const char* says;
    };
    const Drive drives[] = {
        {MS_RDONLY, "size=1m", "the drive it goes on can only be read, not written (a read-only file system)"},
        {0, "size=8k", "the drive is full"},
    };
    for (const Drive& d : drives) {
        const fs::path dir = scratch(std::string("drive-") + d.options);
        fs::create_directories(dir);
        if (::geteuid() != 0 || ::mount("tmpfs", dir.c_str(), "tmpfs", d.flags, d.options) != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        const Outcome run = render({song, "-o", (dir / "out.wav").string()});
        const bool partLeft = fs::exists(dir / "out.wav.part");
        ::umount2(dir.c_str(), MNT_DETACH);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find("not written: " + std::string(d.says) + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("System error"), std::string::npos) << run.err;
        EXPECT_FALSE(partLeft);
    }
}

TEST(RenderCommand, RefusesToWriteOverTheSongItself) {
    const std::string text = songText({"0\t1\t300\ta;"});
    const std::string song = writeFile("itself.song", text);
    const Outcome run = render({song, "-o", song});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("is the song itself"), std::string::npos) << run.err;
    std::ifstream in(song, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), text);
}

// A cancelled save leaves the file that was there as it was, and no part file.
TEST(SongSoundFile, CancelledKeepsTheOldFile) {
    const std::string path = writeFile("kept.wav", "old bytes");
    int calls = 0;
    const SongSound sound =
        WriteSongSound(parsed(songText({"0\t1\t300\ta;", "0\t2\t300\tb;"})), path, 100, [&](double) { return ++calls < 3; });
    EXPECT_FALSE(sound.written);
    EXPECT_TRUE(sound.cancelled);
    EXPECT_EQ(calls, 3);
    std::ifstream in(path, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "old bytes");
    EXPECT_FALSE(fs::exists(path + ".part"));
}

}  // namespace
}  // namespace fretlox
