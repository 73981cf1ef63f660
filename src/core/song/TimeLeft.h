// How long a song has left: the prediction made by playing it in virtual
// time, with the note lengths scaled by the tempo and the whole corrected by
// how the real robot has kept to the prediction so far.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/motion/RobotSettings.h"
#include "core/song/SongFile.h"

namespace fretlox {

inline constexpr int kMinTempoPercent = 25;
inline constexpr int kMaxTempoPercent = 200;
inline constexpr int kTempoStepPercent = 5;

// What a note waits at a tempo: its length × 100 / tempo, at least 1 ms.
int64_t ScaledLengthMs(int lengthMs, int tempoPercent);

struct SongPrediction {
    std::vector<int64_t> noteStartMs;  // from "Play Song", one per note
    int64_t endMs = 0;                 // the end text
};

// Told a song, says when its notes start; nothing when it cannot tell.
using SongPredictor = std::function<std::optional<SongPrediction>(const Song&, const RobotSettings&)>;

// "1:05": minutes and seconds, rounded up so the end reads 0:00 only there.
std::string FormatMinutes(int64_t ms);

class TimeLeft {
public:
    TimeLeft() = default;
    TimeLeft(const SongPrediction& prediction, std::vector<int> lengthsMs);

    bool known() const { return !durationsMs_.empty(); }
    // Note k (1-based) starts now, at the given tempo, elapsedMs after "Play
    // Song" (pauses not counted). Returns the time left from now.
    int64_t startNote(int k, int tempoPercent, int64_t elapsedMs);
    // The time left from note k's start with the rest at this tempo.
    int64_t fromNoteStart(int k, int tempoPercent) const;

private:
    int64_t durationAt(int k, int tempoPercent) const;

    std::vector<int64_t> durationsMs_;  // note k's start to the next one's, at 100 %
    std::vector<int> lengthsMs_;
    std::vector<int> tempoUsed_;        // per note started
    double ratio_ = 1.0;                // observed / predicted so far
};

}  // namespace fretlox
