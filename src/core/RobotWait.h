// Nothing the robot owes ever times out (a board may be slow), but the
// operator sees what the console waits for once it has waited a while:
// "Waiting for the robot: homing stage 1 (report 100), 12 s".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/View.h"

namespace fretlox {

inline constexpr int kWaitBeforeSayingS = 3;

class RobotWait {
public:
    RobotWait(Timers& timers, View& view) : timers_(timers), view_(view) {}

    // After every event: what the console now waits for, if anything. Asked
    // after each of the robot's step reports too, so it is a view of a fixed
    // text, not a new string.
    void update(std::optional<std::string_view> awaited);
    // WaitingForRobot expired: one more second; `after` follows the count
    // (why the report will not come, once that is known).
    void tick(const std::string& after = "");
    bool awaits(std::optional<std::string_view> awaited) const { return awaited == awaited_; }
    // How long the robot has owed a report, once that is said; 0 before.
    int silentSeconds() const { return showing_ ? seconds_ : 0; }

    // Told the waiting text as it changes, and empty when the wait is over.
    std::function<void(const std::string&)> said;

private:
    void say(const std::string& text);

    Timers& timers_;
    View& view_;
    std::optional<std::string_view> awaited_;
    int seconds_ = 0;
    bool showing_ = false;
};

}  // namespace fretlox
