// Picks from a read MIDI file the one voice the robot plays: the tune, one
// note at a time, every pitch within the neck's reach, each with its
// syllable of lyric and its weight in the music.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/motion/Pitch.h"
#include "import/MidiFile.h"

namespace fretlox {

// The pitches the robot can play are those of the neck, kLowestPitch (E2, the
// open sixth string) to kHighestPitch (E5), as MIDI keys: one definition, so
// a file that asks what a place sounds can also read a melody.
// Shifts the automatic transpose tries, in semitones either way.
inline constexpr int kAutoTransposeReach = 24;
// A transpose asked for by hand: beyond four octaves it is a mistake.
inline constexpr int kMaxTransposeSemitones = 48;

struct MelodyOptions {
    // Neither set: the voice (one channel of one track, drums left out) that
    // looks most like a tune: mostly one note at a time, in a singing range,
    // named like a tune and not like an accompaniment (VoiceScore); ties go
    // to the lower track, then channel.
    // Track only: every channel of that track but the drums. Channel only:
    // that channel across all tracks. Both: that channel of that track.
    // A channel asked for by number is taken even when it is the drums'.
    std::optional<int> trackNumber = std::nullopt;    // from 1, in file order
    std::optional<int> channelNumber = std::nullopt;  // 1..16

    int transposeSemitones = 0;  // shifts every note before octave moves
    // Picks the shift within ±kAutoTransposeReach that needs the fewest octave
    // moves, then the fewest notes only fret 12 plays (MIDI 76), then the
    // smallest shift, the upward one first; overrides transposeSemitones.
    // Where no shift fits the whole tune, whole phrases move by octaves
    // before single notes do.
    bool autoTranspose = true;

    // A note that starts within this of the note before it belongs to the
    // same event (a chord spread at 10 ms a note, a roll, a grace note before
    // its note), as long as the event spans at most kMaxEventSpanMs. Of an
    // event the robot plays one note: the highest that is no grace note.
    double chordWindowMs = 40;
    // A syllable placed up to this late still goes to the note just started.
    double lyricLateMs = 25;
    // Read lyrics the karaoke way (text events, "@" headers, "/" and "\"
    // breaks). Also taken when the file itself carries "@K" or "@T" headers;
    // the caller sets it for a ".kar" file.
    bool karaoke = false;
};

// A chord or ornament is never longer than this from its first note to its last.
inline constexpr double kMaxEventSpanMs = 100;

struct MelodyNote {
    double onsetMs = 0;
    double durationMs = 0;  // up to the next note's onset at most
    int pitch = 60;         // kLowestPitch..kHighestPitch
    std::string lyric;      // UTF-8; the first syllable that goes to this note
    bool startsLine = false;       // the lyric begins a new line of text
    bool startsParagraph = false;  // ... and a new verse (karaoke "\")
    // What losing the note costs the tune, for an arranger that must drop
    // some: more on the bar and the beat (by the file's time signatures), for
    // long notes and the first of a phrase; little for ornaments (short notes
    // off the beat), less for repeated and passing notes. Above 0.
    double weight = 1;
    int writtenPitch = 60;  // as the file has it, before any transpose
    int octaves = 0;        // moved by this many octaves into reach, up above 0
};

// One voice of a file, as --list shows it.
struct VoiceInfo {
    int trackNumber = 1;
    int channelNumber = 1;
    std::string trackName;  // empty when the track has none
    int program = 0;        // the first General MIDI program, 1..128; 0 for none
    int notes = 0;
    int lowestPitch = 0, highestPitch = 0, medianPitch = 0;
    double chordShare = 0;  // share of its notes struck with another of its own
    bool drums = false;
    // Its top line: the highest note of each of its events (chords, rolls),
    // as the melody would take it.
    int lineNotes = 0;
    int linePitches = 0;      // different pitches in it
    int lineMedianPitch = 0;
    double topShare = 0;      // share of its line's notes no other voice sounds above
    // A voice of one or two pitches, or a quarter as long as the longest line
    // of more, is never taken as the tune while such a line exists.
    bool passedOver = false;
    double score = 0;       // VoiceScore; higher looks more like the tune
};

// Every voice, by track then channel.
std::vector<VoiceInfo> ListVoices(const MidiFile& file);
// How much a voice looks like the tune of its file; `longestLine` is the
// most line notes of any of the file's voices, drums left out.
double VoiceScore(const VoiceInfo& voice, int longestLine);
// The General MIDI family of a program: "piano", "bass", "synth lead", ...
std::string InstrumentFamily(int program);

struct Melody {
    std::string title;  // karaoke "@T", else the first track name, else empty
    std::vector<MelodyNote> notes;  // in onset order, never overlapping
    // The voice taken; 0 when the notes come from several.
    int trackNumber = 0;
    int channelNumber = 0;
    // When the importer chose the voice among several: the next likeliest
    // one and how far below the chosen one's its score is; else 0.
    int runnerUpTrack = 0;
    int runnerUpChannel = 0;
    double scoreMargin = 0;
    int voices = 0;  // the voices it chose among, drums left out; 0 when asked for

    // The tune's own tempo, in quarter notes a minute: the one the file
    // holds longest. 0 for a file timed in frames.
    double beatsPerMinute = 0;

    int transposeSemitones = 0;  // the shift applied, the chosen one in auto mode
    int chordsReduced = 0;       // chords that became their highest note
    int chordNotesDropped = 0;   // the other notes of those chords
    int ornamentsDropped = 0;    // grace notes and short notes of rolls among those
    int octaveMoves = 0;         // notes moved by octaves into the robot's range
    int phrasesMoved = 0;        // phrases moved whole by octaves
    int notesShortened = 0;      // notes cut off where the next one starts
    int syllablesDropped = 0;    // syllables after the last note, or a second one on a note
    std::string trackName;       // the voice's track name, empty when it has none
};

struct MelodyError {
    std::string message;
};

using MelodyResult = std::variant<Melody, MelodyError>;

// Refuses a file with no notes, with drum notes only, or a chosen track or
// channel that holds none.
MelodyResult ExtractMelody(const MidiFile& file, const MelodyOptions& options = {});

}  // namespace fretlox
