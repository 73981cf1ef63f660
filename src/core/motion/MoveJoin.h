// Turns fret and string numbers into carriage and selector moves, and joins
// the two move-finished reports. Knows nothing of songs or clicks: the player
// that asked for the move hears "nothing moves", "joined" and acts on it.
#pragma once

#include <cstdint>

#include "core/motion/Positions.h"
#include "core/wire/Wire.h"

namespace fretlox {

enum class MoveOutcome {
    NothingMoves,  // same fret and string: no frame, no report
    Joined,        // numbers changed but no steps to make: stands there already
    Moving,        // frames sent; OnMoveReport joins the reports
};

class MoveJoin {
public:
    explicit MoveJoin(Wire& wire) : wire_(wire) {}

    MoveOutcome PlanMove(Place from, Place to);
    // Report 127 (carriage done) or 255 (selector done); true once both are in.
    bool OnMoveReport(int code);
    // Report 200: the presser is up, the next move starts the pair afresh.
    void OnLiftDone();
    // Homing and a mode change forget any move under way.
    void clear() {
        stringDone_ = fretDone_ = false;
        moving_ = false;
    }

    // Frames are out and the join waits for their reports.
    bool moving() const { return moving_; }
    bool stringDone() const { return stringDone_; }
    bool fretDone() const { return fretDone_; }

private:
    Wire& wire_;
    bool stringDone_ = false;
    bool fretDone_ = false;
    bool moving_ = false;  // frames out, the join not yet made
};

}  // namespace fretlox
