// What a builder sets once for their robot, the same for every song: how long
// the picker's swing to the right takes, how far a quick lift raises the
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

// The swing to the right reports nothing, so the console waits for it: the
// swing's steps at the picker's rate plus the frame's time on the line, with
// a tenth for margin, in whole ms. A line of no rate takes no time.
constexpr int SwingMsFor(double pickerStepsPerSecond, double lineBytesPerSecond) {
    const double swingUs = StrokeOf(StrokeId::PickRight).steps * 1e6 / pickerStepsPerSecond;
    const double frameUs = lineBytesPerSecond > 0
                               ? static_cast<double>(std::tuple_size_v<CommandFrame>) * 1e6 / lineBytesPerSecond
                               : 0;
    // In whole µs first, so 115.5 ms does not become 115.50000000001.
    const double withMarginUs = (swingUs + frameUs) * 1.1;
    const auto whole = static_cast<int64_t>(withMarginUs);
    const int64_t roundedUs = withMarginUs - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
    return static_cast<int>((roundedUs + 999) / 1000);
}

// The robot the defaults are for (the simulated board models it) steps its
// picker 300 times a second, on a line of 960 bytes a second: 116 ms.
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
