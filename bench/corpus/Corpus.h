// The arranger's benchmark corpus: tunes of the kinds real files hold, written
// here byte by byte as Standard MIDI Files, so the benchmark needs no file
// and anyone can have them (fretlox-bench --write-corpus DIR).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace fretlox::corpus {

// The last three fields are the answer key for a tune: they say where a reader should find it, and
// nothing in the bytes repeats them. They are filled in by hand in MakeCorpus, so reordering
// tracks there means changing tuneTrack too.
struct Tune {
    std::string name;   // a file name, ".mid" or ".kar"
    // Binary data with zero bytes inside: take its length from size() and write it in binary mode.
    std::string bytes;  // the whole file
    // Counts each track chunk in file order, so a conductor track in front is 1 and the track
    // after it is 2.
    int tuneTrack = 0;  // where the tune is: track from 1
    int tuneChannel = 0;
    std::string what;   // one line on what it is
};

// Collects events in whatever order the caller finds handy, at absolute ticks; chunk() alone sorts
// them and turns the ticks into delta times. The adding methods return the track itself so that
// calls can be chained. Channels and programs are given from 1, as musicians count them, and
// stored from 0.
class Track {
public:
    explicit Track(const std::string& name = "") {
        if (!name.empty()) meta(0, 0x03, name);
    }
    // The explicit length 1 stops the char constructor from looking for a terminator. The data
    // length is itself a variable-length quantity, so texts over 127 bytes work too.
    Track& meta(int64_t tick, int type, const std::string& data) {
        return event(tick, std::string("\xFF", 1) + static_cast<char>(type) + vlq(static_cast<uint32_t>(data.size())) + data);
    }
    // The file holds microseconds a quarter in three bytes: 120 bpm gives 500,000, written 07 A1
    // 20. The value must stay below 2^24, so bpm has to be 4 or more; at 3 it would be 20,000,000
    // and lose its top bits.
    Track& tempo(int64_t tick, int bpm) {
        const uint32_t us = static_cast<uint32_t>(60'000'000 / bpm);
        return meta(tick, 0x51, std::string{static_cast<char>(us >> 16), static_cast<char>(us >> 8), static_cast<char>(us)});
    }
    // The denominator is given as a power of two, so (6, 3) is 6/8 and (2, 2) is 2/4. The closing
    // 24 and 8 are the usual MIDI clocks a metronome click and 32nds a quarter.
    Track& meter(int64_t tick, int numerator, int denominatorPower) {
        return meta(tick, 0x58, std::string{static_cast<char>(numerator), static_cast<char>(denominatorPower), 24, 8});
    }
    Track& text(int64_t tick, const std::string& s) { return meta(tick, 0x01, s); }
    Track& program(int64_t tick, int channel, int program) {
        return event(tick, std::string{static_cast<char>(0xC0 | (channel - 1)), static_cast<char>(program - 1)});
    }
    // Adds both the on and the off, the off with order 0 where event() gives 1. The length must
    // therefore be at least 1: with 0 the off would sort before its own on and the key would never
    // be released.
    Track& note(int64_t tick, int channel, int pitch, int64_t length, int velocity = 90) {
        event(tick, std::string{static_cast<char>(0x90 | (channel - 1)), static_cast<char>(pitch), static_cast<char>(velocity)});
        // Offs sort before ons at one tick, so a repeated key sounds again.
        events_.push_back({tick + length, 0, std::string{static_cast<char>(0x80 | (channel - 1)), static_cast<char>(pitch), 64}});
        return *this;
    }
    // Sorts a copy, so a track can be written more than once and added to in between. The sort is
    // stable: events with the same tick and order keep the order they were added in, which keeps a
    // track's name ahead of its program change at tick 0.
    std::string chunk() const {
        std::vector<Event> sorted = events_;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Event& a, const Event& b) { return std::tie(a.tick, a.order) < std::tie(b.tick, b.order); });
        std::string body;
        int64_t now = 0;
        for (const Event& e : sorted) {
            // After sorting the difference cannot be negative, provided that no event lies before
            // tick 0; a negative first tick would wrap to a huge delta.
            body += vlq(static_cast<uint32_t>(e.tick - now)) + e.bytes;
            now = e.tick;
        }
        // The end-of-track event holds a zero byte, hence the explicit length 3. It is added
        // before the size is taken, because the chunk length counts it.
        body += vlq(0) + std::string("\xFF\x2F\x00", 3);
        return "MTrk" + bigEndian(static_cast<uint32_t>(body.size()), 4) + body;
    }

    // Seven bits a byte, highest group first, the top bit set on all but the last. The last byte
    // is made first and the others are put in front: 480 is 3 * 128 + 96, so it becomes 83 60.
    // Zero still gives one byte.
    static std::string vlq(uint32_t value) {
        std::string out(1, static_cast<char>(value & 0x7F));
        while (value >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
        return out;
    }
    // Writes the lowest `bytes` bytes of the value and drops anything above them: 480 in two bytes
    // is 01 E0.
    static std::string bigEndian(uint32_t value, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
        return out;
    }

private:
    struct Event {
        int64_t tick;
        // 0 for a note's off, 1 for everything else; compared only when ticks are equal.
        int order;  // offs first
        std::string bytes;
    };
    Track& event(int64_t tick, std::string bytes) {
        events_.push_back({tick, 1, std::move(bytes)});
        return *this;
    }
    std::vector<Event> events_;
};

