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
// The arranger's own tempo is the fastest, up to 100 %, that keeps this share
// of the tune's notes.
inline constexpr double kDefaultKeptShare = 0.8;

struct ImportOptions {
    // The voice and the transpose; `karaoke` is also taken for a ".kar" name.
    MelodyOptions melody;
    // The tempo, as a share of the melody's. Nothing: with keepAll, the
    // fastest up to 100 % at which every note lands on time; without, the
    // fastest up to 100 % that keeps kDefaultKeptShare of the notes.
    std::optional<int> tempoPercent = std::nullopt;
    // Every note is written, late where the robot cannot keep up; otherwise
    // a note that cannot land within kOnTimeMs of its time is dropped.
    bool keepAll = false;
    // How the songs are written to be played (their line 2), and the robot's
    // settings the plan counts on (RobotSettings.h: their defaults and
    // limits); unset, the simulated board's.
    StrokeMode strokes = StrokeMode::Quick;
    std::optional<int> swingMs = std::nullopt;
    std::optional<int> quickLiftSteps = std::nullopt;
    // A melody longer than a song holds becomes numbered parts instead of a refusal.
    bool split = false;
};

// A note of the melody the arranger left out.
struct DroppedNote {
    int note = 0;      // from 1, in the melody
    double atMs = 0;   // its onset at the file's tempo
    int pitch = 0;
    double durationMs = 0;
};

struct Lateness {
    int lateNotes = 0;       // plucked more than kOnTimeMs after their time
    int earlyNotes = 0;      // ... before it, after a rest longer than a line can wait
    double worstLateMs = 0;  // 0 when none is late
};

struct ImportReport {
    std::string source;  // the file's name
    int trackNumber = 0;  // the voice taken; 0 when from several
    int channelNumber = 0;
    std::string trackName;
    int voices = 0;       // the file's voices, drums left out, when the importer chose; else 0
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

    int tempoPercent = 100;  // the songs' tempo, as a share of the melody's
    int keptNotes = 0;       // written into the songs
    double keptDurationShare = 1;  // the kept notes' share of the melody's sounding time
    std::vector<DroppedNote> dropped;
    int restsShortened = 0;  // rests longer than a line can wait, timed from their end
    Lateness planned;        // the kept notes as planned at the tempo
    Lateness atTempo;        // measured: the songs played in virtual time
    Lateness atFullTempo;    // planned: the melody at its own tempo
    // The fastest tempo up to 100 % at which every note is planned to land
    // within kOnTimeMs; nothing when none is.
    std::optional<int> onTimeTempoPercent;
    int64_t playingMs = 0;  // "Play Song" to the end, every part
};

struct ImportedSongs {
    std::vector<Song> songs;         // one, or the numbered parts in order, as read back from their texts
    std::vector<std::string> texts;  // each as ".song" text
    // Each part as planned with the robot's times: its kept notes' places,
    // times and plucks, from the part's first pluck.
    std::vector<FingeringPlan> plans;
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
