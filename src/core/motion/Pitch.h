// What a pluck sounds: the open string when the presser is up, the string
// stopped at the carriage's fret when it is down. Standard tuning, string 1
// the high E; pitches are MIDI note numbers.
#pragma once

#include <array>

#include "core/motion/Positions.h"

namespace fretlox {

inline constexpr std::array<int, 7> kOpenStringPitch{64, 64, 59, 55, 50, 45, 40};  // string 0 is string 1's place
inline constexpr int kLowestPitch = 40;   // string 6 open
inline constexpr int kHighestPitch = 76;  // string 1, fret 12

// The entry from 1 on whose place is nearest to the steps; the first of equals.
template <size_t N>
constexpr int NearestPlace(const std::array<int16_t, N>& places, double steps) {
    auto distance = [steps](double place) { return steps > place ? steps - place : place - steps; };
    int best = 1;
    for (int i = 1; i < static_cast<int>(N); ++i)
        if (distance(places[i]) < distance(places[best])) best = i;
    return best;
}

// The string whose place is nearest to the selector's position in steps.
constexpr int StringAtSteps(double steps) { return NearestPlace(kStringSteps, steps); }

// The fret the presser stops a string at with the carriage at these steps:
// the nearest fret place; frets 0 and 1 share a place, and pressed it is fret 1.
constexpr int FretAtSteps(double steps) { return NearestPlace(kFretSteps, steps); }

constexpr int SoundedPitch(int string, int fret, bool pressed) {
    const int open = kOpenStringPitch[static_cast<size_t>(string >= 0 && string <= 6 ? string : 1)];
    return pressed ? open + fret : open;
}

}  // namespace fretlox
