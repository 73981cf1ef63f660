#include "core/motion/RobotBelief.h"

#include <algorithm>

namespace fretlox {
namespace {

// The way each motor's second sense turns it, in steps: the selector towards
// string 1, the carriage towards fret 12, the picker right, the presser down.
constexpr std::array<int, 5> kSecondSenseSign{0, -1, +1, +1, +1};

// Where each homing run stops: the selector's switch just past string 1,
// the carriage's 319 steps up the neck, the picker at home.
constexpr std::array<double, 5> kSwitchAt{0, -1, 319, 0, 0};

int motorOf(uint8_t select) {
    for (int m = kSelectorMotor; m <= kPresserMotor; ++m)
        if (select == MotorSelect(m)) return m;
    return 0;
}

bool isHomingRun(int motor, uint8_t lead) {
    return (motor == kSelectorMotor && lead == 29) || (motor == kCarriageMotor && lead == 27) ||
           (motor == kPickerMotor && lead == 7);
}

}  // namespace

void RobotBelief::frameSent(const CommandFrame& f) {
    const bool driversOn = (f[1] & kMotorsEnabledBit) != 0 && (f[1] & 4) != 0;
    const int motor = motorOf(f[2]);
    const int count = DecodeSteps(f[3], f[4]);
    if (!driversOn || motor == 0 || count <= 0) return;
    std::optional<double>& at = steps_[static_cast<size_t>(motor)];
    if (isHomingRun(motor, f[0])) {
        at = kSwitchAt[static_cast<size_t>(motor)];
        return;
    }
    // The picker and the presser stop at their ends whatever the count;
    // nothing knows where the others are until a homing run has told.
    if (!at && (motor == kPickerMotor || motor == kPresserMotor)) at = 0;
    if (!at) return;
    const bool second = (f[5] & DirectionBit(motor)) != 0;
    const int sign = second ? kSecondSenseSign[static_cast<size_t>(motor)] : -kSecondSenseSign[static_cast<size_t>(motor)];
    double next = *at + sign * count;
    if (motor == kPickerMotor) next = std::max(0.0, next);
    if (motor == kPresserMotor) next = std::clamp(next, 0.0, 219.0);
    at = next;
}

std::optional<double> RobotBelief::position(int motor) const {
    if (motor < kSelectorMotor || motor > kPresserMotor) return std::nullopt;
    return steps_[static_cast<size_t>(motor)];
}

}  // namespace fretlox
