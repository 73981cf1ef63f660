// Songs from a MIDI or karaoke file: the melody taken, arranged for the robot
// (the notes it can land on time kept, the others dropped by their weight in
// the tune, or every note kept at a slower tempo), every line's length
// measured by playing the song in virtual time, and a report of what changed,
// what was dropped and what lands late.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/song/SongFile.h"
#include "import/Fingering.h"
#include "import/Melody.h"

namespace fretlox {

// A tempo asked for by hand: the melody's times are stretched by 100 / percent.
inline constexpr int kMinImportTempoPercent = 1;
inline constexpr int kMaxImportTempoPercent = 400;
// The arranger's own tempo is the fastest, up to 100 %, at which the kept
// notes carry this share of the tune's weight (MelodyNote::weight) ...
inline constexpr double kDefaultKeptWeight = 0.9;
// ... but never slower than this: below it a march is a dirge, and the
// arranger drops what it must at this tempo instead.
inline constexpr int kSlowestOwnTempoPercent = 40;
// The tempi whose kept share the report gives, beside the one written.
inline constexpr int kCurveTempi[] = {40, 60, 80, 100};

struct ImportOptions {
    // The voice and the transpose; `karaoke` is also taken for a ".kar" name.
    MelodyOptions melody;
    // The tempo, as a share of the melody's. Nothing: with keepAll, the
    // fastest up to 100 % at which every note lands on time; without, the
    // fastest from kSlowestOwnTempoPercent up to 100 % at which the kept
    // notes carry keptWeight of the tune's weight (kSlowestOwnTempoPercent
    // when none does).
    std::optional<int> tempoPercent = std::nullopt;
    double keptWeight = kDefaultKeptWeight;  // above 0, at most 1
    // Every note is written, late where the robot cannot keep up; otherwise
    // a note that cannot land within windowMs of its time is dropped.
    bool keepAll = false;
    // How far from its time a pluck still lands on time, in ms
    // (kMinLandingWindowMs to kMaxLandingWindowMs).
    int windowMs = static_cast<int>(kOnTimeMs);
    // How the songs are written to be played (their line 2), and the robot's
    // settings the plan counts on (RobotSettings.h: their defaults and
    // limits); unset, the simulated board's.
    StrokeMode strokes = StrokeMode::Quick;
    std::optional<int> swingMs = std::nullopt;
    std::optional<int> quickLiftSteps = std::nullopt;
    // A melody longer than a song holds becomes numbered parts; without,
    // it is refused.
    bool split = true;
};

// A note of the melody the arranger left out.
struct DroppedNote {
    int note = 0;      // from 1, in the melody
    double atMs = 0;   // its onset at the file's tempo
    int pitch = 0;
    double durationMs = 0;
};

struct Lateness {
    int lateNotes = 0;       // plucked later than the landing window after their time
    int earlyNotes = 0;      // ... before it, after a rest longer than a line can wait
    double worstLateMs = 0;  // 0 when none is late
};

// The kept share of the tune at one tempo.
struct CurvePoint {
    int tempoPercent = 100;
    int keptNotes = 0;
    double weightShare = 1;    // of the tune's weight
    double durationShare = 1;  // of its sounding time
};

// How sure the importer is of the voice it took as the tune.
enum class VoiceCertainty {
    Asked,   // chosen by hand
    Only,    // the file has no other voice
    Sure,    // far ahead of the next likeliest
    Likely,  // ahead
    Unsure,  // close: --list and --voice are worth a look
};

struct ImportReport {
    std::string source;  // the file's name
    int trackNumber = 0;  // the voice taken; 0 when from several
    int channelNumber = 0;
    std::string trackName;
    int voices = 0;       // the file's voices, drums left out, when the importer chose; else 0
    VoiceCertainty certainty = VoiceCertainty::Asked;
    int runnerUpTrack = 0;  // the next likeliest voice, when the importer chose among several
    int runnerUpChannel = 0;
    double scoreMargin = 0;  // the chosen voice's score above the runner-up's
    int notes = 0;        // the melody's
    int ornamentsDropped = 0;
    int phrasesMoved = 0;
    int chordsReduced = 0;
    int chordNotesDropped = 0;
    int octaveMoves = 0;
    int transposeSemitones = 0;
    int syllables = 0;  // notes that carry a lyric
    int parts = 1;

