// What a builder sets once for their robot, the same for every song: how long
// the picker's swing to the right takes, how far a quick lift raises the
// presser above the string, and how slowly each motor may step.
#pragma once

#include <array>

namespace fretlox {

// The swing to the right reports nothing, so the console waits for it: 29
// steps at the picker's 300 steps a second plus the frame's 8.3 ms on the
// line, with a tenth for margin.
inline constexpr int kDefaultSwingMs = 116;
// Clear of the 30 steps above the string within which the presser still
// touches it, and a sixth of the full lift's travel.
inline constexpr int kDefaultQuickLiftSteps = 40;
// Steps a second of motors 1..4 at their slowest: half the simulated
// board's rates (400, 800, 300, 600), so a move is taken to last at most
// twice its time there. A report that has not come by then never will.
inline constexpr std::array<int, 5> kDefaultSlowestStepsPerSecond{0, 200, 400, 150, 300};

struct RobotSettings {
    int swingMs = kDefaultSwingMs;
    int quickLiftSteps = kDefaultQuickLiftSteps;
    // Index 1..4 by motor number; 0 is unused.
    std::array<int, 5> slowestStepsPerSecond = kDefaultSlowestStepsPerSecond;
    bool operator==(const RobotSettings&) const = default;
};

}  // namespace fretlox
