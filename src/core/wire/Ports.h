// The four ways the core meets the world: the serial line out, the one-shot
// timers, the operator's screen, and (for the traffic monitor) an observer.
#pragma once

#include <cstdint>
#include <string>

#include "core/wire/CommandFrame.h"
#include "core/wire/ReportRoute.h"
#include "core/wire/Traffic.h"

namespace fretlox {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void write(const CommandFrame& frame) = 0;
};

// The one-shot timers, by what each waits for. Their numbers in the robot's
// original timer table, for finding one from the other:
//   NextNote             Timer1   the next note of the song starts
//   NoteLength           Timer2   a note has sounded long enough: pluck the next
//   ManualPick           Timer3   manual mode: the mechanism stands, pluck
//   HomingStage1         Timer4   homing: the presser has lifted, seek the switches
//   PickHomeArm          Timer5   the picker's home report counts from now on
//   ManualMoveAfterLift  Timer7   manual mode: the presser has lifted, move
//   SongMoveAfterLift    Timer8   a song: the presser has lifted, move
//   WaitingForRobot      -        another second without the report the robot owes
//   SongClock            -        another second of a song: the time left moves on
//   HomingAfterMoves     -        Initialize waited long enough for the moves under way: home anyway
enum class TimerId {
    NextNote,
    NoteLength,
    ManualPick,
    HomingStage1,
    PickHomeArm,
    ManualMoveAfterLift,
    SongMoveAfterLift,
    WaitingForRobot,
    SongClock,
    HomingAfterMoves,
};
inline constexpr int kTimerCount = 10;
inline constexpr TimerId kAllTimers[kTimerCount] = {TimerId::NextNote,     TimerId::NoteLength,
                                                    TimerId::ManualPick,   TimerId::HomingStage1,
                                                    TimerId::PickHomeArm,  TimerId::ManualMoveAfterLift,
                                                    TimerId::SongMoveAfterLift, TimerId::WaitingForRobot,
                                                    TimerId::SongClock, TimerId::HomingAfterMoves};

// One-shot millisecond timers. Arming a running timer restarts it; a delay of
// 0 ms (or less) never expires. Expiries arrive as Controller::onTimer.
class Timers {
public:
    virtual ~Timers() = default;
    virtual void arm(TimerId id, int delayMs) = 0;
    virtual void stop(TimerId id) = 0;
    // Starts the timer again with the delay it was last armed with.
    virtual void enableWithLastDelay(TimerId id) = 0;
    // Milliseconds on the timers' own clock, for measuring how long things took.
    virtual int64_t nowMs() const = 0;
};

enum class Mode { Automatic, Manual, MotorTesting };

// Where the song player stands, for its Pause/Resume control.
enum class PlayerState {
    Idle,     // no song under way
    Playing,
    Pausing,  // asked to pause: the note under way finishes first
    Paused,
};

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
    // Text1, CR LF line ends: the whole listing of the loaded song.
    virtual void showListing(const std::string& text) = 0;
    // The note (1..n) under way, marked in the listing; 0: none.
    virtual void markListingNote(int note) = 0;
    // "Load Song" and "Play Song": not while a song plays. A new song would
    // mix with it; Play again would start over from fret 1, string 1 while
    // the mechanism stands at the note under way.
    virtual void setSongButtonsEnabled(bool enabled) = 0;
    virtual void showPlayer(PlayerState state) = 0;
    virtual void showNote(const std::string& text) = 0;  // Text3
    virtual void showLyric(const std::string& text) = 0;  // Karaoke
    virtual void showStatus(const std::string& text) = 0;  // Text9
    virtual void showCounter(int motor, const std::string& text) = 0;  // Home1..Home4
    // Where the manual-mode mechanism is taken to stand (0 = nowhere known).
    virtual void showManualPosition(int fret, int string) = 0;
};

// Sees every frame that goes out and every report that comes in, with the
// handler it reached; the traffic monitor is one.
class TrafficObserver {
public:
    virtual ~TrafficObserver() = default;
    virtual void frameSent(const CommandFrame& frame, const FrameContext& context) = 0;
    virtual void reportReceived(uint8_t code, ReportRoute route) = 0;
    // The console has waited for a report long enough to say so; empty text
    // when the report came.
    virtual void waitingForRobot(const std::string& text) { (void)text; }
};

}  // namespace fretlox
