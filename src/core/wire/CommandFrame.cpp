/*
 * Packs step counts and the seven frame fields into the bytes sent to the board.
 */
#include "core/wire/CommandFrame.h"

#include <cassert>

namespace fretlox {

void EncodeSteps(FrameFields& fields, int n) {
    assert(n >= 0 && n <= kMaxStepCount);
    // Adding 1 keeps both bytes nonzero: 300 becomes 2 and 46, read back as 255 + 45.
    fields.stepsHigh = static_cast<int16_t>(n / 255 + 1);
    fields.stepsLow = static_cast<int16_t>(n % 255 + 1);
}

CommandFrame BuildFrame(const FrameFields& f) {
    auto byte = [](int16_t v) { return static_cast<uint8_t>(v & 0xFF); };
    return {byte(f.leadByte), byte(f.controlByte), byte(f.motorSelect), byte(f.stepsHigh),
            byte(f.stepsLow), byte(f.directionByte), byte(f.spareByte), 0};
}

}  // namespace fretlox
