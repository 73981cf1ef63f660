/*
 * Times one wait at a time: update() starts, replaces or ends it, and while it lasts each tick()
 * counts a second and re-arms the timer.
 */
#include "core/RobotWait.h"

namespace fretlox {

void RobotWait::update(std::optional<std::string_view> awaited) {
    // Equal text is the same wait; going on would zero its count and restart its second.
    if (awaited == awaited_) return;
    awaited_ = awaited;
    seconds_ = 0;
    if (showing_) {
        showing_ = false;
        view_.sayWaiting("");
        if (said) said("");
    }
    if (awaited_)
        timers_.arm(TimerId::WaitingForRobot, 1000);
    else
        timers_.stop(TimerId::WaitingForRobot);
}

void RobotWait::tick(const std::string& after) {
    timers_.stop(TimerId::WaitingForRobot);
    if (!awaited_) return;
    ++seconds_;
    // Ticks 1 and 2 stay silent; the third shows "3 s".
    if (seconds_ >= kWaitBeforeSayingS)
        say("Waiting for the robot: " + std::string(*awaited_) + ", " + std::to_string(seconds_) + " s" + after);
    timers_.arm(TimerId::WaitingForRobot, 1000);
}

void RobotWait::say(const std::string& text) {
    showing_ = true;
    view_.sayWaiting(text);
    if (said) said(text);
}

}  // namespace fretlox
