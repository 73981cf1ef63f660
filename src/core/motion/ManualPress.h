// What a click on the manual-mode fretboard does: lift off the old fret,
// wait for the presser, then move to the clicked fret and string.
#pragma once

#include "core/wire/Context.h"

namespace fretlox {

inline constexpr int kFretColumns = 12;
inline constexpr int kStringRows = 6;
inline constexpr int kLiftSettleMs = 500;

inline constexpr const char* kInitialiseFirstText = "You have to initialise the system first";
inline constexpr const char* kInitialiseFirstTitle = "Initialise first";

// Column K (1..12) is fret K; element e (0..5) is string 6 - e, top row first.
void FretboardClick(Context& ctx, int column, int element);
void ManualPress(Context& ctx);
void OnTimer7(Context& ctx);

}  // namespace fretlox
