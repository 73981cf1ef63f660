// The guitar's six strings as six plucked-string voices: what the board's
// plucks and damps sound like, one sample after another at 44.1 kHz.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "sim/SimulatedBoard.h"

namespace fretlox {

inline constexpr int kSampleRate = 44100;

// The sample a moment falls on, counted from time 0 at sample 0.
constexpr int64_t SampleAtUs(int64_t us) {
    return us >= 0 ? (us * kSampleRate + 500000) / 1000000 : -((-us * kSampleRate + 500000) / 1000000);
}

class GuitarStrings {
public:
    GuitarStrings();
    ~GuitarStrings();
    GuitarStrings(const GuitarStrings&) = delete;
    GuitarStrings& operator=(const GuitarStrings&) = delete;

    // Takes effect at the next sample rendered. A pluck restarts its string
    // at the event's pitch; a damp stops it within a few tens of ms. Events
    // for a string outside 1..6 are ignored.
    void play(const StringEvent& event);
    // Overwrites `out` with the next samples, in full scale: a pluck peaks
    // at -6 dBFS, whatever its string, fret or song.
    void render(std::span<float> out);
    // Every string has died away.
    bool quiet() const;
    // How loud the strings were over the last render, in full scale: the sum
    // of each string's peak, so the mix was no louder.
    double lastPeak() const;
    // All strings silent at once, as after a reset.
    void silence();

private:
    class Voice;
    std::array<std::unique_ptr<Voice>, 6> voices_;
};

}  // namespace fretlox
