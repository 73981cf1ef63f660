// Reads the bytes of a Standard MIDI File (.mid, .midi, .kar) into notes and
// texts on one clock in milliseconds, or says what is wrong and at which byte.
// Knows nothing of the robot: Melody.h picks what it can play.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fretlox {

// A song file is small; anything larger is refused before it is read.
inline constexpr size_t kMaxMidiFileBytes = 16 * 1024 * 1024;
// Notes and texts kept from one file, so a hostile file cannot ask for
// gigabytes. A long piano piece holds a few ten thousand.
inline constexpr size_t kMaxMidiEvents = 500'000;
// Channel 10, as players count, carries the drum kit.
inline constexpr int kDrumChannel = 10;

// Tracks are numbered from 1 in file order and channels from 1 to 16, as
// sequencers show them, here and in every message.
struct MidiNote {
    int trackNumber = 1;
    int channelNumber = 1;
    int pitch = 60;  // MIDI key, 0..127; 60 is middle C
    int velocity = 0;  // of the note-on, 1..127
    int64_t onsetTick = 0;
    int64_t durationTicks = 0;
    double onsetMs = 0;
    double durationMs = 0;
};

enum class MidiTextKind { Text, TrackName, Lyric };

struct MidiText {
    int trackNumber = 1;
    MidiTextKind kind = MidiTextKind::Text;
    int64_t tick = 0;
    double timeMs = 0;
    std::string text;  // UTF-8: kept when it already is, else read as Windows-1252
};

// One entry of the tempo map: from this tick on, a quarter note lasts
// microsecondsPerQuarter, until the next entry.
struct MidiTempo {
    int64_t tick = 0;
    double timeMs = 0;
    int microsecondsPerQuarter = 500'000;
};

// A time-signature event: from this tick on, bars of `numerator` notes of
// 1/`denominator` each.
struct MidiMeter {
    int64_t tick = 0;
    int numerator = 4;
    int denominator = 4;
};

// A program change: from this tick on, the channel of this track plays the
// General MIDI instrument `program` (1..128, as players count).
struct MidiProgram {
    int trackNumber = 1;
    int channelNumber = 1;
    int64_t tick = 0;
    int program = 1;
};

struct MidiFile {
    int format = 0;  // 0 or 1
    int trackCount = 0;
    // The header's time base: ticks per quarter note, or, for a file timed in
    // frames (SMPTE), 0 with framesPerSecond and ticksPerFrame set instead.
    int ticksPerQuarter = 0;
    double framesPerSecond = 0;  // 24, 25, 29.97 or 30
    int ticksPerFrame = 0;
    // In onset order; notes that start together by track, channel and pitch.
    std::vector<MidiNote> notes;
    // Text (0x01), track name (0x03) and lyric (0x05) events, in time order;
    // those at one time by track, then as they stand in the track.
    std::vector<MidiText> texts;
    // Starts at tick 0; every set-tempo event of every track, in tick order.
    // Empty for a file timed in frames, where tempo events do not count.
    std::vector<MidiTempo> tempoMap;
    // Every time-signature event of every track, in tick order; empty when
    // the file has none (4/4 then, as players take it).
    std::vector<MidiMeter> meters;
    // Program changes in tick order.
    std::vector<MidiProgram> programs;
    // A note still sounding at its track's end-of-track lasts until then.
    int notesEndedByTrackEnd = 0;
    double lengthMs = 0;  // the latest end-of-track
};

struct MidiError {
    std::optional<size_t> offset;  // the byte the problem was found at, from 0
    // A whole sentence for the operator, naming the track and byte itself
    // where they help; nothing needs adding to it.
    std::string message;
};

using MidiReadResult = std::variant<MidiFile, MidiError>;

// Formats 0 and 1 are read; format 2 and bad or truncated files are refused,
// a track without its end-of-track event too, so a cut-off file is never
// played as if it were whole. Chunks other than tracks, system-exclusive
// events and meta events other than the texts, tempo and time signature are skipped.
MidiReadResult ReadMidiFile(std::string_view bytes);

}  // namespace fretlox
