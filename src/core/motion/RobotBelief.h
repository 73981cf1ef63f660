// Where the console believes the mechanism stands, from the frames it sent
// and the step ticks the robot reports: each move is taken as made, a homing
// run as ending at its switch. A move stopped before its end (the motor
// panel's "OFF", the reset, the drivers switched off) stands where its ticks
// say, when it ticked and nothing else ticked meanwhile, and is not known
// otherwise. What the robot view draws when there is no model board to ask.
#pragma once

#include <array>
#include <optional>

#include "core/wire/CommandFrame.h"

namespace fretlox {

struct FrameEffect;

class RobotBelief {
public:
    // A frame as it went out to the robot, and what it did to the motors.
    void frameSent(const CommandFrame& frame, const FrameEffect& effect);
    // A frame taken to start its move at once, stopping nothing.
    void frameSent(const CommandFrame& frame);
    // A step tick of motor 1..4 came in.
    void tick(int motor);
    // Nothing is known any more: another robot, or the line came back.
    void forget();

    // Steps from each motor's reference (motors 1..4); nothing until a
    // homing run or the homing's last move has told where it is.
    std::optional<double> position(int motor) const;

private:
    // A lead-31 move started from a known place: its ticks tell how far it
    // got, should it be stopped.
    struct Ticking {
        bool active = false;
        double from = 0;
        int sign = 1;
        int count = 0;
        int seen = 0;
        bool mixed = false;  // another motor ticked meanwhile: the board may have dropped some
        bool stopped = false;  // the ticks now place the motor
        int stopSign = 1;      // a "stop" that found the motor standing is a step of its own
    };
    void stop(int motor);

    std::array<std::optional<double>, kPresserMotor + 1> steps_{};
    std::array<Ticking, kPresserMotor + 1> ticking_{};
};

}  // namespace fretlox
