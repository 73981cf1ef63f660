// The firmware held to the board model: frame scripts sent to both through
// the one board interface, the model in its virtual time and the firmware
// in the emulator's cycle time, their reports and motor positions compared.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/wire/CommandFrame.h"

namespace fretlox {

struct ScriptFrame {
    int64_t atUs;  // when its first byte goes on the line, from power-on
    CommandFrame frame;
    // How many of the frame's bytes go on the line, from its first: fewer
    // for a byte that strays between frames.
    size_t bytes = std::tuple_size_v<CommandFrame>;
};

struct Script {
    std::string name;
    std::vector<ScriptFrame> frames;
    int deadSwitch = 0;  // the motor (1..3) whose switch never closes on both boards; 0: none
    // Resets of both boards (the model's restart), at these times from power-on.
    std::vector<int64_t> resetsAtUs;
    // A switch that bounces as it closes: false closures of this motor's
    // switch (1..3) from fromUs, one of onUs in every periodUs, until toUs.
    // The model's switches do not bounce: the firmware must take no notice.
    struct Bounce {
        int motor = 0;
        int64_t fromUs = 0, toUs = 0, onUs = 0, periodUs = 0;
    };
    Bounce bounce;
};

// The scripts every firmware must answer as the model does. songPath: the
// song whose whole conversation is one of them.
std::vector<Script> ConformanceTable(const std::string& songPath);

// The step interrupt's worst case: all four motors ticking, their moves
// ending at one instant (500 ms after the first frame lands, to the
// microsecond on the line) with a frame waiting behind each.
Script AlignedEndsScript();
// When the aligned moves end, from power-on, and their steps.
inline constexpr int64_t kAlignedEndUs = 5000 + 8320 + 500'000;
inline constexpr std::array<int, 5> kAlignedSteps{0, 200, 393, 140, 240};

struct TimedReport {
    int64_t atUs;  // when it has reached the console
    int code;
    bool operator==(const TimedReport&) const = default;
};

struct ScriptOutcome {
    std::vector<TimedReport> model, firmware;
    std::array<int, 5> modelPositions{}, firmwarePositions{};
    // What differs, one line each; empty when the firmware conforms.
    std::vector<std::string> differences;
    uint64_t worstInterruptCycles = 0;
    int ticksDroppedByModel = 0;
    int64_t endUs = 0;
};

// The line at the firmware's own rate: 16 MHz / (8 × 208) = 9,615 baud.
inline constexpr double kFirmwareLineBytesPerSecond = 16e6 / 16640.0;

// Runs one script on both; whyNot set (and the outcome empty) if the
// firmware will not load or crashes.
ScriptOutcome RunScript(const Script& script, const std::string& elfPath, std::string* whyNot);

// A report matches when its time is within 2 % plus 2 ms of the model's.
bool WithinTolerance(int64_t firmwareUs, int64_t modelUs);

}  // namespace fretlox
