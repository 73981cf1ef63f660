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
void LiftStroke(Wire& wire);

}  // namespace fretlox
