// What the motor panel's step entries accept: the keys they let through as
// typed, and the count a finished entry stands for.
#pragma once

#include <optional>
#include <string>

namespace fretlox {

// The step count an entry stands for, or nothing when it is not a plain
// number from 0 to the largest count a frame carries. Empty reads as 0.
std::optional<int> ReadStepEntry(const std::string& text);

// The characters the entries let through as typed: digits and Backspace.
constexpr bool IsStepEntryKey(char32_t c) { return (c >= U'0' && c <= U'9') || c == 8; }

}  // namespace fretlox
