// The console's one-shot timers on the event thread, on time to well under a
// millisecond: each keeps its due time, and one wake-up timer sleeps until
// the earliest, so a wait costs no processor time however long it is.
#pragma once

#include <QObject>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/wire/Ports.h"
#include "qt/WakeTimer.h"

namespace fretlox {

class QtTimers : public QObject, public Timers {
    Q_OBJECT
public:
    explicit QtTimers(std::function<void(TimerId)> onExpiry, WakeClock& clock = WakeClock::system(),
                      QObject* parent = nullptr);

    void arm(TimerId id, int delayMs) override;
    void stop(TimerId id) override;
    void enableWithLastDelay(TimerId id) override;
    void stopAll();
    int64_t nowMs() const override;

    bool isRunning(TimerId id) const { return slot(id).running; }
    // How the waits are made, for the benchmark to say.
    bool sleepsOnTimerFd() const;

private:
    struct Slot {
        bool running = false;
        WakeClock::time_point due{};
        uint64_t armedAs = 0;  // of two timers due at once, the one armed first expires first
        int lastDelayMs = 0;
    };
    Slot& slot(TimerId id) { return slots_[static_cast<size_t>(id)]; }
    const Slot& slot(TimerId id) const { return slots_[static_cast<size_t>(id)]; }
    // The running timer due first, or nullptr.
    Slot* earliest();
    void wakeForEarliest();
    void onWake();

    WakeClock& clock_;
    WakeClock::time_point start_;
    std::array<Slot, kTimerCount> slots_;
    uint64_t armings_ = 0;
    std::function<void(TimerId)> onExpiry_;
    std::unique_ptr<WakeClock::Alarm> wake_;
};

}  // namespace fretlox
