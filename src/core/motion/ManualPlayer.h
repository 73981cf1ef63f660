// Manual mode: a click on the fretboard lifts off the old fret, waits for the
// presser, moves to the clicked fret and string, presses and plucks once.
#pragma once

#include <optional>

#include "core/Messages.h"
#include "core/View.h"
#include "core/motion/ModePlayer.h"
#include "core/motion/MoveJoin.h"
#include "core/motion/Picker.h"

namespace fretlox {

inline constexpr int kFretColumns = 12;
inline constexpr int kStringRows = 6;
inline constexpr int kLiftSettleMs = 500;
inline constexpr int kPickAfterPressMs = 1;
inline constexpr int kPickWhenNothingMovedMs = 100;

class ManualPlayer : public ModePlayer {
public:
    ManualPlayer(Wire& wire, Timers& timers, View& view, MoveJoin& join, Picker& picker)
        : wire_(wire), timers_(timers), view_(view), join_(join), picker_(picker) {}

    // Entering manual mode: where the mechanism stands is not known.
    void enter();
    // Homing leaves the mechanism at fret 1, string 1, and ends any click under way.
    void homed() {
        current_ = {1, 1};
        drop();
    }
    // Leaving manual mode: a click under way is forgotten, a held one dropped.
    void drop() {
        underWay_ = false;
        pressPending_ = false;
        held_.reset();
    }

    // Fret 1..12; row 0..5 is string 6 - row, the top row first.
    void play(int fret, int row, bool initialised);
    // Lifts off the fret it stands on (on the first click on fret 1, presses
    // there first) and moves once the presser is up.
    void leaveFret();
    void PlanManualMove();
    void lifted();  // ManualMoveAfterLift expired
    void pick(bool initialised);  // ManualPick expired; a held click follows
    void joined() override;
    void pressed() override;
    // A manual pick ends with its stroke: nothing waits for the picker.
    void plucked() override {}

    Place current() const { return current_; }
    Place target() const { return target_; }
    bool firstPressPending() const { return firstPress_; }
    // The join's press is out and its 220 not yet in.
    bool pressPending() const override { return pressPending_; }

    // Where the mechanism is taken to stand and where the next move goes: a
    // test bench starts a move from any pair of places with it.
    void standAt(Place current, Place target) {
        current_ = current;
        target_ = target;
    }

private:
    void press();

    Wire& wire_;
    Timers& timers_;
    View& view_;
    MoveJoin& join_;
    Picker& picker_;
    struct Click {
        int fret, row;
    };

    Place current_;
    Place target_;
    bool firstPress_ = false;
    // From a click until its pluck goes out the mechanism is on its way and
    // current_ is not yet where it will stand: a click then is held, and only
    // the latest held one is played, once the pluck is out.
    bool underWay_ = false;
    bool pressPending_ = false;
    std::optional<Click> held_;
};

}  // namespace fretlox
