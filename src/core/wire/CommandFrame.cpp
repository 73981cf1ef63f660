#include "core/wire/CommandFrame.h"

#include <cassert>

#include "core/wire/ControllerState.h"

namespace fretlox {

void EncodeSteps(ControllerState& state, int n) {
    assert(n >= 0 && n <= kMaxStepCount);
    state.stepsHigh = static_cast<int16_t>(n / 255 + 1);
    state.stepsLow = static_cast<int16_t>(n % 255 + 1);
}

CommandFrame BuildFrame(const ControllerState& s) {
    auto byte = [](int16_t v) { return static_cast<uint8_t>(v & 0xFF); };
    return {byte(s.leadByte), byte(s.controlByte), byte(s.motorSelect), byte(s.stepsHigh),
            byte(s.stepsLow), byte(s.directionByte), byte(s.spareByte), 0};
}

}  // namespace fretlox
