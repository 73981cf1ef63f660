#include "core/motion/MotorTest.h"

#include "core/motion/Strokes.h"

namespace fretlox {
namespace {

bool validMotor(int motor) { return motor >= 1 && motor <= kMotorCount; }

}  // namespace

std::optional<int> ReadStepEntry(const std::string& text) {
    if (text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kMaxStepCount) return std::nullopt;
    return value;
}

void MotorTest::On(Context& ctx, int motor, const std::string& entryText) {
    if (!validMotor(motor)) return;
    const std::optional<int> steps = ReadStepEntry(entryText);
    if (!steps) {
        ctx.console.warn("The number of steps for motor " + std::to_string(motor) +
                             " must be a whole number from 0 to 65024. Nothing was sent.",
                         "Invalid number of steps");
        return;
    }
    ControllerState& s = ctx.state;
    counters_[static_cast<size_t>(motor)] = 0;
    ctx.console.showCounter(motor, "0");
    s.leadByte = 31;
    s.motorSelect = MotorSelect(motor);
    EncodeSteps(s, *steps);
    SendFrame(ctx);
    s.motorSelect = kSelectNone;
    EncodeSteps(s, 0);
}

void MotorTest::Off(Context& ctx, int motor) {
    if (!validMotor(motor)) return;
    ControllerState& s = ctx.state;
    s.motorSelect = MotorSelect(motor);
    s.leadByte = 31;
    EncodeSteps(s, 1);
    SendFrame(ctx);
    s.motorSelect = kSelectNone;
    EncodeSteps(s, 0);
}

void MotorTest::DirectionClick(Context& ctx, int motor, bool checked) {
    if (!validMotor(motor)) return;
    ctx.state.directionByte = checked ? DirectionBit(motor) : 1;
}

void MotorTest::OnTick(Context& ctx, int motor) {
    if (!validMotor(motor)) return;
    long long& count = counters_[static_cast<size_t>(motor)];
    ++count;
    ctx.console.showCounter(motor, " " + std::to_string(count));
}

}  // namespace fretlox
