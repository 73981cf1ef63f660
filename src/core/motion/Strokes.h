// The fixed strokes of the presser (motor 4) and the picker (motor 3), and the
// picker's alternation between its two sides.
#pragma once

#include <functional>

#include "core/wire/Wire.h"

namespace fretlox {

inline constexpr int kPressSteps = 219;
inline constexpr int kLiftSteps = 199;
inline constexpr int kPickRightSteps = 29;
// The picker swings back until the board sees it home; the count only has to be long.
inline constexpr int kPickLeftSteps = 25344;

inline constexpr int kPickHomeArmDelayMs = 300;

void PressStroke(Wire& wire);
// The full lift, or a shorter one that leaves the presser just clear of the
// string; the press always runs until the board stops it on the string.
void LiftStroke(Wire& wire, int steps = kLiftSteps);

enum class PickSide { Left, Right };

// Plucks by swinging to the right and back home to the left, one side per
// pick. Says "plucked" when the stroke is over and the picker may go again:
// at once after the right stroke, after the board's home report (112) for
// the left one.
class Picker {
public:
    Picker(Wire& wire, Timers& timers) : wire_(wire), timers_(timers) {}

    void DoPick();
    void PickRight();
    void PickLeft();
    // PickHomeArm expired: report 112 counts from now on.
    void armHomeReport() { homeArmed_ = true; }
    void OnPickerHome();  // report 112 while armed

    // Start-up and homing leave the picker home, on its left.
    void reset() { side_ = PickSide::Left; }
    void disarm() {
        homeArmed_ = false;
        swingingHome_ = false;
    }
    bool homeArmed() const { return homeArmed_; }
    // A left stroke is out and the board has not yet said the picker is home.
    bool swingingHome() const { return swingingHome_; }
    PickSide side() const { return side_; }

    std::function<void()> plucked;

private:
    void tellPlucked() {
        if (plucked) plucked();
    }

    Wire& wire_;
    Timers& timers_;
    PickSide side_ = PickSide::Left;
    bool homeArmed_ = false;
    bool swingingHome_ = false;
};

}  // namespace fretlox
