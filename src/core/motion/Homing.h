// The four-stage homing conversation that brings selector, carriage and
// picker to their end switches and declares the robot ready to play.
#pragma once

#include "core/wire/Context.h"

namespace fretlox {

inline constexpr int kHomingStartDelayMs = 800;
inline constexpr int kHomingRunSteps = 25344;

inline constexpr const char* kHomingDoneText = "Initialisation is complete, enjoy playing!!";
inline constexpr const char* kHomingDoneTitle = "Initialisation complete";

void StartHoming(Context& ctx);
void OnTimer4(Context& ctx);  // stage 1
void HomingStage(Context& ctx, int code);  // 100, 120, 140

// Report 127 that ends homing. The box runs a nested event loop on a real
// screen, so the same report may arrive again before it closes; one box only.
class HomingCompletion {
public:
    void onFinalReport(Context& ctx);

private:
    bool boxOpen_ = false;
};

}  // namespace fretlox
