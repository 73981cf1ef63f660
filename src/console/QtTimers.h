// The seven one-shot timers on the event thread. Precise timers: coarse ones
// may drift by up to 5 %, which a 400 ms gap between notes would hear.
#pragma once

#include <QObject>
#include <QTimer>
#include <array>
#include <functional>

#include "link/Ports.h"

namespace fretlox {

class QtTimers : public QObject, public Timers {
    Q_OBJECT
public:
    explicit QtTimers(std::function<void(TimerId)> onExpiry, QObject* parent = nullptr);

    void arm(TimerId id, int delayMs) override;
    void stop(TimerId id) override;
    void enableWithLastDelay(TimerId id) override;
    void stopAll();

    bool isRunning(TimerId id) const { return timer(id).isActive(); }

private:
    QTimer& timer(TimerId id) { return timers_[static_cast<size_t>(id)]; }
    const QTimer& timer(TimerId id) const { return timers_[static_cast<size_t>(id)]; }

    std::array<QTimer, 7> timers_;
    std::array<int, 7> lastDelayMs_{10, 0, 0, 0, 0, 0, 0};  // Timer1 starts at 10 ms
    std::function<void(TimerId)> onExpiry_;
};

}  // namespace fretlox
