// Turns fret and string numbers into carriage and selector moves, and joins
// the two move-finished reports into a press or a pick.
#pragma once

#include "core/wire/Context.h"

namespace fretlox {

// Automatic mode: note n of the song; songTargetFret is already set.
void PlanSongMove(Context& ctx, int n);
// Manual mode: the targets of the last fretboard click.
void PlanManualMove(Context& ctx);
// Report 127 (carriage done) or 255 (selector done) while initialised.
void OnMoveReport(Context& ctx, int code);

}  // namespace fretlox
