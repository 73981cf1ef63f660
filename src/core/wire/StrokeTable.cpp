/*
 * Matches a frame to its stroke table row by motor, lead and direction, then decides whether that
 * row names it for the operator.
 */
#include "core/wire/StrokeTable.h"

namespace fretlox {
namespace {

constexpr bool rowsInIdOrder() {
    for (size_t i = 0; i < kStrokes.size(); ++i)
        if (static_cast<size_t>(kStrokes[i].id) != i) return false;
    return true;
}
static_assert(rowsInIdOrder(), "StrokeOf reads a row by its id");

bool fits(const Stroke& stroke, const CommandFrame& f) {
    if (f[2] != stroke.select()) return false;
    if (stroke.lead != kCarriedLead && f[0] != stroke.lead) return false;
    const bool second = (f[5] & DirectionBit(stroke.motor)) != 0;
    return stroke.sense == Sense::Either || second == (stroke.sense == Sense::Second);
}

}  // namespace

const Stroke* StrokeTakenFor(const CommandFrame& f) {
    if (DecodeSteps(f[3], f[4]) <= 0) return nullptr;
    // The first fit wins: a selector frame with lead 29 but its direction bit clear misses the
    // homing row and falls through to SelectorMove.
    for (const Stroke& stroke : kStrokes)
        if (fits(stroke, f)) return &stroke;
    return nullptr;
}

const Stroke* StrokeNamedBy(const CommandFrame& f) {
    const Stroke* stroke = StrokeTakenFor(f);
    if (!stroke || !stroke->words) return nullptr;
    // A press of 100 steps is still taken for the Press row, but goes unnamed because that row
    // wants 219.
    if (stroke->countNames && DecodeSteps(f[3], f[4]) != stroke->steps) return nullptr;
    return stroke;
}

}  // namespace fretlox
