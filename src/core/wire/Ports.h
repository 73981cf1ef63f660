// The ways the core meets the world: the serial line out and its reports in,
// the one-shot timers, the operator, and (for the traffic monitor) an observer.
#pragma once

#include <cstdint>
#include <string>

#include "core/ViewState.h"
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
//   SongLift             -        a quick song: the pick has sounded (legato: the note has rung), lift
//   LiveSwing            -        live MIDI: the picker's swing to the right is over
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
    SongLift,
    LiveSwing,
};
inline constexpr int kTimerCount = 12;
inline constexpr TimerId kAllTimers[kTimerCount] = {TimerId::NextNote,     TimerId::NoteLength,
                                                    TimerId::ManualPick,   TimerId::HomingStage1,
                                                    TimerId::PickHomeArm,  TimerId::ManualMoveAfterLift,
                                                    TimerId::SongMoveAfterLift, TimerId::WaitingForRobot,
                                                    TimerId::SongClock, TimerId::HomingAfterMoves,
                                                    TimerId::SongLift, TimerId::LiveSwing};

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

// What needs the operator: a box, a chosen file, and the view state to draw.
// warn(), inform() and chooseSongFile() return once answered; on a real
// screen other events keep arriving meanwhile.
class Console {
public:
    virtual ~Console() = default;
    virtual void warn(const std::string& text, const std::string& title) = 0;
    virtual void inform(const std::string& text, const std::string& title) = 0;
    // An existing file the operator picked, or empty when cancelled.
    virtual std::string chooseSongFile() = 0;
    // Called whenever the state changed; the reference is good for the call only.
    virtual void viewChanged(const ViewState& state) = 0;
};

// What the line to the robot says of itself, told to the core beside its
// reports: the core says it to the operator.
struct LinkState {
    enum class Kind {
        Open,      // frames reach a board
        Unopened,  // the port would not open at start
        Lost,      // the port stopped working; the console looks for it again
    };
    Kind kind = Kind::Open;
    std::string port;
    // The line's own words on what failed.
    std::string why;
    // The operator has read `why` already (the port chooser said it): no box.
    bool told = false;
};

// The core's side of a link to the board: each report byte, in arrival
// order, and what the line says of itself.
class LinkListener {
public:
    virtual ~LinkListener() = default;
    virtual ReportRoute onReport(uint8_t code) = 0;
    virtual void linkChanged(const LinkState& state) = 0;
    // A link that reads several reports at once brackets them: what they
    // changed is shown once, after the frames they brought have left.
    virtual void reportsBegin() {}
    virtual void reportsEnd() {}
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
