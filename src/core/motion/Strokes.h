// The fixed strokes of the presser (motor 4) and the picker (motor 3).
#pragma once

namespace fretlox {

class Wire;

inline constexpr int kPressSteps = 219;
inline constexpr int kLiftSteps = 199;
inline constexpr int kPickRightSteps = 29;
// The picker swings back until the board sees it home; the count only has to be long.
inline constexpr int kPickLeftSteps = 25344;

void PressStroke(Wire& wire);
// The full lift, or a shorter one that leaves the presser just clear of the
// string; the press always runs until the board stops it on the string.
void LiftStroke(Wire& wire, int steps = kLiftSteps);

}  // namespace fretlox
