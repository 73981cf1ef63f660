// The four ways the core meets the world: the serial line out, the one-shot
// timers, the operator's screen, and (for the traffic monitor) an observer.
#pragma once

#include <cstdint>
#include <string>

#include "core/wire/CommandFrame.h"

namespace fretlox {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void write(const CommandFrame& frame) = 0;
};

enum class TimerId { Timer1, Timer2, Timer3, Timer4, Timer5, Timer7, Timer8 };
inline constexpr TimerId kAllTimers[] = {TimerId::Timer1, TimerId::Timer2, TimerId::Timer3,
                                         TimerId::Timer4, TimerId::Timer5, TimerId::Timer7,
                                         TimerId::Timer8};

// One-shot millisecond timers. Arming a running timer restarts it; a delay of
// 0 ms (or less) never expires. Expiries arrive as Controller::onTimer.
class Timers {
public:
    virtual ~Timers() = default;
    virtual void arm(TimerId id, int delayMs) = 0;
    virtual void stop(TimerId id) = 0;
    // Starts the timer again with the delay it was last armed with.
    virtual void enableWithLastDelay(TimerId id) = 0;
};

enum class Mode { Automatic, Manual, MotorTesting };

// What the operator sees. warn() and inform() return once the box is closed;
// on a real screen other events keep arriving while it is open.
class Console {
public:
    virtual ~Console() = default;
    virtual void warn(const std::string& text, const std::string& title) = 0;
    virtual void inform(const std::string& text, const std::string& title) = 0;
    // An existing file the operator picked, or empty when cancelled.
    virtual std::string chooseSongFile() = 0;

    virtual void showMode(Mode mode) = 0;
    virtual void showEnableMotors(bool checked) = 0;
    virtual void setModeOptionsEnabled(bool enabled) = 0;  // Option2 and Option3
    virtual void showTitle(const std::string& title) = 0;  // Text2
    virtual void appendListing(const std::string& text) = 0;  // Text1, CR LF line ends
    virtual void showNote(const std::string& text) = 0;  // Text3
    virtual void showLyric(const std::string& text) = 0;  // Karaoke
    virtual void showStatus(const std::string& text) = 0;  // Text9
    virtual void showCounter(int motor, const std::string& text) = 0;  // Home1..Home4
    // Where the manual-mode mechanism is taken to stand (0 = nowhere known).
    virtual void showManualPosition(int fret, int string) = 0;
};

}  // namespace fretlox
