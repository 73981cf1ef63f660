// A model of the robot board's firmware and of the serial line to it: it takes
// command frames as fast as the line brings them, moves its four motors at
// their step rates and reports what the console waits for, each report
// queued behind the ones before it on the line. Time comes from outside
// (advanceTo), so it runs in virtual or real time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/wire/CommandFrame.h"
#include "sim/Board.h"

namespace fretlox {

// std::llround of a time that is not below zero, without the library call:
// the board, and the importer's model of it, time every step of a move with it.
inline int64_t RoundedUs(double us) {
    const auto whole = static_cast<int64_t>(us);
    return us - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// What the strings do, from the mechanism alone: a pluck when the picker
// crosses the string under it, a damp when the presser lets go of a string.
struct StringEvent {
    enum class Kind { Pluck, Damp };
    int64_t atUs;
    Kind kind;
    int string;  // 1..6, the one under the picker and presser
    int pitch;   // MIDI note number sounded by a pluck; for a damp, the pitch it stops
    // A pluck with the presser touching the string but not pressing it: a
    // dead note (a damp follows at once).
    bool muted = false;
    bool operator==(const StringEvent&) const = default;
};

// What a robot must never do to its guitar, each seen by the model the
// moment it happens: a console that moves on as soon as the mechanism
// reports ready is held to these.
struct MechanismFault {
    enum class Kind {
        CarriageMovedWhileTouching,  // the carriage ran with the presser within its clearance of the string
        MovedWhilePicking,           // the selector or the carriage ran while the picker swung
        MutedPluck,                  // plucked with the presser touching but not pressing the string
    };
    int64_t atUs;
    Kind kind;
    bool operator==(const MechanismFault&) const = default;
};

class SimulatedBoard : public Board {
public:
    // Within this many steps above the string the presser still touches it,
    // unless the rates say otherwise.
    static constexpr int kPresserClearance = 30;

    // Which moves end with their end or stage report. Our own firmware
    // answers every move, a one-step frame or a move of no steps too. The
    // protocol promises less: only a frame whose count is more than one
    // step; a one-step frame brings its ticks, if any, and nothing else.
    // Promised is the least a board may answer: a console that works
    // against it works against any board that keeps the protocol.
    enum class Answers { EveryMove, Promised };

    // Steps per second of motors 1..4, and bytes per second each way on the
    // line: 9600 baud with a start and a stop bit round each 8 bits carries
    // 960. A line rate of 0 is an ideal line that takes no time.
    // Also how close above the string the presser still touches it, in
    // steps: a robot whose presser rings clean after a shorter lift than
    // this one's is modelled with its own.
    struct Rates {
        double selector = 400;
        double carriage = 800;
        double picker = 300;
        double presser = 600;
        double lineBytesPerSecond = 960;
        int presserClearance = kPresserClearance;
        // Whether nextReportUs waits for step ticks. A listener that drops
        // every tick (a play in virtual time with no motor panel) clears it:
        // it is then woken only for the reports it acts on, and receives the
        // ticks along with them. The board and the line run the same.
        bool ticksHeard = true;
        Answers answers = Answers::EveryMove;
    };

    // Where each motor's end switch or stop sits, in steps.
    static constexpr int kSelectorSwitch = -1;   // just past string 1
    static constexpr int kCarriageSwitch = 319;  // homing backs off 1 + 318 steps to fret 1
    static constexpr int kPickerHome = 0;        // the picker cannot swing further left
    static constexpr int kPresserUp = 0;
    static constexpr int kPresserDown = 219;  // on the string
    // The board queues reports for the line in 256 bytes of RAM: a step tick
    // made while this many of its motor's ticks wait (made but not yet begun
    // on the line) is dropped, so that the end and stage reports always find
    // room, and motors that tick faster than the line share it evenly.
    static constexpr size_t kTickRoomEach = 60;
    static constexpr size_t kTickRoom = 4 * kTickRoomEach;
    // The picker crosses the string halfway through its 29-step swing.
    static constexpr double kPickerAtString = 14.5;
    // A homing run that has not met its switch within its motor's travel
    // and a margin has met its hard stop: the drivers go off and the board
    // reports the motor's seek fault, a code no console takes for another.
    static constexpr std::array<int, 4> kSeekLimit{0, 128, 2560, 64};
    static constexpr std::array<uint8_t, 4> kSeekFault{0, 101, 121, 141};
    // After a reset the board does not know where the presser stands: the
    // first lift runs to its top switch, where one is fitted, or this many
    // steps (its travel and a margin) into its top stop, whatever its
    // count, and a press before that lift moves nothing and is answered
    // with kPresserUnknown.
    static constexpr int kPresserSeek = 240;
    static constexpr uint8_t kPresserUnknown = 150;
    // What the board says as it starts after a reset: the hello code, then
    // its version, 10 times the major number plus the minor (2.0).
    static constexpr uint8_t kHello = 230;
    static constexpr uint8_t kVersion = 20;

    SimulatedBoard() : SimulatedBoard(Rates{}) {}
    explicit SimulatedBoard(Rates rates);

    // Bytes the console starts sending at nowUs (never earlier than the
    // last call), each a byte's time on the line behind the one before.
    // The board counts them into frames across calls and acts on each once
    // its eighth byte has landed; a frame whose eighth byte is not 0 means
    // it has lost count: it drops bytes up to and including the next 0 and
    // counts afresh from the byte after it, as the firmware does.
    std::vector<FramedBytes> receiveBytes(std::span<const uint8_t> bytes, int64_t nowUs) override;
    // Moves the clock on and returns the reports that have reached the
    // console by then, in order, each stamped with its arrival.
    std::vector<BoardReport> advanceTo(int64_t nowUs) override;
    // When something next happens that may bring a report: a frame landing,
    // a motor event, a report arriving; with Rates::ticksHeard cleared, no
    // tick counts. advanceTo then may return nothing yet.
    std::optional<int64_t> nextReportUs() const override;
    // The plucks and damps up to the board's time, oldest first; taking them
    // empties the list.
    std::vector<StringEvent> takeStringEvents() { return std::exchange(stringEvents_, {}); }
    // When the next pluck or damp falls, for a listener that wants to hear it
    // when it happens rather than at the next report.
    std::optional<int64_t> nextStringEventUs() const {
        int motor = 0;
        return nextStringEvent(&motor);
    }
    // Every fault of the mechanism so far, oldest first.
    const std::vector<MechanismFault>& faults() const { return faults_; }
    // Step ticks dropped because the report queue was full.
    int ticksDropped() const { return ticksDropped_; }
    // Reports made but still waiting on the line; frames still on their way.
    size_t reportsOnTheLine() const { return outbound_.size(); }
    size_t framesOnTheLine() const { return inbound_.size(); }

    // Positions in steps at time t (between two calls, for drawing).
    double position(int motor, int64_t atUs) const override;
    bool isMoving(int64_t atUs) const;
    bool motorMoving(int motor, int64_t atUs) const;
    bool motorsEnabled() const { return enabled_; }
    int64_t nowUs() const override { return nowUs_; }
    // Rates::answers, changed for the moves that start from now on.
    Answers answers() const { return answers_; }
    void setAnswers(Answers answers) { answers_ = answers; }
    // A switch of motor 1..3 that never closes (a broken wire), for the
    // homing runs that start from now on.
    void setSwitchDead(int motor, bool dead) { switchDead_.at(motor) = dead; }
    // Whether the presser has the optional top switch (none by default).
    void setPresserTopSwitch(bool fitted) { presserTopSwitch_ = fitted; }
    // The board's reset, at its clock (the DTR line as a console opens
    // the port, a watchdog, a brown-out): every motor stops, the drivers
    // go off, frames half received and reports not yet through the line
    // are lost, and where the presser stands is no longer known. Then the board
    // says its hello. A board that answers only what the protocol promises
    // is the robot's first firmware, which says nothing.
    void restart();
    bool presserKnown() const { return presserKnown_; }

private:
    struct Move {
        bool active = false;
        int64_t startUs = 0;
        double startPosition = 0;
        int sign = 1;
        int steps = 0;          // steps this move will really make
        double intervalUs = 1;  // per step
        bool ticks = false;     // one report per step (lead byte 31)
        int ticksSent = 0;
        uint8_t endCode = 0;    // 0: none
        bool endSent = false;
        int crossStep = 0;      // the picker's step that crosses the string; 0: none
        int leaveStep = 0;      // the presser's step that leaves the string; 0: none
        bool seekFails = false; // a seek with a dead switch: its end switches the drivers off
        bool findsTop = false;  // the presser's first lift after a reset: its end is the top
        // A song's moves report every step, and the board is asked what
        // comes next after each: the times are worked out once per step.
        int64_t endUs = 0;      // its last step
        int64_t nextUs = 0;     // its next tick, or its end
        int64_t stringUs = 0;   // its crossStep or leaveStep, where it has one

        int64_t stepUs(int step) const { return startUs + RoundedUs(step * intervalUs); }
        int64_t nextTickOrEndUs() const { return ticks && ticksSent < steps ? stepUs(ticksSent + 1) : endUs; }
    };

    // A frame for a motor that is still running waits for its move to end.
    struct Queued {
        int lead;
        int count;
        bool secondSense;
    };

    struct Landing {
        int64_t atUs;
        CommandFrame frame;
    };

    void runTo(int64_t atUs);
    void markStringSteps(Move& move, int motor);
    std::optional<int64_t> nextStringEvent(int* motor) const;
    void sound(int motor, int64_t atUs);
    void apply(const CommandFrame& frame);
    void runMotorsTo(int64_t atUs);
    void send(uint8_t code, int64_t madeUs, bool tick);
    size_t waitingAt(int64_t atUs, uint8_t code) const;
    void startMove(int motor, int64_t startUs, int lead, int count, bool secondSense);
    void stopMove(int motor, int64_t atUs);
    // Whether the move of `motor` has a step or its end still to come.
    bool running(int motor) const { return moves_[motor].active; }
    std::optional<std::pair<int64_t, uint8_t>> nextEvent(int motor) const;

    std::array<double, 5> rates_{};
    std::array<double, 5> position_{};
    std::array<Move, 5> moves_{};
    std::array<std::optional<Queued>, 5> queued_{};
    double byteUs_ = 0;  // one byte's time on the line
    int clearance_ = kPresserClearance;
    bool ticksHeard_ = true;
    Answers answers_ = Answers::EveryMove;
    std::array<bool, 4> switchDead_{};
    bool presserTopSwitch_ = false;
    bool presserKnown_ = true;  // a board that has not been reset since the presser was parked up
    FrameCounter framing_;
    std::deque<Landing> inbound_;
    std::deque<BoardReport> outbound_;  // stamped with their arrival at the console
    std::vector<StringEvent> stringEvents_;
    std::vector<MechanismFault> faults_;
    double inboundFreeUs_ = 0;
    double outboundFreeUs_ = 0;
    int64_t nowUs_ = 0;
    bool enabled_ = false;
    int ticksDropped_ = 0;
};

}  // namespace fretlox
