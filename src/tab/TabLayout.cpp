/*
 * Turns a song, and the tune it was arranged from if there is one, into notes and ticks placed on
 * the robot's time line, and finds the note near a point on it. LayOutTab first fixes a start for
 * each song note, from the prediction when that is known and from the note lengths otherwise.
 * Pairing those starts with the tune times of the kept notes gives TuneClock its points, so
 * dropped notes, bars and beats can be carried from tune time to robot time. Notes and ticks are
 * gathered by kind and sorted by time only at the end.
 */
#include "tab/TabLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/motion/Pitch.h"

namespace fretlox {
namespace {

// A song with no prediction is spaced by its lengths and this much for the
// moves and the pluck, so its notes still stand apart in order.
constexpr int64_t kUntimedGapMs = 1000;

struct NeckSpot {
    int string = 1;
    int fret = 0;
};

// The lowest fret that sounds the pitch, as a guitarist would first look for it.
std::optional<NeckSpot> LowestPlaceOf(int pitch) {
    // Only frets 0 to 12 count. The comparison is strict, so when two strings offer the same fret
    // the lower-numbered string keeps it. Nothing comes back when no string reaches the pitch.
    std::optional<NeckSpot> best;
    for (int string = 1; string <= kTabLines; ++string) {
        const int fret = pitch - kOpenStringPitch[static_cast<size_t>(string)];
        if (fret < 0 || fret > 12) continue;
        if (!best || fret < best->fret) best = NeckSpot{string, fret};
    }
    return best;
}

// to_string brings its own minus, so only a positive number needs a sign added; 0 stays bare.
std::string Signed(int n) { return (n > 0 ? "+" : "") + std::to_string(n); }

// Tune time to the robot's time, through the kept notes: between two of them
// in proportion, before the first and after the last at the rate of the whole.
class TuneClock {
public:
    void add(double tuneMs, int64_t robotMs) { points_.push_back({tuneMs, static_cast<double>(robotMs)}); }
    // Once every kept note is in, before the first question.
    void finish() { std::sort(points_.begin(), points_.end()); }
    bool empty() const { return points_.empty(); }

    // Needs at least one point, so callers ask empty() first. With points (1000, 2000) and (3000,
    // 8000) the rate is 3: tune time 2000 gives 5000, 4000 gives 11000, and 0 gives -1000, so a
    // result can fall before the song's start.
    int64_t robotAt(double tuneMs) const {
        const auto& p = points_;
        if (p.size() == 1) return std::llround(p[0].second + (tuneMs - p[0].first));
        // Kept notes that all share one onset, such as a chord, leave no span to divide by; time
        // then runs one to one.
        const double rate = p.back().first > p.front().first
                                ? (p.back().second - p.front().second) / (p.back().first - p.front().first)
                                : 1.0;
        if (tuneMs <= p.front().first) return std::llround(p.front().second - (p.front().first - tuneMs) * rate);
        if (tuneMs >= p.back().first) return std::llround(p.back().second + (tuneMs - p.back().first) * rate);
        // The first point strictly later than tuneMs; the comparison looks at tune times alone.
        // The two returns above guarantee that such a point exists and that another stands before
        // it.
        const auto after = std::upper_bound(p.begin(), p.end(), std::pair{tuneMs, 1e300},
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto before = after - 1;
        const double span = after->first - before->first;
        const double share = span > 0 ? (tuneMs - before->first) / span : 0.0;
        return std::llround(before->second + share * (after->second - before->second));
    }

private:
    std::vector<std::pair<double, double>> points_;
};

}  // namespace

std::string PitchName(int pitch) {
    static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const int octave = pitch / 12 - 1;
    // The second modulo keeps the index within the table when the pitch is negative.
    return std::string(kNames[((pitch % 12) + 12) % 12]) + std::to_string(octave);
}

std::string TuneTime(double ms) {
    // Rounding to tenths comes before the split, so it carries over: 59960 ms becomes 600 tenths
    // and reads "1:00.0", not "0:60.0". Negative times read as zero.
    const int64_t tenths = std::llround(std::max(0.0, ms) / 100.0);
    const int64_t seconds = tenths / 10;
    const int64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest) + "." +
           std::to_string(tenths % 10);
}

int TabLayout::indexOfNote(int k) const {
    // A search is needed because dropped notes sit among the song's notes once sorted, so k is no
    // index. Dropped notes carry number 0, so asking for 0 finds the first of them.
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i].note == k) return static_cast<int>(i);
    return -1;
}

