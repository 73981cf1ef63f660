// Picks from a read MIDI file the one voice the robot plays: one note at a
// time, every pitch within the neck's reach, each with its syllable of lyric.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/motion/Pitch.h"
#include "core/song/MidiFile.h"

namespace fretlox {

// The pitches the robot can play are those of the neck, kLowestPitch (E2, the
// open sixth string) to kHighestPitch (E5), as MIDI keys: one definition, so
// a file that asks what a place sounds can also read a melody.
// Shifts the automatic transpose tries, in semitones either way.
inline constexpr int kAutoTransposeReach = 24;
// A transpose asked for by hand: beyond four octaves it is a mistake.
inline constexpr int kMaxTransposeSemitones = 48;

struct MelodyOptions {
    // Neither set: the voice (one channel of one track) that holds the most
    // notes, drums left out; ties go to the lower track, then channel.
    // Track only: every channel of that track but the drums. Channel only:
    // that channel across all tracks. Both: that channel of that track.
    // A channel asked for by number is taken even when it is the drums'.
    std::optional<int> trackNumber = std::nullopt;    // from 1, in file order
    std::optional<int> channelNumber = std::nullopt;  // 1..16

    int transposeSemitones = 0;  // shifts every note before octave moves
    // Picks the shift within ±kAutoTransposeReach that needs the fewest octave
    // moves (ties: the smallest shift, then the upward one); overrides
    // transposeSemitones.
    bool autoTranspose = false;

    // Notes that start within this of the first note of a chord belong to it:
    // a played chord is never struck at one instant.
    double chordWindowMs = 25;
    // A syllable placed up to this late still goes to the note just started.
    double lyricLateMs = 25;
    // Read lyrics the karaoke way (text events, "@" headers, "/" and "\"
    // breaks). Also taken when the file itself carries "@K" or "@T" headers;
    // the caller sets it for a ".kar" file.
    bool karaoke = false;
};

struct MelodyNote {
    double onsetMs = 0;
    double durationMs = 0;  // up to the next note's onset at most
    int pitch = 60;         // kLowestPitch..kHighestPitch
    std::string lyric;      // UTF-8; the syllables that go to this note, joined
    bool startsLine = false;       // the lyric begins a new line of text
    bool startsParagraph = false;  // ... and a new verse (karaoke "\")
};

struct Melody {
    std::string title;  // karaoke "@T", else the first track name, else empty
    std::vector<MelodyNote> notes;  // in onset order, never overlapping
    // The voice taken; 0 when the notes come from several.
    int trackNumber = 0;
    int channelNumber = 0;

    int transposeSemitones = 0;  // the shift applied, the chosen one in auto mode
    int chordsReduced = 0;       // chords that became their highest note
    int chordNotesDropped = 0;   // the other notes of those chords
    int octaveMoves = 0;         // notes moved by octaves into the robot's range
    int notesShortened = 0;      // notes cut off where the next one starts
    int syllablesDropped = 0;    // syllables after the last note
};

struct MelodyError {
    std::string message;
};

using MelodyResult = std::variant<Melody, MelodyError>;

// Refuses a file with no notes, with drum notes only, or a chosen track or
// channel that holds none.
MelodyResult ExtractMelody(const MidiFile& file, const MelodyOptions& options = {});

}  // namespace fretlox
