// Small helpers for tests that need the Qt event loop.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "core/wire/Ports.h"
#include "qt/WakeClock.h"

namespace fretlox::testing {

// Waits on the wall clock, for the tests whose subject is a real wait (the
// timer descriptor, a pty, the sound device): the event loop sleeps until an
// event comes, the deadline, or a look every few milliseconds at what no
// event announces (the far end of a pty), and done() is asked after each.
// Tells whether done() came before the deadline.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer look;
    look.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A clock the test moves on: the waits on it (the console's timers, the
// simulated board, the robot view's frames, the monitor's redraws, the looks
// for a lost port, the sound's top-ups and a save's progress) come due
// as the test advances it, in time order, each at its own time.
class SteppedClock : public WakeClock {
public:
    time_point now() const override { return now_; }
    std::unique_ptr<Alarm> alarm(Precision, std::function<void()> onWake) override {
        return std::make_unique<Stepped>(*this, std::move(onWake));
    }

    // Moves the clock on, waking each alarm due meanwhile at its time; what
    // the wake-ups post to the event loop is delivered too. A wake-up may
    // advance the clock itself, as a box's event loop would let time pass.
    void advance(std::chrono::microseconds by) { advanceUntil(nullptr, by); }
    void advanceMs(int64_t ms) { advance(std::chrono::milliseconds(ms)); }
    // As advance, but stops after the wake-up after which done() holds;
    // tells whether it did within the time given.
    bool advanceUntil(const std::function<bool()>& done, std::chrono::microseconds limit) {
        const time_point until = now_ + limit;
        for (;;) {
            QCoreApplication::processEvents();
            if (done && done()) return true;
            Stepped* next = nullptr;
            for (Stepped* a : alarms_)
                if (a->armed_ && a->due_ <= until && (!next || a->due_ < next->due_)) next = a;
            if (!next) break;
            now_ = std::max(now_, next->due_);
            next->armed_ = false;
            next->onWake_();
        }
        now_ = std::max(now_, until);
        QCoreApplication::processEvents();
        return done && done();
    }
    // How many alarms wait for a time still to come.
    int waiting() const {
        int n = 0;
        for (const Stepped* a : alarms_) n += a->armed_;
        return n;
    }

private:
    class Stepped : public Alarm {
    public:
        Stepped(SteppedClock& clock, std::function<void()> onWake) : clock_(clock), onWake_(std::move(onWake)) {
            clock_.alarms_.push_back(this);
        }
        ~Stepped() override { std::erase(clock_.alarms_, this); }
        // A time already past comes due at the next advance, even by nothing.
        void wakeAt(time_point due) override {
            due_ = due;
            armed_ = true;
        }
        void cancel() override { armed_ = false; }
        bool armed() const override { return armed_; }

        SteppedClock& clock_;
        std::function<void()> onWake_;
        time_point due_{};
        bool armed_ = false;
    };

    std::vector<Stepped*> alarms_;
    time_point now_{std::chrono::hours(1)};
};

// A link's listener made of a function of each report byte; what the line
// says of itself, and each report after the function, go on to `rest`.
class ReportTap : public LinkListener {
public:
    explicit ReportTap(std::function<void(uint8_t)> onByte, LinkListener* rest = nullptr)
        : onByte_(std::move(onByte)), rest_(rest) {}
    ReportRoute onReport(uint8_t code) override {
        onByte_(code);
        return rest_ ? rest_->onReport(code) : ReportRoute::DroppedUnknown;
    }
    void linkChanged(const LinkState& state) override {
        if (rest_) rest_->linkChanged(state);
    }

private:
    std::function<void(uint8_t)> onByte_;
    LinkListener* rest_;
};

}  // namespace fretlox::testing
