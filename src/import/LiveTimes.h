// The live player's knowledge of the robot: each key's places from the
// fingering planner, and each note's time from the robot-time model of a
// quick-stroke note, which is how a live note is played.
#pragma once

#include <vector>

#include "core/live/LiveInput.h"
#include "core/motion/RobotSettings.h"
#include "import/RobotTimes.h"

namespace fretlox {

class LiveTimes : public LivePlanner {
public:
    explicit LiveTimes(const RobotSettings& settings = {}, SimulatedBoard::Rates rates = {});

    std::vector<Place> placesOf(int key) const override;
    double pluckAfterMs(const LiveStand& stand, Place to) const override;
    double freeAfterPluckMs(bool pickedRight) const override;
    double pluckAfterPickMs() const override { return times_.pluckAfterPickMs(); }

private:
    RobotTimes times_;
    int pressedSteps_;  // the presser on the string
    int liftedSteps_;   // ... and a lift after it
};

}  // namespace fretlox