TabLayout LayOutTab(const TabInput& input) {
    TabLayout out;
    out.title = input.song.title.value_or("");
    const auto& notes = input.song.notes;
    const int count = static_cast<int>(notes.size());
    out.songNotes = count;

    // The times the time left is counted from: what is left from a note's
    // start, read back from the song's end.
    std::vector<int64_t> starts(notes.size());
    std::vector<int> lengths;
    for (const SongNote& n : notes) lengths.push_back(n.lengthMs);
    const TimeLeft left = input.prediction ? TimeLeft(*input.prediction, lengths) : TimeLeft();
    out.timed = left.known();
    if (out.timed) {
        // Note 1 starts at 0, and the time left from there is the whole length. If 9000 ms are
        // left at note 1 and 6500 at note 2, note 2 starts at 2500.
        out.endMs = left.fromNoteStart(1, input.tempoPercent);
        for (int k = 1; k <= count; ++k)
            starts[static_cast<size_t>(k - 1)] = out.endMs - left.fromNoteStart(k, input.tempoPercent);
    } else {
        int64_t at = 0;
        for (int k = 1; k <= count; ++k) {
            starts[static_cast<size_t>(k - 1)] = at;
            at += ScaledLengthMs(notes[static_cast<size_t>(k - 1)].lengthMs, input.tempoPercent) + kUntimedGapMs;
        }
        out.endMs = at;
    }

    // Indexed by song note number, so slot 0 stays unused. The pointers reach into
    // input.arrangement, and a later tune note naming the same song note replaces the earlier one.
    std::vector<const TuneNote*> tuneOf(notes.size() + 1, nullptr);
    TuneClock clock;
    if (input.arrangement)
        for (const TuneNote& t : input.arrangement->notes)
            if (t.songNote >= 1 && t.songNote <= count) {
                tuneOf[static_cast<size_t>(t.songNote)] = &t;
                clock.add(t.tuneMs, starts[static_cast<size_t>(t.songNote - 1)]);
            }
    clock.finish();

    for (int k = 1; k <= count; ++k) {
        const SongNote& n = notes[static_cast<size_t>(k - 1)];
        TabNote mark;
        mark.note = k;
        mark.startMs = starts[static_cast<size_t>(k - 1)];
        mark.endMs = k < count ? starts[static_cast<size_t>(k)] : out.endMs;
        const int string = std::clamp<int>(n.string, 1, kTabLines);  // string 0 shares string 1's place
        mark.line = string - 1;
        mark.label = std::to_string(n.board);
        mark.lyric = n.lyric;
        // Board 0 is passed as an unfretted string.
        const int pitch = SoundedPitch(string, n.board, n.board != 0);
        mark.hover = "Note " + std::to_string(k) + ": fret " + std::to_string(n.board) + " on string " +
                     std::to_string(string) + ", " + PitchName(pitch) + ", starts at " + TuneTime(double(mark.startMs));
        if (!n.lyric.empty()) mark.hover += ", \"" + n.lyric + "\"";
        if (const TuneNote* t = tuneOf[static_cast<size_t>(k)]) {
            mark.hover += "; at " + TuneTime(t->tuneMs) + " in the tune";
            // The whole tune's transpose is said once, above the tab; a ring
            // marks only the notes the arranger moved on their own.
            mark.moved = t->octavesMoved != 0;
            // The arranger's own words for what it did, as its report says them.
            if (!t->why.empty()) mark.hover += "; " + t->why;
        }
        out.notes.push_back(std::move(mark));
    }

    if (input.arrangement) {
        const TabArrangement& a = *input.arrangement;
        int dropped = 0;
        for (const TuneNote& t : a.notes) {
            if (t.songNote != 0) continue;
            ++dropped;
            TabNote mark;
            mark.faint = true;
            // With no kept note to go by, tune time stands in unchanged. Unlike the ticks below, a
            // dropped note is kept even when its time falls before 0 or after endMs.
            mark.startMs = clock.empty() ? std::llround(t.tuneMs) : clock.robotAt(t.tuneMs);
            mark.endMs = mark.startMs;
            const std::optional<NeckSpot> place = LowestPlaceOf(t.pitch);
            // A pitch beyond the neck still gets a mark, "?" on the top line.
            mark.line = place ? place->string - 1 : 0;
            mark.label = place ? std::to_string(place->fret) : "?";
            mark.hover = "Dropped: " + PitchName(t.pitch) + " at " + TuneTime(t.tuneMs) + " in the tune";
            if (!t.why.empty()) mark.hover += "; " + t.why;
            out.notes.push_back(std::move(mark));
        }
        out.source = "Arranged from " + a.source + ": " + std::to_string(count) + " of " +
                     std::to_string(a.notes.size()) + " notes played" +
                     (dropped ? ", the " + std::to_string(dropped) + " faint ones dropped" : "");
        // The shift belongs to the whole tune, so the first note speaks for the rest.
        const int transpose = a.notes.empty() ? 0 : a.notes.front().transposeSemitones;
        if (transpose != 0) out.source += ", transposed " + Signed(transpose) + " semitones";
        if (std::any_of(out.notes.begin(), out.notes.end(), [](const TabNote& n) { return n.moved; }))
            out.source += ", a ring marks a note moved by octaves";
        if (!clock.empty()) {
            int bar = 0;
            for (double ms : a.barsMs) {
                // Counted before the range test, so bars left out at the start don't renumber the
                // ones shown.
                ++bar;
                const int64_t at = clock.robotAt(ms);
                if (at >= 0 && at <= out.endMs) out.ticks.push_back({TabTick::Kind::Bar, at, bar});
            }
            for (double ms : a.beatsMs) {
                const int64_t at = clock.robotAt(ms);
                if (at >= 0 && at <= out.endMs) out.ticks.push_back({TabTick::Kind::Beat, at, 0});
            }
        }
    } else {
        out.source = "A song file holds only what the robot plays: no dropped or moved notes to show";
    }
    if (!out.timed) out.source += ". Times are not known: the notes are spaced by their lengths";
    for (int64_t s = 1; s * 1000 <= out.endMs; ++s) out.ticks.push_back({TabTick::Kind::Second, s * 1000, int(s)});
    // Stable, so at equal starts the song's notes stay ahead of the dropped ones, which were added
    // after them.
    std::stable_sort(out.notes.begin(), out.notes.end(),
                     [](const TabNote& a, const TabNote& b) { return a.startMs < b.startMs; });
    std::stable_sort(out.ticks.begin(), out.ticks.end(),
                     [](const TabTick& a, const TabTick& b) { return a.atMs < b.atMs; });
    return out;
}

std::optional<size_t> NoteNear(const TabLayout& layout, const TabScale& scale, double x, int line, double reachPx) {
    std::optional<size_t> best;
    // Starting from the reach makes it an exclusive limit: a note exactly reachPx away is not
    // found. Among equally near notes of the same kind, the earlier in the layout wins.
    double bestDistance = reachPx;
    for (size_t i = 0; i < layout.notes.size(); ++i) {
        const TabNote& n = layout.notes[i];
        if (n.line != line) continue;
        const double d = std::abs(scale.xOf(n.startMs) - x);
        // A played note wins over a dropped one at the same place.
        if (d < bestDistance || (best && d == bestDistance && layout.notes[*best].faint && !n.faint)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace fretlox
