/*
 * Merges redraw requests into one alarm, which is re-armed after a frame while drawFrame_ returns
 * true.
 */
#include "qt/FrameClock.h"

#include <algorithm>

namespace fretlox {

FrameClock::FrameClock(std::function<bool()> drawFrame, WakeClock& clock, QObject* parent)
    : QObject(parent),
      drawFrame_(std::move(drawFrame)),
      clock_(clock),
      tick_(clock.alarm(WakeClock::Precision::Plain, [this] { onTick(); })) {}

void FrameClock::request() {
    if (tick_->armed()) return;
    // A frame drawn 5 ms ago puts the next about 11.7 ms ahead; after 20 ms, now wins.
    tick_->wakeAt(std::max(clock_.now(), lastFrame_ + kFrameInterval));
}

void FrameClock::onTick() {
    lastFrame_ = clock_.now();
    if (drawFrame_()) tick_->wakeAt(lastFrame_ + kFrameInterval);
}

}  // namespace fretlox