// Ticks a quarter note. It goes into the header as the division, and spreadChord turns
// milliseconds into ticks with it. It divides evenly by 8, so 32nds are whole ticks, and by 6, as
// the band's spacing needs.
inline constexpr int kQuarter = 480;

// A format 1 file: a six-byte header body with format, track count and division, then the chunks
// in the order given. That order fixes the numbers Tune::tuneTrack refers to.
inline std::string file(const std::vector<Track>& tracks) {
    std::string out = "MThd" + Track::bigEndian(6, 4) + Track::bigEndian(1, 2) +
                      Track::bigEndian(static_cast<uint32_t>(tracks.size()), 2) + Track::bigEndian(kQuarter, 2);
    for (const Track& t : tracks) out += t.chunk();
    return out;
}

// A tune as a real one moves: mostly steps in the scale, a leap now and then,
// back towards its middle; from a fixed seed, so every run has the same tunes.
class TuneMaker {
public:
    // The scale must not be empty, since next() clamps to its last index. The same scale and seed
    // give the same notes on any platform.
    TuneMaker(std::vector<int> scale, uint32_t seed) : scale_(std::move(scale)), state_(seed) {}
    // Moves first and then returns, so the opening note is already one step from degree 4. Each
    // call depends on all earlier ones: one call more or less in a loop changes every later note
    // of that tune.
    int next() {
        const uint32_t r = random() % 10;
        // Out of ten: three steps up, three down, one repeat, one skip of two each way, and one
        // leap of 4 up or 3 down. Only the leap draws a second random number.
        int step = r < 3 ? 1 : r < 6 ? -1 : r < 7 ? 0 : r < 8 ? 2 : r < 9 ? -2 : (random() % 2 ? 4 : -3);
        // A move past either end is turned round instead of cut off, so the tune doesn't stick at
        // the edge.
        if (degree_ + step < 0 || degree_ + step >= static_cast<int>(scale_.size())) step = -step;
        // In the top quarter upward moves turn down, and below in the bottom quarter downward ones
        // turn up. With 15 notes that means degrees 12 to 14 and 0 to 2; with 8 notes, degree 7
        // and degrees 0 and 1.
        if (degree_ > static_cast<int>(scale_.size()) * 3 / 4 && step > 0) step = -step;
        if (degree_ < static_cast<int>(scale_.size()) / 4 && step < 0) step = -step;
        // Turning round is not enough for a scale shorter than the leaps; the clamp keeps the
        // index valid there.
        degree_ = std::clamp(degree_ + step, 0, static_cast<int>(scale_.size()) - 1);
        return scale_[static_cast<size_t>(degree_)];
    }

private:
    uint32_t random() {
        // A linear congruential generator; the unsigned product wraps modulo 2^32 by definition,
        // so results don't vary by compiler. The low bits of such a generator repeat after short
        // periods, so the shift below drops eight of them before next() takes remainders.
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    std::vector<int> scale_;
    uint32_t state_;
    int degree_ = 4;
};

// Seven notes an octave plus the closing tonic: two octaves from 60 give 15 notes, 60 to 84.
inline std::vector<int> majorScale(int tonic, int octaves) {
    static constexpr int kSteps[] = {0, 2, 4, 5, 7, 9, 11};
    std::vector<int> out;
    for (int o = 0; o < octaves; ++o)
        for (int s : kSteps) out.push_back(tonic + 12 * o + s);
    out.push_back(tonic + 12 * octaves);
    return out;
}

// A chord struck as converters write a guitar's: one note every 10 ms at `bpm`.
inline void spreadChord(Track& t, int64_t tick, int channel, const std::vector<int>& pitches, int64_t length, int bpm) {
    // Ten milliseconds in ticks, rounded to the nearest: at 120 bpm 9.6 becomes 10, at 100 it is
    // exactly 8.
    const int64_t tenMs = (bpm * kQuarter + 3000) / 6000;
    // Each note starts later but is shortened by as much, so the whole chord ends at tick +
    // length. The length must exceed the last note's delay: six notes at 120 bpm start over 50
    // ticks, well inside a quarter's 480.
    for (size_t i = 0; i < pitches.size(); ++i)
        t.note(tick + static_cast<int64_t>(i) * tenMs, channel, pitches[i], length - static_cast<int64_t>(i) * tenMs);
}

// Each block stands alone, with its own tracks, clock and seeded TuneMaker, so editing one tune
// leaves the bytes of the others as they were.
inline std::vector<Tune> MakeCorpus() {
    std::vector<Tune> out;
    const int64_t q = kQuarter, e = kQuarter / 2, s = kQuarter / 4;

    {  // Scales: two octaves up and down in quarters, then in eighths.
        Track conductor("Scales");
        conductor.tempo(0, 100).meter(0, 4, 2);
        Track melody("Melody");
        melody.program(0, 1, 74);
        const std::vector<int> scale = majorScale(60, 2);
        int64_t at = 0;
        for (int64_t len : {q, e}) {
            for (int p : scale) melody.note(at, 1, p, len), at += len;
            // The test lowers i before the body runs, so the descent starts one below the top note
            // and ends on index 0. The top is not struck twice: 15 notes up and 14 down, 29 a
            // pass.
            for (size_t i = scale.size() - 1; i-- > 0;) melody.note(at, 1, scale[i], len), at += len;
        }
        out.push_back({"scales.mid", file({conductor, melody}), 2, 1, "C major over two octaves, quarters then eighths, 100 bpm"});
    }
    {  // Arpeggios in sixteenths over a bass line.
        Track conductor;
        conductor.tempo(0, 90).meter(0, 4, 2);
        Track lead("Lead"), bass("Bass");
        lead.program(0, 1, 1);
        bass.program(0, 2, 33);
        const std::vector<std::vector<int>> chords{{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}};
        int64_t at = 0;
        for (int bar = 0; bar < 8; ++bar) {
            const std::vector<int>& c = chords[static_cast<size_t>(bar % 4)];
            // Groups of four alternate upwards and downwards: indices 0 1 2 3, then 3 2 1 0. The
            // top and bottom notes are thus struck twice running with no gap, which relies on offs
            // sorting before ons.
            for (int i = 0; i < 16; ++i) lead.note(at + i * s, 1, c[static_cast<size_t>(i / 4 % 2 ? 3 - i % 4 : i % 4)], s);
            bass.note(at, 2, c[0] - 24, 2 * q).note(at + 2 * q, 2, c[0] - 24, 2 * q);
            at += 4 * q;
        }
        out.push_back({"arpeggios.mid", file({conductor, lead, bass}), 2, 1, "sixteenth-note arpeggios at 90 bpm over a bass"});
    }
    {  // A folk dance at 120 in eighths, with strummed chords and a bass.
        Track conductor("Reel");
        conductor.tempo(0, 120).meter(0, 2, 2);
        Track fiddle("Fiddle"), guitar("Guitar"), bass("Bass");
        fiddle.program(0, 1, 41);
        guitar.program(0, 2, 25);
        bass.program(0, 3, 33);
        TuneMaker tune(majorScale(62, 2), 7);
        const std::vector<std::vector<int>> chords{{50, 57, 62, 66, 69, 74}, {55, 59, 62, 67, 71, 74}, {57, 61, 64, 69, 73, 76}};
        // 128 eighths last as long as the 64 beats of chords and bass below; change both counts
        // together.
        for (int i = 0; i < 128; ++i) fiddle.note(i * e, 1, tune.next(), e);
        for (int beat = 0; beat < 64; ++beat) {
            const std::vector<int>& c = chords[static_cast<size_t>((beat / 4) % 3)];
            spreadChord(guitar, beat * q, 2, c, q, 120);
            if (beat % 2 == 0) bass.note(beat * q, 3, c[0] - 12, q);
        }
        out.push_back({"folk-dance.mid", file({conductor, fiddle, guitar, bass}), 2, 1,
                       "a reel at 120 bpm in eighths, chords spread 10 ms a note, a bass"});
    }
    {  // A waltz tune over an accompaniment busier than itself.
        Track conductor;
        conductor.tempo(0, 100).meter(0, 3, 2);
        Track accompaniment("Accompaniment"), melody("Tune");
        accompaniment.program(0, 2, 1);
        melody.program(0, 1, 72);
        TuneMaker tune(majorScale(65, 1), 11);
        int64_t at = 0;
        for (int bar = 0; bar < 24; ++bar) {
            // A four-bar phrase has 2, 3, 2 and then 1 tune notes, 8 in all, against 28 in the
            // accompaniment. Note count alone would pick the wrong track.
            if (bar % 4 == 3) {
                melody.note(at, 1, tune.next(), 3 * q);
            } else if (bar % 2 == 0) {
                // The chained calls run left to right, as C++17 guarantees, so the half note gets
                // the first draw and the quarter the second.
                melody.note(at, 1, tune.next(), 2 * q).note(at + 2 * q, 1, tune.next(), q);
            } else {
                for (int i = 0; i < 3; ++i) melody.note(at + i * q, 1, tune.next(), q);
            }
            const int root = bar % 4 < 2 ? 53 : 48;
            accompaniment.note(at, 2, root - 12, q);
            spreadChord(accompaniment, at + q, 2, {root, root + 4, root + 7}, q, 100);
            spreadChord(accompaniment, at + 2 * q, 2, {root, root + 4, root + 7}, q, 100);
            at += 3 * q;
        }
        // Written first, as many files have it: the accompaniment track before the tune's.
        out.push_back({"tune-over-chords.mid", file({conductor, accompaniment, melody}), 3, 1,
                       "a waltz tune over oom-pah-pah chords spread 10 ms, the accompaniment track first"});
    }
    {  // A jig with grace notes 35 ms before some of its notes, and drums.
        Track conductor;
        conductor.tempo(0, 110).meter(0, 6, 3);
        Track tune, drums("Drums");
        TuneMaker maker(majorScale(67, 1), 23);
        constexpr int64_t kGrace = 31;  // ~35 ms at 110 a minute
        for (int i = 0; i < 96; ++i) {
            // Drawn once and kept, because the grace note is placed relative to the note it leads
            // into.
            const int pitch = maker.next();
            const int64_t at = i * e;
            // The first note gets no grace, as it would start before tick 0. The others start
            // while the previous eighth still sounds, so the events are added out of time order
            // and chunk() puts them right.
            if (i % 6 == 0 && i > 0) tune.note(at - kGrace, 1, pitch + 2, kGrace);
            tune.note(at, 1, pitch, e);
            // Channel 10 is percussion in General MIDI, so these pitches name drums, not notes of
            // the tune.
            if (i % 3 == 0) drums.note(at, 10, i % 6 ? 42 : 36, e / 2);
        }
        out.push_back({"grace-notes.mid", file({conductor, tune, drums}), 2, 1, "a jig in 6/8 at 110 bpm, grace notes 35 ms early, drums"});
    }
    {  // A karaoke file: a description before the tune, two verses on the repeated tune.
        Track header;
        header.text(0, "@KMIDI KARAOKE FILE").text(0, "notes/lyric track 0 sharps");
        Track words("Words");
        words.text(0, "@LENGL").text(0, "@TThe Two Verses").text(0, "Converted from a score, no copyright");
        Track melody("Melody"), chords("Chords");
        melody.program(0, 1, 1);
        chords.program(0, 2, 1);
        // Each verse below needs one syllable for every note here, 16 in all, since both are read
        // with the same index.
        const std::vector<int> line{60, 62, 64, 60, 64, 65, 67, 67, 67, 69, 67, 65, 64, 62, 60, 60};
        const std::vector<std::vector<std::string>> verses{
            {"\\Take ", "my ", "hand ", "and ", "walk ", "a", "long ", "the ", "shore ", "be", "neath ", "the ", "sky ", "so ", "blue ", "now"},
            {"\\Lock ", "the ", "door ", "and ", "leave ", "the ", "town ", "be", "hind ", "us ", "all ", "the ", "way ", "to ", "sea ", "then"}};
        const int64_t start = 4 * q;  // after a bar of count-in
        for (size_t v = 0; v < verses.size(); ++v)
            for (size_t i = 0; i < line.size(); ++i) {
                // The second verse goes on where the first ends: its first note is at 1920 + 16 *
                // 480 = 9600.
                const int64_t at = start + static_cast<int64_t>(v * line.size() + i) * q;
                melody.note(at, 1, line[i], q);
                // On the very tick of its note, which is what ties a syllable to it.
                words.text(at, verses[v][i]);
                if (i % 4 == 0) spreadChord(chords, at, 2, {48, 52, 55}, 4 * q, 96);
            }
        // Here the conductor goes last in the file, so a reader has to gather tempo from all
        // tracks before it can time the melody.
        Track conductor;
        conductor.tempo(0, 96).meter(0, 4, 2);
        out.push_back({"two-verses.kar", file({header, words, melody, chords, conductor}), 3, 1,
                       "karaoke: a description before the first syllable, two verses on the repeated tune"});
    }
    {  // A long rest between two phrases.
        Track conductor;
        // No meter is written in this tune; by the MIDI file standard 4/4 then applies.
        conductor.tempo(0, 100);
        Track melody("Solo");
        const std::vector<int> phrase{64, 67, 69, 67, 64, 62, 60, 62};
        for (size_t i = 0; i < phrase.size(); ++i) melody.note(static_cast<int64_t>(i) * q, 1, phrase[i], q);
        // A quarter lasts 600 ms at this tempo, so 80 of them make the 48 s; the second phrase,
        // the first one backwards, starts at quarter 88.
        const int64_t after = static_cast<int64_t>(phrase.size()) * q + 80 * q;  // 48 s of rest at 100 a minute
        for (size_t i = 0; i < phrase.size(); ++i)
            melody.note(after + static_cast<int64_t>(i) * q, 1, phrase[phrase.size() - 1 - i], q);
        out.push_back({"long-rest.mid", file({conductor, melody}), 2, 1, "two phrases 48 s apart"});
    }
    {  // A band: a busy left hand, a saxophone's tune, a bass and drums.
        Track conductor("Band");
        conductor.tempo(0, 132).meter(0, 4, 2);
        Track piano("Piano"), sax("Alto Sax"), bass("Bass"), drums("Drums");
        piano.program(0, 1, 1);
        sax.program(0, 2, 66);
        bass.program(0, 3, 34);
        TuneMaker tune(majorScale(58, 2), 5);
        int64_t at = 0;
        for (int bar = 0; bar < 16; ++bar) {
            // Even bars run 43 47 51 55 twice, odd bars the same two semitones lower: 128 notes in
            // all against the saxophone's 72.
            for (int i = 0; i < 8; ++i) piano.note(at + i * e, 1, 43 + (i % 4) * 4 - (bar % 2) * 2, e);
            const bool busy = bar % 2 == 0;
            // Busy bars have six eighths and then a quarter's rest. The others have three quarters
            // placed 560 ticks apart, which leaves 80 ticks of silence between them and ends at
            // 1600 of the bar's 1920.
            for (int i = 0; i < (busy ? 6 : 3); ++i) sax.note(at + i * (busy ? e : q + e / 3), 2, tune.next(), busy ? e : q);
            bass.note(at, 3, 34, q).note(at + 2 * q, 3, 41, q);
            for (int i = 0; i < 4; ++i) drums.note(at + i * q, 10, i % 2 ? 38 : 36, e);
            at += 4 * q;
        }
        // The tune's track and channel differ here, 3 and 2, so mixing them up shows.
        out.push_back({"band.mid", file({conductor, piano, sax, bass, drums}), 3, 2,
                       "a band at 132 bpm: a busy piano left hand, the tune on alto sax, bass, drums"});
    }
    {  // A march built on short ornaments: a 32nd-note upper neighbour before the
       // third eighth of each bar and before each downbeat, two notes in five.
        Track conductor("March");
        conductor.tempo(0, 112).meter(0, 2, 2);
        Track fife("Fife");
        fife.program(0, 1, 73);
        TuneMaker tune(majorScale(67, 1), 31);
        const int64_t bar = 2 * q, ornament = q / 8;
        // Pitches are drawn one bar ahead, because the ornament at the end of a bar is built on
        // the next bar's first note.
        int pitch = tune.next();
        for (int b = 0; b < 24; ++b) {
            const int64_t at = b * bar;
            const int next = tune.next();
            fife.note(at, 1, pitch, q);
            // Each ornament takes its 60 ticks from the note before it, so the main notes stay on
            // the beat: 480 + 180 + 60 + 180 + 60 fills the bar's 960.
            fife.note(at + q, 1, pitch + 2, e - ornament);
            fife.note(at + q + e - ornament, 1, pitch + 5, ornament);
            fife.note(at + q + e, 1, pitch + 4, e - ornament);
            // Left out in the last bar, since the closing note after the loop is a fixed 67 and
            // not `next`.
            if (b < 23) fife.note(at + bar - ornament, 1, next + 2, ornament);
            pitch = next;
        }
        fife.note(24 * bar, 1, 67, bar);
        out.push_back({"march.mid", file({conductor, fife}), 2, 1,
                       "a march in 2/4 at 112 bpm, a 32nd-note ornament before two notes of each bar"});
    }
    {  // A piano piece: the tune on top of right-hand chords, a busier left hand
       // in its own track, written first; neither track named for its hand.
        Track conductor;
        conductor.tempo(0, 84).meter(0, 4, 2);
        // Both hands share a name and channel 1, so only the track tells them apart.
        Track left("Piano"), right("Piano");
        left.program(0, 1, 1);
        right.program(0, 1, 1);
        TuneMaker tune(majorScale(72, 1), 41);
        for (int beat = 0; beat < 48; ++beat) {
            const int top = tune.next();
            // The lower notes are added before the top one and the stable sort keeps them so: the
            // tune's note comes last among the three ons of a beat.
            for (int below : {-9, -5}) right.note(beat * q, 1, top + below, q);
            right.note(beat * q, 1, top, q);
            for (int k = 0; k < 2; ++k) left.note(beat * q + k * e, 1, 43 + 7 * k + (beat % 4 == 3 ? 5 : 0), e);
        }
        out.push_back({"piano-right-hand.mid", file({conductor, left, right}), 3, 1,
                       "a piano piece at 84 bpm: the tune on top of right-hand chords, the left hand first and busier"});
    }
    {  // A chorale in four parts, one channel each, in one track.
        Track conductor;
        conductor.tempo(0, 72).meter(0, 4, 2);
        Track choir("Chorale");
        // The four parts must be equally long: the loop counts by the soprano and indexes the
        // others with it.
        const std::vector<int> soprano{72, 72, 74, 76, 74, 72, 71, 72, 76, 77, 79, 77, 76, 74, 72, 72};
        const std::vector<int> alto{67, 67, 67, 67, 65, 64, 62, 64, 67, 69, 67, 69, 67, 65, 64, 64};
        const std::vector<int> tenor{64, 64, 62, 60, 62, 60, 59, 60, 60, 60, 64, 60, 60, 59, 55, 55};
        const std::vector<int> bass{48, 52, 55, 48, 53, 57, 55, 48, 48, 53, 52, 53, 55, 55, 48, 48};
        for (size_t i = 0; i < soprano.size(); ++i) {
            const int64_t at = static_cast<int64_t>(i) * q;
            const int64_t len = i + 1 == soprano.size() ? 2 * q : q;
            choir.note(at, 1, soprano[i], len).note(at, 2, alto[i], len).note(at, 3, tenor[i], len).note(at, 4, bass[i], len);
        }
        out.push_back({"chorale.mid", file({conductor, choir}), 2, 1,
                       "a four-part chorale at 72 bpm in one track, a channel a voice, the alto nearest A4"});
    }
    {  // A long right hand and a short fill in the singing range, named a solo.
        Track conductor;
        conductor.tempo(0, 66).meter(0, 4, 2);
        Track hand("Piano"), fill("Solo");
        hand.program(0, 1, 1);
        fill.program(0, 2, 57);
        TuneMaker tune(majorScale(60, 1), 53);
        for (int i = 0; i < 168; ++i) hand.note(i * e, 1, tune.next(), e);
        // A generator of its own, so the fill can change without disturbing the right hand's
        // notes.
        TuneMaker lick(majorScale(74, 1), 59);
        // 32 sixteenths from quarter 40 to quarter 48, while the right hand goes on beneath them
        // until quarter 84. The expected answer is still track 2, whatever the fill's name
        // suggests.
        for (int i = 0; i < 32; ++i) fill.note(40 * q + i * s, 2, lick.next(), s);
        out.push_back({"fill.mid", file({conductor, hand, fill}), 2, 1,
                       "a 168-note right hand at 66 bpm and a 32-note fill named Solo in the singing range"});
    }
    {  // A karaoke file whose words track has a description one tick before the first note.
        Track header;
        header.text(0, "@KMIDI KARAOKE FILE");
        Track words("Words");
        // Tick 1919, with the first syllable at 1920: 1.25 ms apart at this tempo. Only an exact
        // comparison of ticks tells the description from the lyrics.
        words.text(0, "@TShort Description").text(4 * q - 1, "Sequenced by hand for the benchmark");
        Track melody("Melody");
        const std::vector<int> line{64, 64, 65, 67, 67, 65, 64, 62, 60, 60, 62, 64, 64, 62, 62};
        // Fifteen syllables for the fifteen notes of `line`; the loop indexes both together.
        const std::vector<std::string> syllables{"\\Sing ", "the ", "morn", "ing ", "light ", "a", "way ", "and ",
                                                 "home ", "a", "gain ", "to ", "the ", "val", "ley"};
        for (size_t i = 0; i < line.size(); ++i) {
            const int64_t at = 4 * q + static_cast<int64_t>(i) * q;
            melody.note(at, 1, line[i], q);
            words.text(at, syllables[i]);
        }
        Track conductor;
        conductor.tempo(0, 100).meter(0, 4, 2);
        out.push_back({"description.kar", file({header, words, melody, conductor}), 3, 1,
                       "karaoke: a description in the words track one tick before the first note"});
    }
    {  // A 700-note tune: more than a song holds.
        Track conductor("Long Tune");
        conductor.tempo(0, 96).meter(0, 3, 2);
        Track melody("Melody");
        TuneMaker tune(majorScale(62, 2), 61);
        int64_t at = 0;
        for (int i = 0; i < 700; ++i) {
            // A quarter and two eighths fill two beats, so the pattern shifts against the
            // three-beat bar and meets it again every second bar. The whole comes to 467 quarters,
            // nearly five minutes.
            const int64_t len = i % 3 == 0 ? q : e;
            melody.note(at, 1, tune.next(), len);
            at += len;
        }
        out.push_back({"long-tune.mid", file({conductor, melody}), 2, 1, "a 700-note tune in 3/4 at 96 bpm, in parts"});
    }
    return out;
}

}  // namespace fretlox::corpus
