// The tablature of a song as data: each note's fret on its line at the time
// the robot will start it, the lyric under it, the seconds, bars and beats,
// and the notes an arrangement left out. The window paints it and the tab
// files are written from it; nothing here knows how.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/song/SongFile.h"
#include "core/song/TimeLeft.h"
#include "tab/TabArrangement.h"

namespace fretlox {

inline constexpr int kTabLines = 6;

struct TabNote {
    int note = 0;       // the song's note, from 1; 0 for a note the arranger dropped
    int64_t startMs = 0;  // from "Play Song", when the robot starts on it
    int64_t endMs = 0;    // when the next note starts, or the song ends
    int line = 0;       // 0..5 from the top: string 1 on top, as tabs are written
    std::string label;  // the fret, as the tab writes it
    std::string lyric;
    bool faint = false;  // dropped: shown, never played
    bool moved = false;  // moved by octaves on its own by the arranger
    std::string hover;   // its pitch, its time in the tune, and what became of it
};

struct TabTick {
    enum class Kind { Second, Bar, Beat };
    Kind kind = Kind::Second;
    int64_t atMs = 0;
    int number = 0;  // the second or the bar; 0 for a beat
};

struct TabInput {
    Song song;
    // When the song's notes start at 100 %, as the time left is foretold.
    std::optional<SongPrediction> prediction;
    int tempoPercent = 100;
    // The tune the song was arranged from; none for a song file.
    std::optional<TabArrangement> arrangement;
};

struct TabLayout {
    std::string title;
    // Said above the tab: where the notes came from, or why none are faint.
    std::string source;
    std::vector<TabNote> notes;  // by start, the song's notes and the dropped ones
    std::vector<TabTick> ticks;  // by time
    int64_t endMs = 0;           // the song's end
    bool timed = true;           // the times come from the prediction
    int songNotes = 0;

    // The song's note k (from 1) in `notes`; -1 when there is none.
    int indexOfNote(int k) const;
};

TabLayout LayOutTab(const TabInput& input);

// A pitch as musicians name it: "E4" for MIDI key 64, "C#5" for 73.
std::string PitchName(int pitch);
// "1:05.3": minutes, seconds and tenths.
std::string TuneTime(double ms);

// Where time falls across the page: milliseconds to pixels and back.
struct TabScale {
    double pixelsPerSecond = 80;
    double leftPx = 0;  // where time 0 is
    double xOf(int64_t ms) const { return leftPx + static_cast<double>(ms) * pixelsPerSecond / 1000.0; }
    int64_t msAt(double x) const { return static_cast<int64_t>((x - leftPx) * 1000.0 / pixelsPerSecond); }
};

// The steps the zoom takes, in pixels per second, and the one a tab opens at.
inline constexpr double kZoomSteps[] = {10, 15, 20, 30, 40, 60, 80, 120, 160, 240, 320};
inline constexpr int kDefaultZoom = 6;

// The layout's notes near `x` on `line` under `scale`, nearest first, within
// `reachPx`: what a click or a hover finds.
std::optional<size_t> NoteNear(const TabLayout& layout, const TabScale& scale, double x, int line, double reachPx);

}  // namespace fretlox
