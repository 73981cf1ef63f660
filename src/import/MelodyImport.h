// Songs from a MIDI or karaoke file: the melody taken, its fingering planned,
// every line's length measured by playing the song in virtual time, the
// tempo chosen, and a report of what changed and what lands late.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/song/Melody.h"
#include "core/song/SongFile.h"

namespace fretlox {

// A tempo asked for by hand: the melody's times are stretched by 100 / percent.
inline constexpr int kMinImportTempoPercent = 1;
inline constexpr int kMaxImportTempoPercent = 400;

struct ImportOptions {
    // The voice and the transpose; `karaoke` is also taken for a ".kar" name.
    MelodyOptions melody;
    // Nothing: the fastest tempo, up to the melody's own, at which every
    // note lands on time.
    std::optional<int> tempoPercent = 100;
    // A melody longer than a song holds becomes numbered parts instead of a refusal.
    bool split = false;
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
    int notes = 0;
    int chordsReduced = 0;
    int chordNotesDropped = 0;
    int octaveMoves = 0;
    int transposeSemitones = 0;
    int syllables = 0;  // notes that carry a lyric
    int parts = 1;

    int tempoPercent = 100;  // the songs' tempo, as a share of the melody's
    Lateness atTempo;        // measured: the songs played in virtual time
    Lateness atFullTempo;    // planned: the melody at its own tempo
    // The fastest tempo up to 100 % at which every note is planned to land
    // within kOnTimeMs; nothing when none is.
    std::optional<int> onTimeTempoPercent;
    int64_t playingMs = 0;  // "Play Song" to the end, every part
};

struct ImportedSongs {
    std::vector<Song> songs;         // one, or the numbered parts in order
    std::vector<std::string> texts;  // each as ".song" text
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

// One line for a status line, and the whole report, a line per fact.
std::string ReportSummary(const ImportReport& report);
std::string ReportText(const ImportReport& report);

}  // namespace fretlox
