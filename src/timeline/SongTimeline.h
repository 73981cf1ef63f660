// What a song sounds and when: the song played against the simulated board
// in virtual time, through the same controller as the console. One source of
// truth for the time left, the importer's planner and the renderer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/motion/RobotSettings.h"
#include "core/song/SongFile.h"
#include "core/song/TimeLeft.h"
#include "sim/SimulatedBoard.h"

namespace fretlox {

struct NoteTiming {
    int note = 0;             // 1..n, the song's line order
    int64_t startMs = 0;      // "Playing note N" shows
    int64_t pluckFrameMs = 0;  // its pick frame goes out
};

struct SoundedPluck {
    double atMs = 0;  // the picker crosses the string
    int string = 0;
    int pitch = 0;    // MIDI note number
};

struct SongTimeline {
    bool completed = false;  // reached "Song has been played"
    int64_t lengthMs = 0;    // from "Play Song" to the end text
    std::vector<NoteTiming> notes;
    std::vector<SoundedPluck> plucks;
    std::vector<StringEvent> strings;  // plucks and damps, microseconds from "Play Song"
};

// All times from the moment "Play Song" is pressed on a homed robot, with the
// console's tempo set to `tempoPercent` (25..200) before it, and the robot's
// settings for a song marked for quick strokes.
SongTimeline PlayInVirtualTime(const Song& song, SimulatedBoard::Rates rates = {}, int tempoPercent = 100,
                               const RobotSettings& settings = {});

// When each note starts and the song ends, for the time left; nothing when
// the song does not play to its end in virtual time.
std::optional<SongPrediction> PredictSong(const Song& song, const RobotSettings& settings = {});

}  // namespace fretlox
