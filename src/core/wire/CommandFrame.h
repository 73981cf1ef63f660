// The 8-byte command frame the board understands, and its step-count encoding.
#pragma once

#include <array>
#include <cstdint>

namespace fretlox {

struct ControllerState;

// Lead, control, select, steps high, steps low, direction, spare, terminator 0.
using CommandFrame = std::array<uint8_t, 8>;

// The largest count two step bytes of 1..255 can carry: 254 * 255 + 254.
inline constexpr int kMaxStepCount = 65024;

// Sets stepsHigh/stepsLow so that the board reads (high - 1) * 255 + (low - 1).
// n must lie in 0..kMaxStepCount; callers check counts that come from outside.
void EncodeSteps(ControllerState& state, int n);

// The count a pair of step bytes stands for.
constexpr int DecodeSteps(uint8_t high, uint8_t low) { return (high - 1) * 255 + (low - 1); }

// The frame built from the seven frame fields as they are right now.
CommandFrame BuildFrame(const ControllerState& state);

}  // namespace fretlox
