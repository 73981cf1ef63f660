#include "qt/WakeTimer.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/timerfd.h>
#include <unistd.h>
#define FRETLOX_HAVE_TIMERFD 1
#endif

namespace fretlox {
namespace {

// A processor that has slept long wakes slowly: here about 0.07 ms after a
// wait of 100 ms or more, against 0.02 ms after one of a millisecond. A long
// wait therefore wakes once a millisecond early and sleeps the last
// millisecond again, from which the wake-up is quick.
constexpr auto kLastStep = std::chrono::milliseconds(1);
constexpr auto kTwoStepsFrom = std::chrono::milliseconds(5);

}  // namespace

WakeTimer::WakeTimer(Precision precision, std::function<void()> onWake, QObject* parent)
    : QObject(parent), precision_(precision), onWake_(std::move(onWake)) {
#ifdef FRETLOX_HAVE_TIMERFD
    // The steady clock is the monotonic clock here, so its time points are
    // the timer's absolute times as they stand.
    static_assert(WakeTimer::Clock::is_steady);
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &WakeTimer::onTimerFd);
    }
#endif
    fallback_.setSingleShot(true);
    fallback_.setTimerType(Qt::PreciseTimer);
    connect(&fallback_, &QTimer::timeout, this, &WakeTimer::onFallback);
}

WakeTimer::~WakeTimer() {
#ifdef FRETLOX_HAVE_TIMERFD
    if (fd_ >= 0) {
        delete notifier_;  // before its descriptor goes
        ::close(fd_);
    }
#endif
}

void WakeTimer::wakeAt(Clock::time_point due) {
    if (armed_ && due == due_) return;
    due_ = due;
    armed_ = true;
    if (fd_ < 0) return startFallback();
    approaching_ = precision_ == Precision::Exact && due - Clock::now() > kTwoStepsFrom;
    armTimerFd(approaching_ ? due - kLastStep : due);
}

void WakeTimer::armTimerFd(Clock::time_point at) {
#ifdef FRETLOX_HAVE_TIMERFD
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    itimerspec setting{};
    // A zero time would disarm the descriptor; the first nanosecond is as good as past.
    const long long ns = std::max<long long>(1, sinceEpoch);
    setting.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    setting.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &setting, nullptr) == 0) return;
#endif
    (void)at;
    startFallback();
}

void WakeTimer::cancel() {
    if (!armed_) return;
    armed_ = false;
    fallback_.stop();
#ifdef FRETLOX_HAVE_TIMERFD
    if (fd_ >= 0) {
        const itimerspec off{};
        timerfd_settime(fd_, 0, &off, nullptr);
    }
#endif
}

void WakeTimer::onTimerFd() {
#ifdef FRETLOX_HAVE_TIMERFD
    // Reading clears the descriptor; nothing to read means it was re-armed
    // or cancelled after it had become readable.
    uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
#endif
    if (!armed_) return;
    if (approaching_) {
        approaching_ = false;
        return armTimerFd(due_);
    }
    if (Clock::now() < due_) return armTimerFd(due_);
    armed_ = false;
    onWake_();
}

// Whole milliseconds rounded up: never early, and never a 0 ms timer that
// would turn the last part of the wait into a spin.
void WakeTimer::startFallback() {
    const auto left = due_ - Clock::now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    fallback_.start(static_cast<int>(std::max<long long>(1, ms)));
}

void WakeTimer::onFallback() {
    if (!armed_) return;
    if (Clock::now() < due_) {
        startFallback();
        return;
    }
    armed_ = false;
    onWake_();
}

}  // namespace fretlox
