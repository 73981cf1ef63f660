// What a builder sets once for their robot, the same for every song: how long
// the picker's swing to the right takes, and how far a quick lift raises the
// presser above the string.
#pragma once

namespace fretlox {

// The swing to the right reports nothing, so the console waits for it: 29
// steps at the picker's 300 steps a second plus the frame's 8.3 ms on the
// line, with a tenth for margin.
inline constexpr int kDefaultSwingMs = 116;
// Clear of the 30 steps above the string within which the presser still
// touches it, and a sixth of the full lift's travel.
inline constexpr int kDefaultQuickLiftSteps = 40;

struct RobotSettings {
    int swingMs = kDefaultSwingMs;
    int quickLiftSteps = kDefaultQuickLiftSteps;
    bool operator==(const RobotSettings&) const = default;
};

}  // namespace fretlox
