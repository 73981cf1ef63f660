#include "qt/QtTimers.h"

namespace fretlox {
namespace {

constexpr qint64 kMs = 1'000'000;
// Below this the kernel's allowance (50 us) is smaller than a thousandth of the wait.
constexpr qint64 kShortWaitNs = 50 * kMs;

}  // namespace

QtTimers::QtTimers(std::function<void(TimerId)> onExpiry, QObject* parent)
    : QObject(parent), onExpiry_(std::move(onExpiry)) {
    clock_.start();
    slot(TimerId::NextNote).lastDelayMs = 10;  // waits 10 ms before anyone arms it
    for (TimerId id : kAllTimers) {
        QTimer& t = slot(id).timer;
        t.setSingleShot(true);
        t.setTimerType(Qt::PreciseTimer);
        connect(&t, &QTimer::timeout, this, [this, id] { onTimeout(id); });
    }
}

void QtTimers::arm(TimerId id, int delayMs) {
    Slot& s = slot(id);
    s.lastDelayMs = delayMs;
    if (delayMs <= 0) {  // a delay of 0 never expires
        stop(id);
        return;
    }
    s.running = true;
    s.dueNs = clock_.nsecsElapsed() + delayMs * kMs;
    wait(id);
}

void QtTimers::wait(TimerId id) {
    Slot& s = slot(id);
    const qint64 left = s.dueNs - clock_.nsecsElapsed();
    if (left < kShortWaitNs) {
        // Whole milliseconds, rounded down; the last part of a millisecond is
        // a pass or two of the event loop.
        s.timer.start(static_cast<int>(std::max<qint64>(0, left / kMs)));
        return;
    }
    const qint64 early = left / 500 + kMs;
    s.timer.start(static_cast<int>((left - early) / kMs));
}

void QtTimers::onTimeout(TimerId id) {
    Slot& s = slot(id);
    if (!s.running) return;
    if (clock_.nsecsElapsed() < s.dueNs) {
        wait(id);
        return;
    }
    s.running = false;
    onExpiry_(id);
}

void QtTimers::stop(TimerId id) {
    Slot& s = slot(id);
    s.running = false;
    s.timer.stop();
}

void QtTimers::enableWithLastDelay(TimerId id) { arm(id, slot(id).lastDelayMs); }

void QtTimers::stopAll() {
    for (TimerId id : kAllTimers) stop(id);
}

}  // namespace fretlox
