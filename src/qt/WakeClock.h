// The clock the Qt layer's waits run on: in the program the monotonic clock,
// slept on through a timer descriptor; in a test a clock the test moves on
// itself, so the console's timers, the robot view's frames, the simulated
// board, the traffic monitor's redraws, the looks for a lost port and the
// sound's top-ups and save advance as fast as the test says.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace fretlox {

class WakeClock {
public:
    using Clock = std::chrono::steady_clock;
    using time_point = Clock::time_point;
    // Exact: a long wait ends in a short second sleep, for a quick wake-up.
    // Plain: one sleep, for waits where a tenth of a millisecond is nothing.
    enum class Precision { Exact, Plain };

    // One wake-up at a time, at an absolute time on its clock.
    class Alarm {
    public:
        virtual ~Alarm() = default;
        // Replaces any wake-up still to come; a time already past wakes on
        // the next pass of the event loop.
        virtual void wakeAt(time_point due) = 0;
        virtual void cancel() = 0;
        virtual bool armed() const = 0;
    };

    virtual ~WakeClock() = default;
    virtual time_point now() const = 0;
    virtual std::unique_ptr<Alarm> alarm(Precision precision, std::function<void()> onWake) = 0;

    // The monotonic clock, its alarms on timer descriptors.
    static WakeClock& system();
};

}  // namespace fretlox
