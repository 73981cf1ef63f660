// Reads the bytes of a ".song" file into a song, or says which line is wrong.
// Knows nothing of timers or the controller, so tests and fuzzers call it alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fretlox {

// A song holds at most this many notes.
inline constexpr int kMaxNotes = 500;

struct SongNote {
    int16_t board = 0;  // fret number
    int16_t string = 0;
    int16_t lengthMs = 0;
    std::string lyric;  // UTF-8
};

// How the robot moves from note to note. Fixed: after fixed waits (600 ms
// after a lift, 400 ms after a pluck), as every song was played before line 2
// could say otherwise. Quick: as soon as the mechanism allows, overlapping
// what may overlap. Legato: quick, and each note rings until the robot must
// leave it for the next.
enum class StrokeMode { Fixed, Quick, Legato };

constexpr bool IsQuick(StrokeMode mode) { return mode != StrokeMode::Fixed; }

// Line 2 beginning with exactly this, then the end of the line or a blank,
// marks a song for quick strokes; the rest of the line stays free text.
inline constexpr std::string_view kQuickStrokesMarker = "Strokes: quick";
// The quick marker followed by this word, then the end of the line or a
// blank, plays it legato. A console that knows only the quick marker reads
// the word as free text and plays the song with quick strokes.
inline constexpr std::string_view kLegatoWord = "legato";

// The mode line 2 asks for.
StrokeMode StrokeModeOfLine(std::string_view line2);

struct Song {
    // Absent for an empty file, which keeps the title that was there.
    std::optional<std::string> title;
    std::vector<SongNote> notes;
    int lineCount = 0;  // the title and the two free lines count too
    StrokeMode strokes = StrokeMode::Fixed;
};

struct SongError {
    int line = 0;  // from 1; 0 when the file as a whole is the problem
    std::string message;
};

using SongParseResult = std::variant<Song, SongError>;

SongParseResult ParseSong(std::string_view bytes);

// The bytes as UTF-8: kept when they already are, else read as Windows-1252.
std::string DecodeSongText(std::string_view bytes);

// The value of a numeric field: blanks, TABs and line feeds are skipped, the
// longest number at the front is read, and no number at all reads as 0.
double ReadNumber(std::string_view field);

// At most maxCharacters characters of UTF-8 text, cut on a character
// boundary and marked with "…" where something was left out.
std::string ClipText(std::string_view text, size_t maxCharacters);

// UTF-8 text with every control character in sight: a TAB as "<TAB>", any
// other (C0, DEL, C1) as its code, "<U+001B>". For quoting a file's text in
// a message, where a TAB would read as a gap and the others as nothing.
std::string VisibleText(std::string_view text);

// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double value);

}  // namespace fretlox
