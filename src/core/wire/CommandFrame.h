// The 8-byte command frame the board understands, the seven fields it is
// built from, and the step-count encoding.
#pragma once

#include <array>
#include <cstdint>

namespace fretlox {

// Lead, control, select, steps high, steps low, direction, spare, terminator 0.
using CommandFrame = std::array<uint8_t, 8>;

// The seven bytes a frame carries, in frame order. Every sender sets the
// ones it fixes; the rest go out as the last sender left them.
struct FrameFields {
    int16_t leadByte = 0;
    int16_t controlByte = 0;
    int16_t motorSelect = 0;
    int16_t stepsHigh = 0;
    int16_t stepsLow = 0;
    int16_t directionByte = 0;
    int16_t spareByte = 0;

    bool operator==(const FrameFields&) const = default;
};

// Control byte: the drivers are on while this bit is set ("Enable Motors").
inline constexpr int16_t kMotorsEnabledBit = 2;

// Motors by number: 1 across the strings, 2 along the neck, 3 plucks, 4 presses.
inline constexpr int kSelectorMotor = 1;
inline constexpr int kCarriageMotor = 2;
inline constexpr int kPickerMotor = 3;
inline constexpr int kPresserMotor = 4;

// Select byte 2^m + 1 picks motor m; 1 picks none.
constexpr int16_t MotorSelect(int motor) { return static_cast<int16_t>((1 << motor) + 1); }
inline constexpr int16_t kSelectNone = 1;
inline constexpr int16_t kSelectSelector = MotorSelect(kSelectorMotor);  // 3
inline constexpr int16_t kSelectCarriage = MotorSelect(kCarriageMotor);  // 5
inline constexpr int16_t kSelectPicker = MotorSelect(kPickerMotor);      // 9
inline constexpr int16_t kSelectPresser = MotorSelect(kPresserMotor);    // 17

// Direction byte: 1 turns every motor its first way; bit 2^m turns motor m
// the second way (selector towards string 1, carriage towards fret 12,
// picker right, presser down).
inline constexpr int16_t kFirstSense = 1;
constexpr int16_t DirectionBit(int motor) { return static_cast<int16_t>(1 << motor); }

// The largest count two step bytes of 1..255 can carry: 254 * 255 + 254.
inline constexpr int kMaxStepCount = 65024;

// Sets stepsHigh/stepsLow so that the board reads (high - 1) * 255 + (low - 1).
// n must lie in 0..kMaxStepCount; callers check counts that come from outside.
void EncodeSteps(FrameFields& fields, int n);

// The count a pair of step bytes stands for.
constexpr int DecodeSteps(uint8_t high, uint8_t low) { return (high - 1) * 255 + (low - 1); }

// The frame built from the seven fields as they are right now.
CommandFrame BuildFrame(const FrameFields& fields);

}  // namespace fretlox
