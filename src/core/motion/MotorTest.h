// The motor test panel: start a motor for a typed count, stop it, set its
// turning sense, and count the board's step reports.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/View.h"
#include "core/motion/StepEntry.h"
#include "core/wire/Wire.h"

namespace fretlox {

inline constexpr int kMotorCount = 4;

class MotorTest {
public:
    MotorTest(Wire& wire, View& view) : wire_(wire), view_(view) {}

    void motorOn(int motor, const std::string& entryText);
    void motorOff(int motor);
    // A checked box m turns motor m its second way: the direction byte is its bit alone.
    void directionClick(int motor, bool checked);
    // The board reports each step of a test move; the counter shows the total.
    void onTick(int motor);

private:
    Wire& wire_;
    View& view_;
    std::array<long long, kMotorCount + 1> counters_{};
};

}  // namespace fretlox
