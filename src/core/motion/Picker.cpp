/*
 * Sends alternating pick strokes; side_ records the last one sent, and so selects the next.
 */
#include "core/motion/Picker.h"

namespace fretlox {

void Picker::PickRight() {
    SendStroke(wire_, StrokeOf(StrokeId::PickRight));
    side_ = PickSide::Right;
    timers_.arm(TimerId::PickHomeArm, kPickHomeArmDelayMs);
    tellPlucked();
}

void Picker::PickLeft() {
    homeArmed_ = true;
    swingingHome_ = true;
    SendStroke(wire_, StrokeOf(StrokeId::PickLeft));
    side_ = PickSide::Left;
}

void Picker::DoPick() {
    if (side_ == PickSide::Right)
        PickLeft();
    else
        PickRight();
}

void Picker::OnPickerHome() {
    if (homeStep_) {
        // Only motor and step count are set here; the other fields stay as the last frame left
        // them. The step goes out before plucked() can send anything.
        wire_.fields.motorSelect = kSelectPicker;
        wire_.setSteps(1);
        wire_.SendFrame();
    }
    homeArmed_ = false;
    swingingHome_ = false;
    tellPlucked();
}

}  // namespace fretlox
