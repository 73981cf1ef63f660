// The picker (motor 3) alternating between its two sides, and when it may
// go again.
#pragma once

#include <functional>

#include "core/motion/Strokes.h"
#include "core/wire/Wire.h"

namespace fretlox {

inline constexpr int kPickHomeArmDelayMs = 300;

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
    // Whether the one-step frame follows the home report. Quick songs leave
    // it out: the picker stands home then, the step moves nothing, and it
    // would hold the line 8.3 ms before the next note's frame.
    void setHomeStep(bool on) { homeStep_ = on; }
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
    bool homeStep_ = true;
};

}  // namespace fretlox
