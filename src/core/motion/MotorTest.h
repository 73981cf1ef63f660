// The motor test panel: start a motor for a typed count, stop it, set its
// turning sense, and count the board's step reports.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/wire/Context.h"

namespace fretlox {

inline constexpr int kMotorCount = 4;

// The value a direction box m puts into the direction byte when checked.
constexpr int16_t DirectionBit(int motor) { return static_cast<int16_t>(1 << motor); }
constexpr int16_t MotorSelect(int motor) { return static_cast<int16_t>((1 << motor) + 1); }

// The step count an entry stands for, or nothing when it is not a plain
// number from 0 to kMaxStepCount. Empty reads as 0.
std::optional<int> ReadStepEntry(const std::string& text);

// The characters the entries let through as typed: digits and Backspace.
constexpr bool IsStepEntryKey(char32_t c) { return (c >= U'0' && c <= U'9') || c == 8; }

class MotorTest {
public:
    void On(Context& ctx, int motor, const std::string& entryText);
    void Off(Context& ctx, int motor);
    void DirectionClick(Context& ctx, int motor, bool checked);
    // The board reports each step of a test move; the counter shows the total.
    void OnTick(Context& ctx, int motor);

private:
    std::array<long long, kMotorCount + 1> counters_{};
};

}  // namespace fretlox
