// Paces a view's redraws: at most one frame a 1/60 s, the first at once after
// a quiet spell, and no wake-up at all while nobody asks for a frame.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

#include "qt/WakeClock.h"

namespace fretlox {

class FrameClock : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::microseconds kFrameInterval{16'667};

    // drawFrame asks for the frame to be drawn and says whether another is
    // wanted after it (something still moves).
    explicit FrameClock(std::function<bool()> drawFrame, WakeClock& clock = WakeClock::system(),
                        QObject* parent = nullptr);

    // Something changed: a frame when the last one is a frame's time ago.
    // Any number of changes in between make one frame.
    void request();
    // No more frames until the next request.
    void halt() { tick_->cancel(); }
    bool running() const { return tick_->armed(); }

private:
    void onTick();

    std::function<bool()> drawFrame_;
    WakeClock& clock_;
    std::unique_ptr<WakeClock::Alarm> tick_;
    WakeClock::time_point lastFrame_{};
};

}  // namespace fretlox
