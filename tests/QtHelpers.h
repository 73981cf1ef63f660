// Small helpers for tests that need the Qt event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "core/wire/Ports.h"

namespace fretlox::testing {

// Runs the event loop until done() or the deadline; tells which came first.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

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
