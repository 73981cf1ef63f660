#include "import/TuneArrangement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "import/MidiFile.h"
#include "timeline/SongTimeline.h"

namespace fretlox {
namespace {

constexpr const char* kDroppedWhy =
    "dropped: with the notes kept around it the robot cannot pluck it on time";
constexpr const char* kMovedWhy = "into the range the robot's neck holds";

bool endsWithKar(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".kar") == 0;
}

// The file's time in milliseconds at a tick, by its tempo map.
double MsAtTick(const MidiFile& file, int64_t tick) {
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

// Octaves the arranger moved a melody note by: against the file's note of the
// same voice sounding at its onset, with the tune's transpose taken off.
int OctavesMoved(const MidiFile& file, const Melody& melody, const MelodyNote& note) {
    std::optional<int> best;
    for (const MidiNote& n : file.notes) {
        if (n.onsetMs > note.onsetMs + 1) break;
        if (n.onsetMs < note.onsetMs - 1) continue;
        if (melody.trackNumber && n.trackNumber != melody.trackNumber) continue;
        if (melody.channelNumber && n.channelNumber != melody.channelNumber) continue;
        const int diff = note.pitch - melody.transposeSemitones - n.pitch;
        if (diff % 12 != 0) continue;
        if (!best || std::abs(diff) < std::abs(*best)) best = diff;
    }
    return best ? *best / 12 : 0;
}

}  // namespace

std::optional<TabArrangement> ArrangementOf(const ImportedSongs& imported, std::string_view midiBytes,
                                            const std::string& source, const ImportOptions& options) {
    MidiReadResult read = ReadMidiFile(midiBytes);
    const MidiFile* file = std::get_if<MidiFile>(&read);
    if (!file) return std::nullopt;
    MelodyOptions melodyOptions = options.melody;
    melodyOptions.karaoke = melodyOptions.karaoke || endsWithKar(source);
    MelodyResult extracted = ExtractMelody(*file, melodyOptions);
    const Melody* melody = std::get_if<Melody>(&extracted);
    if (!melody) return std::nullopt;

    TabArrangement out;
    out.source = source;
    std::set<int> dropped;
    for (const DroppedNote& d : imported.report.dropped) dropped.insert(d.note);
    size_t songNotes = 0;
    for (const Song& s : imported.songs) songNotes += s.notes.size();
    int kept = 0;
    for (size_t i = 0; i < melody->notes.size(); ++i) {
        const MelodyNote& m = melody->notes[i];
        TuneNote t;
        t.pitch = m.pitch;
        t.tuneMs = m.onsetMs;
        t.transposeSemitones = melody->transposeSemitones;
        if (dropped.count(static_cast<int>(i + 1)) || static_cast<size_t>(kept) >= songNotes) {
            t.why = kDroppedWhy;
        } else {
            t.songNote = ++kept;
            t.octavesMoved = OctavesMoved(*file, *melody, m);
            if (t.octavesMoved != 0) t.why = kMovedWhy;
        }
        out.notes.push_back(std::move(t));
    }
    AddBarsAndBeats(*file, out);
    return out;
}

std::vector<TabInput> TabsOf(const ImportedSongs& imported, const std::optional<TabArrangement>& arrangement) {
    std::vector<TabInput> out;
    const RobotSettings settings{imported.report.swingMs, imported.report.quickLiftSteps};
    int offset = 0;  // the kept notes of the parts before
    for (size_t p = 0; p < imported.songs.size(); ++p) {
        TabInput input;
        input.song = imported.songs[p];
        input.prediction = PredictSong(input.song, settings);
        const int count = static_cast<int>(input.song.notes.size());
        if (arrangement) {
            TabArrangement part = *arrangement;
            part.notes.clear();
            // A dropped note goes with the part whose kept notes it falls among
            // (the first part takes those before, the last those after).
            double first = -1e300, last = 1e300;
            for (const TuneNote& t : arrangement->notes) {
                if (t.songNote == offset + 1 && p > 0) first = t.tuneMs;
                if (t.songNote == offset + count + 1) last = t.tuneMs;
            }
            for (const TuneNote& t : arrangement->notes) {
                TuneNote mine = t;
                if (t.songNote > offset && t.songNote <= offset + count) {
                    mine.songNote = t.songNote - offset;
                } else if (t.songNote != 0 || t.tuneMs < first || t.tuneMs >= last) {
                    continue;
                }
                part.notes.push_back(std::move(mine));
            }
            input.arrangement = std::move(part);
        }
        offset += count;
        out.push_back(std::move(input));
    }
    return out;
}

}  // namespace fretlox
