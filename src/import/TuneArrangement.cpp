/*
 * Turns an import's result into what the tab draws: the reported notes with their places in the
 * songs, and the bars and beats of the MIDI file. ArrangementOf numbers the kept notes through the
 * whole tune, PartOf cuts one part out and numbers it from 1 again, and TabsOf pairs each part
 * with its predicted playing. Both numberings lean on the notes staying in the order the import
 * reported them.
 */
#include "import/TuneArrangement.h"

#include <algorithm>

#include "import/MidiFile.h"
#include "timeline/SongTimeline.h"

namespace fretlox {
namespace {

// The file's time in milliseconds at a tick, by its tempo map.
double MsAtTick(const MidiFile& file, int64_t tick) {
    // The last entry at or before the tick wins, so the map has to be in tick order. With 480
    // ticks to the quarter and 500,000 microseconds per quarter, a tick 240 past the entry lies
    // 250 ms after its timeMs.
    const MidiTempo* tempo = nullptr;
    for (const MidiTempo& t : file.tempoMap)
        if (t.tick <= tick) tempo = &t;
    if (!tempo) return 0;
    return tempo->timeMs + double(tick - tempo->tick) * tempo->microsecondsPerQuarter / file.ticksPerQuarter / 1000.0;
}

// Bars and beats by the file's time signatures, up to its end; none for a
// file without one, or timed in frames.
void AddBarsAndBeats(const MidiFile& file, TabArrangement& out) {
    if (file.meters.empty() || file.ticksPerQuarter <= 0 || file.tempoMap.empty()) return;
    int64_t lastTick = 0;
    for (const MidiNote& n : file.notes) lastTick = std::max(lastTick, n.onsetTick + n.durationTicks);
    size_t m = 0;
    MidiMeter meter;  // 4/4 until the first signature
    int64_t tick = 0;
    while (tick <= lastTick && out.beatsMs.size() < 100'000) {
        while (m < file.meters.size() && file.meters[m].tick <= tick) meter = file.meters[m++];
        // An eighth-note beat at 480 ticks to the quarter is 480 * 4 / 8 = 240 ticks. The floor of
        // 1 keeps the tick moving; without it the outer loop could stop only at its beat limit.
        const int64_t beat = std::max<int64_t>(1, int64_t(file.ticksPerQuarter) * 4 / std::max(1, meter.denominator));
        out.barsMs.push_back(MsAtTick(file, tick));
        for (int b = 0; b < std::max(1, meter.numerator); ++b) {
            out.beatsMs.push_back(MsAtTick(file, tick));
            tick += beat;
            // A signature that starts inside a bar starts a bar of its own.
            if (m < file.meters.size() && file.meters[m].tick <= tick) break;
        }
    }
}

}  // namespace

std::optional<TabArrangement> ArrangementOf(const ImportedSongs& imported, std::string_view midiBytes) {
    if (imported.fates.empty()) return std::nullopt;
    // Where each part's notes start among the kept notes of the whole tune.
    std::vector<int> before{0};
    for (const Song& s : imported.songs) before.push_back(before.back() + static_cast<int>(s.notes.size()));

    TabArrangement out;
    out.source = imported.report.source;
    for (const NoteFate& fate : imported.fates) {
        TuneNote t;
        t.pitch = fate.pitch;
        t.tuneMs = fate.atMs;
        t.octavesMoved = fate.octaves;
        t.transposeSemitones = fate.transposeSemitones;
        t.why = fate.why;
        const size_t part = static_cast<size_t>(fate.part);
        // A dropped note, or one whose part or line lies outside the songs, keeps the default part
        // and songNote.
        if (fate.kept && part >= 1 && part < before.size() && fate.line >= 1 &&
            fate.line <= before[part] - before[part - 1]) {
            t.part = fate.part;
            t.songNote = before[part - 1] + fate.line;
        }
        out.notes.push_back(std::move(t));
    }
    MidiReadResult read = ReadMidiFile(midiBytes);
    if (const MidiFile* file = std::get_if<MidiFile>(&read)) AddBarsAndBeats(*file, out);
    return out;
}

TabArrangement PartOf(const TabArrangement& whole, int part) {
    TabArrangement out = whole;
    out.notes.clear();
    double first = -1e300, last = 1e300;
    int offset = -1;  // the kept notes of the parts before
    for (const TuneNote& t : whole.notes) {
        // The part's first kept note sets the offset: if it is songNote 6, the offset is 5 and
        // songNote 7 becomes 2.
        if (t.part == part && offset < 0) {
            offset = t.songNote - 1;
            if (part > 1) first = t.tuneMs;
        }
        if (t.part == part + 1 && last == 1e300) last = t.tuneMs;
    }
    for (const TuneNote& t : whole.notes) {
        TuneNote mine = t;
        // Dropped notes are taken from first up to but not including last, so one at the very time
        // the next part starts goes to that part alone.
        if (t.part == part) {
            mine.songNote = t.songNote - offset;
        } else if (t.part != 0 || t.tuneMs < first || t.tuneMs >= last) {
            continue;
        }
        out.notes.push_back(std::move(mine));
    }
    return out;
}

std::vector<TabInput> TabsOf(const ImportedSongs& imported, const std::optional<TabArrangement>& arrangement) {
    std::vector<TabInput> out;
    const RobotSettings settings{imported.report.swingMs, imported.report.quickLiftSteps};
    for (size_t p = 0; p < imported.songs.size(); ++p) {
        TabInput input;
        input.song = imported.songs[p];
        input.prediction = PredictSong(input.song, settings);
        if (arrangement) input.arrangement = PartOf(*arrangement, static_cast<int>(p + 1));
        out.push_back(std::move(input));
    }
    return out;
}

}  // namespace fretlox
