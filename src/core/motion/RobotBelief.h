// Where the console believes the mechanism stands, from nothing but the
// frames it sent: each move is taken as made, a homing run as ending at its
// switch. What the robot view draws when there is no model board to ask.
#pragma once

#include <array>
#include <optional>

#include "core/wire/CommandFrame.h"

namespace fretlox {

class RobotBelief {
public:
    // A frame as it went out to the robot.
    void frameSent(const CommandFrame& frame);

    // Steps from each motor's reference (motors 1..4); nothing until a
    // homing run or the homing's last move has told where it is.
    std::optional<double> position(int motor) const;

private:
    std::array<std::optional<double>, kPresserMotor + 1> steps_{};
};

}  // namespace fretlox
