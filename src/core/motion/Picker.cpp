/*
 * Alternates the pick stroke by the side last reached, so after a reset the first pick goes right.
 * A right stroke reports plucked as soon as its frame is sent; a left one leaves that to the home
 * report's handler.
 */
#include "core/motion/Picker.h"

namespace fretlox {

void Picker::PickRight() {
    FrameFields& f = wire_.fields;
    f.leadByte = 63;
    f.motorSelect = kSelectPicker;
    wire_.setSteps(kPickRightSteps);
    f.directionByte = kFirstSense | DirectionBit(kPickerMotor);
    wire_.SendFrame();
    wire_.rest();
    f.leadByte = 31;
    side_ = PickSide::Right;
    timers_.arm(TimerId::PickHomeArm, kPickHomeArmDelayMs);
    tellPlucked();
}

void Picker::PickLeft() {
    FrameFields& f = wire_.fields;
    // Armed before the frame goes out, so the home report of this stroke counts however early it
    // comes; the right stroke arms by timer instead.
    homeArmed_ = true;
    swingingHome_ = true;
    f.leadByte = 63;
    f.motorSelect = kSelectPicker;
    wire_.setSteps(kPickLeftSteps);
    f.directionByte = kFirstSense;
    wire_.SendFrame();
    f.leadByte = 31;
    wire_.rest();
    side_ = PickSide::Left;
}

void Picker::DoPick() {
    if (side_ == PickSide::Right)
        PickLeft();
    else
        PickRight();
}

void Picker::OnPickerHome() {
    wire_.fields.motorSelect = kSelectPicker;
    wire_.setSteps(1);
    wire_.SendFrame();
    homeArmed_ = false;
    swingingHome_ = false;
    tellPlucked();
}

}  // namespace fretlox
