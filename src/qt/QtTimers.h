// The seven one-shot timers on the event thread, on time to well under a
// millisecond: precise Qt timers, and for long delays a wake-up a little
// early and a short finish, because the kernel lets a long wait run late by
// a thousandth of its length (0.6 ms on the 600 ms before each move).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>

#include "core/wire/Ports.h"

namespace fretlox {

class QtTimers : public QObject, public Timers {
    Q_OBJECT
public:
    explicit QtTimers(std::function<void(TimerId)> onExpiry, QObject* parent = nullptr);

    void arm(TimerId id, int delayMs) override;
    void stop(TimerId id) override;
    void enableWithLastDelay(TimerId id) override;
    void stopAll();
    int64_t nowMs() const override { return clock_.elapsed(); }

    bool isRunning(TimerId id) const { return slot(id).running; }

private:
    struct Slot {
        QTimer timer;
        bool running = false;
        qint64 dueNs = 0;
        int lastDelayMs = 0;
    };
    Slot& slot(TimerId id) { return slots_[static_cast<size_t>(id)]; }
    const Slot& slot(TimerId id) const { return slots_[static_cast<size_t>(id)]; }
    void wait(TimerId id);
    void onTimeout(TimerId id);

    QElapsedTimer clock_;
    std::array<Slot, kTimerCount> slots_;
    std::function<void(TimerId)> onExpiry_;
};

}  // namespace fretlox
