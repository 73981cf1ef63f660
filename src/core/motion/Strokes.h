// The fixed strokes of the presser (motor 4) and the picker (motor 3), each
// sent as the stroke table (core/wire/StrokeTable.h) has it.
#pragma once

#include "core/wire/StrokeTable.h"

namespace fretlox {

class Wire;

// The stroke with its own count, or with `steps`: its motor, count and
// direction, and its lead where it sets one. The line is left at rest (no
// motor, no steps) for the next sender, with the lead the stroke leaves.
void SendStroke(Wire& wire, const Stroke& stroke);
void SendStroke(Wire& wire, const Stroke& stroke, int steps);

void PressStroke(Wire& wire);
// The full lift, or a shorter one that leaves the presser just clear of the
// string; the press always runs until the board stops it on the string.
void LiftStroke(Wire& wire, int steps = StrokeOf(StrokeId::Lift).steps);

}  // namespace fretlox
