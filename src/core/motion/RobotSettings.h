// What a builder sets once for their robot, the same for every song: how long
// the picker's swing takes, how far a quick lift raises the
// presser above the string, and how slowly each motor may step. Each has its
// one name, default and limits here, for the console's settings, the
// importer's options and the simulated board alike.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>

#include "core/wire/CommandFrame.h"
#include "core/wire/StrokeTable.h"

namespace fretlox {

// The swing to the right reports nothing, so the console waits for it: from
// the pick frame to the next frame for the picker, the selector or the
// carriage, whose time on the line is the pick frame's own, the swing's steps
// at the picker's rate, in whole ms rounded up so that the next frame lands
// once the swing has ended. The line's rate cancels out: both frames take
// it alike.
constexpr int SwingMsFor(double pickerStepsPerSecond, double /*lineBytesPerSecond*/) {
    const double swingUs = StrokeOf(StrokeId::PickRight).steps * 1e6 / pickerStepsPerSecond;
    // In whole µs first, so 96.6667 ms does not become 96.66670000001.
    const auto whole = static_cast<int64_t>(swingUs);
    const int64_t roundedUs = swingUs - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
    return static_cast<int>((roundedUs + 999) / 1000);
}

// The step of a swing that crosses the string: the string lies halfway
// through the swing's 29 steps, and the picker crosses it on step 15.
inline constexpr int kPickCrossingStep = (StrokeOf(StrokeId::PickRight).steps + 1) / 2;

// From a pick frame to a lift frame that lands once the pick has sounded: the
// swing's share up to its crossing step, rounded up. The pick frame and the
// lift take the same time on the line.
constexpr int LiftAfterPickMsFor(int swingMs) {
    constexpr int steps = StrokeOf(StrokeId::PickRight).steps;
    return (swingMs * kPickCrossingStep + steps - 1) / steps;
}

// The robot the defaults are for (the simulated board models it) steps its
// picker 300 times a second: 29 steps in 96.7 ms, 97 in whole ms.
inline constexpr int kDefaultSwingMs = SwingMsFor(300, 960);
// A swing longer than 2 s is a typing slip, not a robot.
inline constexpr int kMinSwingMs = 1;
inline constexpr int kMaxSwingMs = 2000;

// Clear of the 30 steps above the string within which the presser still
// touches it, and a sixth of the full lift's travel.
inline constexpr int kDefaultQuickLiftSteps = 40;
// A lift past the presser's travel, from the string to its top, is a slip too.
inline constexpr int kMinQuickLiftSteps = 1;
inline constexpr int kMaxQuickLiftSteps = kPresserTravelSteps;

constexpr bool IsSwingMs(int ms) { return ms >= kMinSwingMs && ms <= kMaxSwingMs; }
constexpr bool IsQuickLiftSteps(int steps) { return steps >= kMinQuickLiftSteps && steps <= kMaxQuickLiftSteps; }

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
