// Virtual-clock timers: the same rules as the real ones, with time stepped by
// the caller, so a whole song plays in microseconds in a test.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/wire/Ports.h"

namespace fretlox {

class ManualTimers : public Timers {
public:
    using Expiry = std::function<void(TimerId)>;

    void setExpiry(Expiry onExpiry) { onExpiry_ = std::move(onExpiry); }

    void arm(TimerId id, int delayMs) override;
    void stop(TimerId id) override;
    void enableWithLastDelay(TimerId id) override;

    int64_t nowMs() const override { return nowMs_; }
    bool isRunning(TimerId id) const { return slot(id).running; }
    // When a running timer fires; nullopt for an idle one.
    std::optional<int64_t> dueMs(TimerId id) const;
    std::optional<int64_t> nextDueMs() const;

    // Fires the earliest timer due at or before limitMs (the clock moves to its
    // due time) and tells whether there was one.
    bool fireNext(int64_t limitMs);
    // Moves the clock forward without firing anything; never backwards.
    void setNow(int64_t ms);
    // Fires everything due up to t, in time order, then stands at t.
    void advanceTo(int64_t ms);
    void advance(int64_t ms) { advanceTo(nowMs_ + ms); }

private:
    struct Slot {
        bool running = false;
        int64_t dueMs = 0;
        uint64_t armedSeq = 0;
        int lastDelayMs = 0;
    };
    Slot& slot(TimerId id) { return slots_[static_cast<size_t>(id)]; }
    const Slot& slot(TimerId id) const { return slots_[static_cast<size_t>(id)]; }

    // NextNote waits 10 ms when it is enabled before anyone has armed it.
    std::array<Slot, kTimerCount> slots_{Slot{false, 0, 0, 10}};
    int64_t nowMs_ = 0;
    uint64_t seq_ = 0;
    Expiry onExpiry_;
};

}  // namespace fretlox
