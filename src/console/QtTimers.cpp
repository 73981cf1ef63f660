/*
 * Maps each timer id to a one-shot Qt timer and remembers the delay it was last armed with, so
 * that it can be started again without naming one.
 */
#include "console/QtTimers.h"

namespace fretlox {

QtTimers::QtTimers(std::function<void(TimerId)> onExpiry, QObject* parent)
    : QObject(parent), onExpiry_(std::move(onExpiry)) {
    for (TimerId id : kAllTimers) {
        QTimer& t = timer(id);
        t.setSingleShot(true);
        t.setTimerType(Qt::PreciseTimer);
        connect(&t, &QTimer::timeout, this, [this, id] { onExpiry_(id); });
    }
}

void QtTimers::arm(TimerId id, int delayMs) {
    // Stored before the test, so a delay of 0 is remembered too: enableWithLastDelay then leaves
    // the timer stopped.
    lastDelayMs_[static_cast<size_t>(id)] = delayMs;
    if (delayMs > 0)
        timer(id).start(delayMs);
    else
        timer(id).stop();  // a delay of 0 never expires
}

void QtTimers::stop(TimerId id) { timer(id).stop(); }

void QtTimers::enableWithLastDelay(TimerId id) { arm(id, lastDelayMs_[static_cast<size_t>(id)]); }

void QtTimers::stopAll() {
    for (TimerId id : kAllTimers) stop(id);
}

}  // namespace fretlox