    StrokeMode strokes = StrokeMode::Quick;
    int swingMs = 0;      // the settings planned with, under quick strokes
    int quickLiftSteps = 0;
    bool keepAll = false;
    int windowMs = static_cast<int>(kOnTimeMs);
    double keptWeightAsked = kDefaultKeptWeight;
    // The tempo was floored at kSlowestOwnTempoPercent: no faster one keeps the weight asked.
    bool atSlowestOwnTempo = false;

    int tempoPercent = 100;  // the songs' tempo, as a share of the melody's
    // The tune's own tempo in quarter notes a minute, the one its file holds
    // longest; 0 for a file timed in frames.
    double beatsPerMinute = 0;
    int keptNotes = 0;       // written into the songs
    double keptDurationShare = 1;  // the kept notes' share of the melody's sounding time
    double keptWeightShare = 1;    // ... and of its weight
    std::vector<CurvePoint> curve;  // at kCurveTempi, without keep all
    std::vector<DroppedNote> dropped;
    int restsShortened = 0;  // rests longer than a line can wait, timed from their end
    Lateness planned;        // the kept notes as planned at the tempo
    Lateness atTempo;        // measured: the songs played in virtual time
    Lateness atFullTempo;    // planned: the melody at its own tempo
    // The fastest tempo up to 100 % at which every note is planned to land
    // within the window; nothing when none is.
    std::optional<int> onTimeTempoPercent;
    int64_t playingMs = 0;  // "Play Song" to the end, every part
};

// What became of one note of the melody, for a view that shows the kept,
// dropped and moved notes beside each other.
struct NoteFate {
    int note = 0;          // from 1, in the melody
    double atMs = 0;       // its onset at the file's tempo
    double durationMs = 0;
    int writtenPitch = 60;  // as the file has it
    int pitch = 60;         // as the robot plays it
    int transposeSemitones = 0;  // the whole tune's shift
    int octaves = 0;        // then moved by this many octaves (up above 0) into the neck's reach
    double weight = 1;
    bool kept = true;
    int part = 0;          // from 1: the song it is in; 0 when dropped
    int line = 0;          // from 1: its note in that song; 0 when dropped
    std::string why;       // plain words: why it was dropped or moved, empty when neither
};

struct ImportedSongs {
    std::vector<Song> songs;         // one, or the numbered parts in order, as read back from their texts
    std::vector<std::string> texts;  // each as ".song" text
    // Each part as planned with the robot's times: its kept notes' places,
    // times and plucks, from the part's first pluck.
    std::vector<FingeringPlan> plans;
    std::vector<NoteFate> fates;  // one per note of the melody, in order
    ImportReport report;
};

struct ImportError {
    std::string message;
    bool tooLong = false;  // more notes than a song holds, and no split asked for
};

using ImportResult = std::variant<ImportedSongs, ImportError>;

// `source` names where the melody came from, for the report and the song's
// free lines; its name without the extension is the title when the melody has none.
ImportResult ImportMelody(const Melody& melody, const std::string& source, const ImportOptions& options = {});
// The bytes of a Standard MIDI File; a name ending in ".kar" reads its lyrics the karaoke way.
ImportResult ImportMidi(std::string_view bytes, const std::string& source, const ImportOptions& options = {});
ImportResult ImportMidiFile(const std::string& path, const ImportOptions& options = {});

// ".mid", ".midi" and ".kar", in any case.
bool IsMidiFileName(std::string_view path);

// Every voice of a MIDI file, a line each, the one the importer takes marked;
// or why the file cannot be read.
std::variant<std::string, ImportError> ListVoicesText(std::string_view bytes);

// One line for a status line, and the whole report, a line per fact.
std::string ReportSummary(const ImportReport& report);
std::string ReportText(const ImportReport& report);

}  // namespace fretlox
