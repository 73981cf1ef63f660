/*
 * Runs all the one-shot timers on a single alarm. arm and stop change a slot and then set the
 * alarm for the earliest one running; onWake expires that slot and reports it. A TimerId's number
 * is its index in slots_, which is how onWake gets the id back from a slot.
 */
#include "qt/QtTimers.h"

namespace fretlox {

QtTimers::QtTimers(std::function<void(TimerId)> onExpiry, WakeClock& clock, QObject* parent)
    : QObject(parent),
      clock_(clock),
      start_(clock.now()),
      onExpiry_(std::move(onExpiry)),
      wake_(clock.alarm(WakeClock::Precision::Exact, [this] { onWake(); })) {
    slot(TimerId::NextNote).lastDelayMs = 10;  // waits 10 ms before anyone arms it
}

int64_t QtTimers::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count();
}

bool QtTimers::sleepsOnTimerFd() const {
    const auto* timer = dynamic_cast<const WakeTimer*>(wake_.get());
    return timer && timer->sleepsOnTimerFd();
}

void QtTimers::arm(TimerId id, int delayMs) {
    Slot& s = slot(id);
    // Kept for a delay of 0 too, so enableWithLastDelay then leaves the timer stopped.
    s.lastDelayMs = delayMs;
    if (delayMs <= 0) {  // a delay of 0 never expires
        stop(id);
        return;
    }
    s.running = true;
    s.due = clock_.now() + std::chrono::milliseconds(delayMs);
    s.armedAs = ++armings_;
    wakeForEarliest();
}

void QtTimers::stop(TimerId id) {
    Slot& s = slot(id);
    if (!s.running) return;
    s.running = false;
    wakeForEarliest();
}

void QtTimers::enableWithLastDelay(TimerId id) { arm(id, slot(id).lastDelayMs); }

void QtTimers::stopAll() {
    for (Slot& s : slots_) s.running = false;
    wake_->cancel();
}

QtTimers::Slot* QtTimers::earliest() {
    Slot* first = nullptr;
    for (Slot& s : slots_)
        if (s.running && (!first || s.due < first->due || (s.due == first->due && s.armedAs < first->armedAs)))
            first = &s;
    return first;
}

void QtTimers::wakeForEarliest() {
    if (Slot* first = earliest())
        wake_->wakeAt(first->due);
    else
        wake_->cancel();
}

// One expiry a wake-up: a handler may arm, stop or open a modal box, and the
// next timer due is looked for afresh after it.
void QtTimers::onWake() {
    Slot* first = earliest();
    if (!first) return;
    if (clock_.now() < first->due) {
        wake_->wakeAt(first->due);
        return;
    }
    // Both steps come before the handler: clearing the flag afterwards would undo a timer the
    // handler armed again, and the others need the alarm set while a modal box is open.
    first->running = false;
    wakeForEarliest();
    onExpiry_(static_cast<TimerId>(first - slots_.data()));
}

}  // namespace fretlox
