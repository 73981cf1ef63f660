// Plucks and damps stamped in time, turned into samples: each event takes
// effect on the sample its moment falls on, so what is heard keeps the
// board's timing to a fraction of a millisecond.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/SimulatedBoard.h"
#include "sound/GuitarStrings.h"

namespace fretlox {

class StringRenderer {
public:
    // Events with times in microseconds from sample 0, oldest first (an
    // event out of order sounds at the next sample instead of earlier).
    explicit StringRenderer(std::vector<StringEvent> events);

    // Writes the next out.size() samples.
    void render(std::span<float> out);
    // Samples rendered so far.
    int64_t position() const { return position_; }
    // Every event has been played and every string has died away.
    bool finished() const { return next_ == events_.size() && strings_.quiet(); }
    // How loud the strings were over the last render, in full scale (at
    // least as loud as the mix was).
    double lastPeak() const { return strings_.lastPeak(); }

private:
    std::vector<StringEvent> events_;
    size_t next_ = 0;
    int64_t position_ = 0;
    GuitarStrings strings_;
};

// The whole of it at once: `lengthUs` of sound from time 0.
std::vector<float> RenderStringEvents(std::vector<StringEvent> events, int64_t lengthUs);

}  // namespace fretlox
