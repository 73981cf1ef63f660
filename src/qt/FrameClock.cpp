#include "qt/FrameClock.h"

#include <algorithm>

namespace fretlox {

FrameClock::FrameClock(std::function<bool()> drawFrame, QObject* parent)
    : QObject(parent), drawFrame_(std::move(drawFrame)), tick_(WakeTimer::Precision::Plain, [this] { onTick(); }) {}

void FrameClock::request() {
    if (tick_.armed()) return;
    tick_.wakeAt(std::max(WakeTimer::Clock::now(), lastFrame_ + kFrameInterval));
}

void FrameClock::onTick() {
    lastFrame_ = WakeTimer::Clock::now();
    if (drawFrame_()) tick_.wakeAt(lastFrame_ + kFrameInterval);
}

}  // namespace fretlox
