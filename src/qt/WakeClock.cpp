/*
 * Supplies the program's clock: steady-clock time, with a separate WakeTimer made for each alarm.
 */
#include "qt/WakeClock.h"

#include "qt/WakeTimer.h"

namespace fretlox {
namespace {

class SystemClock : public WakeClock {
public:
    time_point now() const override { return Clock::now(); }
    std::unique_ptr<Alarm> alarm(Precision precision, std::function<void()> onWake) override {
        return std::make_unique<WakeTimer>(precision, std::move(onWake));
    }
};

}  // namespace

WakeClock& WakeClock::system() {
    // Built on the first call and shared by all callers.
    static SystemClock clock;
    return clock;
}

}  // namespace fretlox
