// A song's sound, as the robot would make it, written to a WAV file: the song
// played on the simulated board in virtual time, its plucks and damps rendered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/song/SongFile.h"
#include "sim/SimulatedBoard.h"

namespace fretlox {

// How long the last notes may ring on after the song's end, at most: the
// sound ends sooner once every string has died below -60 dBFS, and fades
// out over its last 50 ms when one still rings.
inline constexpr int64_t kRingOutMs = 2000;

struct SongSound {
    bool written = false;
    bool cancelled = false;
    std::string why;         // when not written: what went wrong
    int64_t lengthMs = 0;    // from "Play Song" to "Song has been played"
    int64_t soundMs = 0;     // the file's length: the song and what rings on after it
    int plucks = 0;
};

// Called now and then with the share done, 0..1; returning false cancels.
using SoundProgress = std::function<bool(double done)>;

// At the console's tempo `tempoPercent` (25..200 % of the note lengths' speed).
SongSound WriteSongSound(const Song& song, const std::string& wavPath, int tempoPercent = 100,
                         const SoundProgress& progress = nullptr);

// Plucks and damps (microseconds from the file's start) to a WAV file: to
// `endUs` or the last event, then what still rings, as above. Fills all but
// lengthMs and plucks.
SongSound WriteStringSound(const std::vector<StringEvent>& events, int64_t endUs, const std::string& wavPath,
                           const SoundProgress& progress = nullptr);

}  // namespace fretlox
