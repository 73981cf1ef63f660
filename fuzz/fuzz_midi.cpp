// Any bytes as a MIDI file: the reader must answer with a file or a refusal,
// and the melody taken from a file it accepts must keep its promises.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "import/Melody.h"
#include "import/MidiFile.h"

using namespace fretlox;

namespace {

// The abort is what the fuzzer sees as a crash, so it keeps the input; unlike assert, it still
// works with NDEBUG defined.
void check(bool promise) {
    if (!promise) std::abort();
}

void checkFile(const MidiFile& file) {
    check(file.format == 0 || file.format == 1);
    check(file.trackCount >= 1);
    // Comparing the two truths with != is an exclusive or: exactly one of the time bases must be
    // positive, never both or neither.
    check((file.ticksPerQuarter > 0) != (file.ticksPerFrame > 0));
    check(file.notes.size() + file.texts.size() <= kMaxMidiEvents);
    check(std::isfinite(file.lengthMs) && file.lengthMs >= 0);
    for (size_t i = 0; i < file.notes.size(); ++i) {
        const MidiNote& n = file.notes[i];
        check(n.trackNumber >= 1 && n.trackNumber <= file.trackCount);
        check(n.channelNumber >= 1 && n.channelNumber <= 16);
        check(n.pitch >= 0 && n.pitch <= 127 && n.velocity >= 1 && n.velocity <= 127);
        check(n.durationTicks >= 0 && std::isfinite(n.onsetMs) && n.durationMs >= 0);
        // The slack covers rounding in the sum: a relative part for long files, and an absolute
        // one that still holds when the length is 0.
        check(n.onsetMs + n.durationMs <= file.lengthMs * (1 + 1e-12) + 1e-9);
        // Equal onsets pass, since the notes of a chord start together.
        if (i > 0) check(file.notes[i - 1].onsetTick <= n.onsetTick && file.notes[i - 1].onsetMs <= n.onsetMs);
    }
    for (size_t i = 1; i < file.texts.size(); ++i) check(file.texts[i - 1].timeMs <= file.texts[i].timeMs);
    // Strict, unlike the notes and texts: two tempo entries may not share a tick.
    for (size_t i = 1; i < file.tempoMap.size(); ++i) check(file.tempoMap[i - 1].tick < file.tempoMap[i].tick);
}

// A refusal is a valid answer here as long as it says why.
void checkMelody(const MidiFile& file, const MelodyOptions& options) {
    const MelodyResult result = ExtractMelody(file, options);
    if (const auto* error = std::get_if<MelodyError>(&result)) {
        check(!error->message.empty());
        return;
    }
    const Melody& m = std::get<Melody>(result);
    check(!m.notes.empty());
    check(m.notes.size() + static_cast<size_t>(m.chordNotesDropped) <= file.notes.size());
    // Each chord reduced must have lost at least one note.
    check(m.chordsReduced <= m.chordNotesDropped);
    check(m.octaveMoves >= 0 && static_cast<size_t>(m.octaveMoves) <= m.notes.size());
    check(std::abs(m.transposeSemitones) <= (options.autoTranspose ? kAutoTransposeReach : kMaxTransposeSemitones));
    for (size_t i = 0; i < m.notes.size(); ++i) {
        const MelodyNote& n = m.notes[i];
        check(n.pitch >= kLowestPitch && n.pitch <= kHighestPitch);
        check(n.durationMs >= 0);
        if (i + 1 < m.notes.size()) {
            // A note cut at the next onset may end a rounding error past it.
            const double next = m.notes[i + 1].onsetMs;
            // Onsets must strictly rise, so no two melody notes start together.
            check(n.onsetMs < next && n.onsetMs + n.durationMs <= next + 1e-9 * (1 + next));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const MidiReadResult result = ReadMidiFile(bytes);
    if (const auto* error = std::get_if<MidiError>(&result)) {
        check(!error->message.empty());
        // An offset equal to the size is allowed: it points just past the last byte.
        check(!error->offset || *error->offset <= size);
        return 0;
    }
    // Reading the last byte below relies on an empty input having been refused above.
    const MidiFile& file = std::get<MidiFile>(result);
    checkFile(file);

    // The last byte, most often the end-of-track's, picks the options.
    const uint8_t pick = data[size - 1];
    checkMelody(file, {});
    MelodyOptions options;
    // Only odd picks get here, so pick % 4 is 1 or 3 and the track 2 or 4, which may be more than
    // the file has.
    if (pick & 1) options.trackNumber = 1 + pick % 4;
    // These bits overlap the flags below: pick 14 gives channel 4, with autoTranspose and karaoke
    // both on.
    if (pick & 2) options.channelNumber = 1 + (pick >> 2) % 16;
    options.autoTranspose = pick & 4;
    // The range is -48 to 48; pick 14 gives -34.
    options.transposeSemitones = static_cast<int>(pick % 97) - 48;
    options.karaoke = pick & 8;
    checkMelody(file, options);
    return 0;
}
