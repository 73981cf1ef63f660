// Manual mode with Live MIDI on: each note-on is played at the place that
// plucks soonest from where the robot stands, one note at a time. A note
// that comes while the robot is busy waits, the latest replacing the one
// waiting; a note the robot could only pluck too late is dropped; a
// note-off lifts the presser off the string, which damps it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/View.h"
#include "core/live/LiveInput.h"
#include "core/motion/ModePlayer.h"
#include "core/motion/MoveJoin.h"
#include "core/motion/Picker.h"

namespace fretlox {

class LivePlayer : public ModePlayer {
public:
    LivePlayer(Wire& wire, Timers& timers, View& view, MoveJoin& join, Picker& picker)
        : wire_(wire), timers_(timers), view_(view), join_(join), picker_(picker) {}

    void setPlanner(const LivePlanner* planner) { planner_ = planner; }
    void setOptions(const LiveOptions& options) { options_ = options; }
    const LiveOptions& options() const { return options_; }
    // The robot's settings: how far a lift raises the presser off the string,
    // and how long the picker's swing to the right takes.
    void setStrokes(int quickLiftSteps, int swingMs) {
        liftSteps_ = quickLiftSteps;
        swingMs_ = swingMs;
    }

    // Homing leaves the mechanism at fret 1, string 1, the presser up and the
    // picker home; anything under way is forgotten.
    void homed();
    // Taking over from the fretboard, the mechanism standing so.
    void standAt(const LiveStand& stand) { stand_ = stand; }
    const LiveStand& stand() const { return stand_; }
    // Brings a presser that stands at its top, where homing leaves it, down
    // onto the string and just clear of it again, plucking nothing: a press
    // from the top takes longer than the late limit allows a first note.
    void ready();
    // A mode change or a lost line: nothing under way any more.
    void drop();

    // One message as it arrived, at the timers' now.
    void message(const LiveMessage& message, bool initialised);
    // A fretboard click while live: the place itself, at once or next.
    void playAt(Place place, bool initialised);
    // Nothing more is played; the presser lifts once the robot is free.
    void silence();

    // Nothing started and nothing waiting: the fretboard may have the robot back.
    bool idle() const { return !busy_ && !waiting_ && !liftOut_; }
    std::function<void()> becameIdle;

    void joined() override;
    void pressed() override;
    void plucked() override;
    bool pressPending() const override { return pressPending_; }
    void liftReported() override;
    bool liftAwaited() const override { return liftAwaited_ || liftOut_; }
    void swingOver();  // LiveSwing expired

private:
    struct Note {
        int key;  // as played: brought into reach
        int sent;  // as the note-on said it, transposed: what its note-off will say
        Place place;
        int64_t arrivedMs;
        std::string transposed;  // how it was brought into reach; empty: as played
        bool damp = false;       // its note-off came before it sounded
        bool picked = false;
    };
    struct Choice {
        Place place;
        double pluckMs;  // when the model plucks it, on the timers' clock
    };

    void noteOn(int key, bool initialised);
    void noteOff(int key);
    void sustain(bool held);
    std::optional<Choice> choose(int key, const LiveStand& from, double startMs) const;
    void offer(Note note);
    // Said and counted when it is.
    bool tooLate(const Note& note, const Choice& choice);
    void start(Note note);
    void move();
    void pick();
    void free();
    void damp();
    void show(const std::string& text);
    LiveStand standAfter(const Note& note) const;
    // Where the robot will stand once it is free.
    LiveStand expected() const;

    Wire& wire_;
    Timers& timers_;
    View& view_;
    MoveJoin& join_;
    Picker& picker_;
    const LivePlanner* planner_ = nullptr;
    LiveOptions options_;
    int liftSteps_ = 40;
    int swingMs_ = 0;

    LiveStand stand_;
    // From a note's start until the picker may go again.
    bool busy_ = false;
    std::optional<Note> current_;
    std::optional<Note> waiting_;
    // When the model expects the picker free after the note under way.
    double freeAtMs_ = 0;
    bool pressPending_ = false;
    // The note under way lifted off its old place and moves on the lift's 200.
    bool liftAwaited_ = false;
    // A damping lift is out: the next move waits for its 200.
    bool liftOut_ = false;
    bool silenced_ = false;
    bool readying_ = false;
    // The note under way is damped once the robot is free.
    bool dampAfter_ = false;
    bool sustained_ = false;
    // The key sounding now (plucked, not damped), and the keys let go while
    // the pedal held them, as their note-ons and note-offs say them.
    std::optional<int> sounding_;
    std::set<int> releasedUnderPedal_;
    int dropped_ = 0;
};

}  // namespace fretlox
