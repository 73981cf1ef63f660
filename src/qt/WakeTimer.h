// Wakes the event thread once at an absolute time on the monotonic clock and
// lets it sleep until then: a timer file descriptor where the system has one,
// so the wake-up is on time to some tens of microseconds without a spin at
// the end.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "qt/WakeClock.h"

class QSocketNotifier;

namespace fretlox {

class WakeTimer : public QObject, public WakeClock::Alarm {
    Q_OBJECT
public:
    using Clock = WakeClock::Clock;
    using Precision = WakeClock::Precision;

    explicit WakeTimer(std::function<void()> onWake, QObject* parent = nullptr)
        : WakeTimer(Precision::Exact, std::move(onWake), parent) {}
    WakeTimer(Precision precision, std::function<void()> onWake, QObject* parent = nullptr);
    ~WakeTimer() override;
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;

    void wakeAt(Clock::time_point due) override;
    void cancel() override;
    bool armed() const override { return armed_; }

    // True when the wait is a timer file descriptor; false where it falls back
    // to Qt's precise timer, which counts in whole milliseconds and rounds up.
    bool sleepsOnTimerFd() const { return fd_ >= 0; }

private:
    void armTimerFd(Clock::time_point at);
    void onTimerFd();
    void onFallback();
    void startFallback();

    Precision precision_;
    std::function<void()> onWake_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer fallback_;
    Clock::time_point due_{};
    bool armed_ = false;
    bool approaching_ = false;  // the descriptor is set for the short last step
};

}  // namespace fretlox
