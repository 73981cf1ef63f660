/*
 * Keeps one slot per timer and a clock that moves only when the caller fires or advances.
 */
#include "timeline/ManualTimers.h"

namespace fretlox {

void ManualTimers::arm(TimerId id, int delayMs) {
    Slot& s = slot(id);
    s.lastDelayMs = delayMs;
    // A delay of 0 or less leaves the timer idle, yet is still remembered for enableWithLastDelay.
    s.running = delayMs > 0;
    s.dueMs = nowMs_ + delayMs;
    s.armedSeq = ++seq_;
}

void ManualTimers::stop(TimerId id) { slot(id).running = false; }

void ManualTimers::enableWithLastDelay(TimerId id) { arm(id, slot(id).lastDelayMs); }

std::optional<int64_t> ManualTimers::dueMs(TimerId id) const {
    const Slot& s = slot(id);
    if (!s.running) return std::nullopt;
    return s.dueMs;
}

std::optional<int64_t> ManualTimers::nextDueMs() const {
    std::optional<int64_t> next;
    for (const Slot& s : slots_)
        if (s.running && (!next || s.dueMs < *next)) next = s.dueMs;
    return next;
}

bool ManualTimers::fireNext(int64_t limitMs) {
    Slot* earliest = nullptr;
    size_t index = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        if (!s.running || s.dueMs > limitMs) continue;
        // Timers due in the same millisecond fire in the order they were armed.
        if (!earliest || s.dueMs < earliest->dueMs ||
            (s.dueMs == earliest->dueMs && s.armedSeq < earliest->armedSeq)) {
            earliest = &s;
            index = i;
        }
    }
    if (!earliest) return false;
    setNow(earliest->dueMs);
    // Cleared before the callback, so that a handler may arm the same timer again.
    earliest->running = false;
    if (onExpiry_) onExpiry_(static_cast<TimerId>(index));
    return true;
}

void ManualTimers::setNow(int64_t ms) {
    if (ms > nowMs_) nowMs_ = ms;
}

void ManualTimers::advanceTo(int64_t ms) {
    // Timers that a handler arms on the way fire too, if due by `ms`.
    while (fireNext(ms)) {
    }
    setNow(ms);
}

}  // namespace fretlox
