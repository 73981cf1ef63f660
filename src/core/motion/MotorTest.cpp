/*
 * Drives single motors by filling the wire's shared frame fields and sending one frame. The
 * turning sense is set beforehand by the direction click, and each tick then advances that motor's
 * count until the next start clears it.
 */
#include "core/motion/MotorTest.h"


namespace fretlox {
namespace {

bool validMotor(int motor) { return motor >= 1 && motor <= kMotorCount; }

}  // namespace

// Digits only: a sign, space or point refuses the entry, while empty text reads as 0. Nine
// characters at most keep the sum below 1,000,000,000, so it cannot overflow a 32-bit int before
// the range check.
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

void MotorTest::motorOn(int motor, const std::string& entryText) {
    if (!validMotor(motor)) return;
    const std::optional<int> steps = ReadStepEntry(entryText);
    if (!steps) {
        view_.warn("The number of steps for motor " + std::to_string(motor) +
                   " must be a whole number from 0 to 65024. Nothing was sent.",
                   "Invalid number of steps");
        return;
    }
    FrameFields& s = wire_.fields;
    counters_[static_cast<size_t>(motor)] = 0;
    view_.edit().counters[static_cast<size_t>(motor - 1)] = "0";
    s.leadByte = 31;
    s.motorSelect = MotorSelect(motor);
    wire_.setSteps(*steps);
    wire_.SendFrame();
    wire_.rest();
}

void MotorTest::motorOff(int motor) {
    if (!validMotor(motor)) return;
    FrameFields& s = wire_.fields;
    s.motorSelect = MotorSelect(motor);
    s.leadByte = 31;
    wire_.setSteps(1);
    wire_.SendFrame();
    wire_.rest();
}

void MotorTest::directionClick(int motor, bool checked) {
    if (!validMotor(motor)) return;
    // Nothing is sent here; the byte waits in the shared fields for the next frame. It is
    // overwritten whole, so a click for one motor drops the bit set for another.
    wire_.fields.directionByte = checked ? DirectionBit(motor) : kFirstSense;
}

void MotorTest::onTick(int motor) {
    if (!validMotor(motor)) return;
    long long& count = counters_[static_cast<size_t>(motor)];
    ++count;
    view_.edit().counters[static_cast<size_t>(motor - 1)] = " " + std::to_string(count);
}

}  // namespace fretlox
