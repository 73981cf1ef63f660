// The four fixed strokes of the presser (motor 4) and the picker (motor 3),
// the alternation of the picker, and the reports that close a note.
#pragma once

#include "core/wire/Context.h"

namespace fretlox {

// Select bytes: 2^m + 1 picks motor m; 1 picks none.
inline constexpr int16_t kSelectNone = 1;
inline constexpr int16_t kSelectSelector = 3;   // motor 1, across the strings
inline constexpr int16_t kSelectCarriage = 5;   // motor 2, along the neck
inline constexpr int16_t kSelectPicker = 9;     // motor 3
inline constexpr int16_t kSelectPresser = 17;   // motor 4

inline constexpr int kPressSteps = 219;
inline constexpr int kLiftSteps = 199;
inline constexpr int kPickRightSteps = 29;
// The picker swings back until the board sees it home; the count only has to be long.
inline constexpr int kPickLeftSteps = 25344;

inline constexpr int kNextNoteAfterPickMs = 400;
inline constexpr int kPickHomeArmDelayMs = 300;

void PressStroke(Context& ctx);
void LiftStroke(Context& ctx);
void PickRight(Context& ctx);
void PickLeft(Context& ctx);
void DoPick(Context& ctx);

void OnTimer3(Context& ctx);  // manual mode's ready-to-pick
void OnTimer5(Context& ctx);  // report 112 counts from now on
void OnPickerHome(Context& ctx);
void OnLiftDone(Context& ctx);
void OnPressDone(Context& ctx);

}  // namespace fretlox
