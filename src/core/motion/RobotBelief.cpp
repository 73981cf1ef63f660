#include "core/motion/RobotBelief.h"

#include <algorithm>

#include "core/wire/ReportLedger.h"
#include "core/wire/StrokeTable.h"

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

// The board runs a motor to its switch by the run's lead, either way.
bool isHomingRun(int motor, uint8_t lead) {
    for (StrokeId id : {StrokeId::SelectorHomingRun, StrokeId::CarriageHomingRun, StrokeId::PickerHomingRun})
        if (motor == StrokeOf(id).motor && lead == StrokeOf(id).lead) return true;
    return false;
}

double withinStops(int motor, double at) {
    if (motor == kPickerMotor) return std::max(0.0, at);
    if (motor == kPresserMotor) return std::clamp(at, 0.0, static_cast<double>(kPresserTravelSteps));
    return at;
}

}  // namespace

void RobotBelief::stop(int motor) {
    const auto m = static_cast<size_t>(motor);
    Ticking& t = ticking_[m];
    if (!t.active || t.mixed) {
        steps_[m].reset();
        t = {};
        return;
    }
    t.stopped = true;
    steps_[m] = withinStops(motor, t.from + t.sign * t.seen);
}

void RobotBelief::frameSent(const CommandFrame& f, const FrameEffect& effect) {
    for (int m = kSelectorMotor; m <= kPresserMotor; ++m)
        if (effect.stopped & (1 << m)) stop(m);
    const bool driversOn = (f[1] & kMotorsEnabledBit) != 0 && (f[1] & 4) != 0;
    const int motor = motorOf(f[2]);
    const int count = DecodeSteps(f[3], f[4]);
    if (!driversOn || motor == 0 || count <= 0) return;
    const auto m = static_cast<size_t>(motor);
    const bool second = (f[5] & DirectionBit(motor)) != 0;
    const int sign = second ? kSecondSenseSign[m] : -kSecondSenseSign[m];
    if (effect.stopped & (1 << motor)) {
        ticking_[m].stopSign = sign;
        return;  // the one step stopped it: no move of its own
    }
    std::optional<double>& at = steps_[m];
    Ticking& ticking = ticking_[m];
    if (isHomingRun(motor, f[0])) {
        at = kSwitchAt[m];
        ticking = {};
        return;
    }
    // The picker and the presser stop at their ends whatever the count;
    // nothing knows where the others are until a homing run has told.
    if (!at && (motor == kPickerMotor || motor == kPresserMotor)) at = 0;
    if (!at) return;
    // Ticks of a move waiting behind another cannot be told from the
    // running one's.
    ticking = {};
    if (f[0] == 31 && !effect.queued) ticking = {true, *at, sign, count, 0, false, false, sign};
    at = withinStops(motor, *at + sign * count);
}

void RobotBelief::frameSent(const CommandFrame& f) { frameSent(f, FrameEffect{}); }

void RobotBelief::tick(int motor) {
    if (motor < kSelectorMotor || motor > kPresserMotor) return;
    for (int m = kSelectorMotor; m <= kPresserMotor; ++m)
        if (m != motor && ticking_[static_cast<size_t>(m)].active && !ticking_[static_cast<size_t>(m)].stopped)
            ticking_[static_cast<size_t>(m)].mixed = true;
    const auto m = static_cast<size_t>(motor);
    Ticking& t = ticking_[m];
    if (!t.active) return;
    ++t.seen;
    if (!t.stopped) return;
    // The ticks still on the line when the move was stopped; one past the
    // count is the "stop" itself, made as a step by a motor already standing.
    const int beyond = std::max(0, t.seen - t.count);
    steps_[m] = withinStops(motor, t.from + t.sign * std::min(t.seen, t.count) + t.stopSign * beyond);
}

void RobotBelief::forget() {
    steps_ = {};
    ticking_ = {};
}

std::optional<double> RobotBelief::position(int motor) const {
    if (motor < kSelectorMotor || motor > kPresserMotor) return std::nullopt;
    return steps_[static_cast<size_t>(motor)];
}

}  // namespace fretlox
