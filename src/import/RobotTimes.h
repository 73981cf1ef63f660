// How long the robot takes from one note to the next, worked out from the
// board model (step rates, the line's bytes a second, its stops) and the song
// player's fixed strokes and waits: the costs the fingering planner weighs.
// PlayInVirtualTime is the truth these are held to.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/SimulatedBoard.h"

namespace fretlox {

// A place a note is played at: fret 0 (the open string) to 12, string 1 to 6.
struct FretPlace {
    int fret = 1;
    int string = 1;
    bool operator==(const FretPlace&) const = default;
};

// What the player believes and the mechanism holds between two notes.
struct RobotState {
    FretPlace at;             // the player's belief: fret 1, string 1 after homing
    bool first = true;        // no note played yet in this song
    int presserSteps = 0;     // 0 at its top, on the string when pressed, lower after a lift
    bool pickRight = true;    // the picker stands home after homing: it swings right first
};

class RobotTimes {
public:
    explicit RobotTimes(SimulatedBoard::Rates rates = {});

    // The note's "Playing note N" comes at startMs; when its length starts
    // running: the mechanism stands on `to` and any press has landed.
    int64_t standMs(const RobotState& state, FretPlace to, int64_t startMs) const;
    // The state once `to` has been played.
    RobotState after(const RobotState& state, FretPlace to) const;

    // From the pick frame (the end of the note's length) to the string
    // sounding, in ms; to the next note's start, in whole ms.
    double pluckAfterPickMs() const { return pluckAfterPickMs_; }
    int64_t nextNoteAfterPickMs(bool pickRight) const { return pickRight ? nextAfterRightMs_ : nextAfterLeftMs_; }
    // "Play Song" to the first note's start.
    static int64_t firstNoteMs();

private:
    struct Run {
        int64_t startUs;  // the frame has landed
        int steps;
        double intervalUs;
        int motor;
    };
    // When each run's end report reaches the console, in µs, every step of
    // every run reporting a tick first on the one line.
    std::vector<int64_t> endReportsUs(const std::vector<Run>& runs) const;
    int64_t landingUs(double& lineFreeUs, int64_t sentMs) const;
    int64_t joinAfterMoveMs(int carriageSteps, int selectorSteps) const;
    int64_t pressDoneAfterMs(int presserSteps) const;

    SimulatedBoard::Rates rates_;
    double byteUs_;
    double frameUs_;
    double pluckAfterPickMs_ = 0;
    int64_t nextAfterRightMs_ = 0;
    int64_t nextAfterLeftMs_ = 0;
    // The same moves recur throughout a song; each is worked out once, by the
    // places it joins and by the presser's start (-1: not yet).
    mutable std::vector<int64_t> joins_;
    mutable std::vector<int64_t> presses_;
};

}  // namespace fretlox
