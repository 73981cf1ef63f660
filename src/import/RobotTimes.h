// How long the robot takes from one note to the next, worked out from the
// board model (step rates, the line's bytes a second, its stops) and the song
// player's strokes and waits: the costs the fingering planner weighs.
// PlayInVirtualTime is the truth these are held to.
//
// Two ways to play, chosen by the song (its line 2):
// - fixed strokes: the full lift, the move 600 ms after it, the next note
//   400 ms after the pick (after the picker's home report for a left pick);
// - quick strokes: the lift raises the presser only quickLiftSteps, the move goes
//   on the lift's report 200 (at once when no lift is sent), the next note
//   starts on the picker's home report 112 after a left pick and swingMs after
//   a right one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/motion/RobotSettings.h"
#include "core/song/SongFile.h"
#include "sim/SimulatedBoard.h"

namespace fretlox {

// The picker's swing to the right, plus the frame that starts it, with 10 %
// to spare, in whole ms (SwingMsFor): when the next note may start after a
// right pick, which reports nothing. The simulated board's is kDefaultSwingMs.
int DefaultSwingMs(SimulatedBoard::Rates rates = {});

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
    // The swing time and the quick lift are the robot's settings; unset, the
    // simulated board's (DefaultSwingMs, kDefaultQuickLiftSteps). Fixed
    // strokes use neither: they play as they always have.
    explicit RobotTimes(SimulatedBoard::Rates rates = {}, StrokeMode mode = StrokeMode::Fixed,
                        std::optional<int> swingMs = std::nullopt, std::optional<int> quickLiftSteps = std::nullopt);

    StrokeMode mode() const { return mode_; }
    int swingMs() const { return swingMs_; }
    // The lift planned with: the quick lift, or the full one under fixed strokes.
    int liftSteps() const { return liftSteps_; }

    // The note's "Playing note N" comes at startMs; when its length starts
    // running: the mechanism stands on `to` and any press has landed.
    int64_t standMs(const RobotState& state, FretPlace to, int64_t startMs) const;
    // The same from the note's start, for any note but a song's first (whose
    // press runs beside the selector from the song's start): standMs is
    // startMs plus this.
    int64_t standAfterStartMs(const RobotState& state, FretPlace to) const;
    // When the pick frame, sent at pickMs, starts on the line: under quick
    // strokes a note that moves nothing after a left pick starts while the
    // picker's stop frame still crosses the line, and a pick sent within that
    // frame's time waits behind it.
    double pickOnLineMs(const RobotState& state, FretPlace to, int64_t startMs, int64_t pickMs) const;
    // The shortest length whose pick finds the line free, so that the pluck
    // follows the pick frame by pluckAfterPickMs.
    int shortestLengthMs(const RobotState& state, FretPlace to) const;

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
    // A move runs two motors at most: the carriage and the selector, or the
    // presser and the selector.
    static constexpr size_t kMaxRuns = 2;
    // When the last of the runs' end reports reaches the console, in µs,
    // every step of every run reporting a tick first on the one line.
    int64_t lastEndReportUs(std::span<const Run> runs) const;
    int64_t landingUs(double& lineFreeUs, int64_t sentMs) const;
    // `aheadUs`: a frame already on the line when the move goes out.
    int64_t joinAfterMoveMs(int carriageSteps, int selectorSteps, double aheadUs = 0) const;
    int64_t pressDoneAfterMs(int presserSteps, double aheadUs = 0) const;
    int64_t liftDoneAfterMs(int presserSteps, double aheadUs) const;
    int64_t liftRunMs(int presserSteps, double aheadUs) const;
public:
    // Where a lift leaves the presser, in steps down from its top.
    int liftedFrom(int presserSteps) const;

private:

    SimulatedBoard::Rates rates_;
    StrokeMode mode_ = StrokeMode::Fixed;
    int swingMs_ = 0;
    int liftSteps_ = 0;
    double byteUs_;
    double frameUs_;
    double pluckAfterPickMs_ = 0;
    int64_t nextAfterRightMs_ = 0;
    int64_t nextAfterLeftMs_ = 0;
    // The same moves recur throughout a song; each is worked out once, by the
    // places it joins and by the presser's start (-1: not yet).
    mutable std::vector<int64_t> joins_;
    mutable std::vector<int64_t> joinsBehindFrame_;
    // Presses and lifts by the presser's start, and behind a frame.
    mutable std::vector<int64_t> presses_;
    mutable std::vector<int64_t> pressesBehindFrame_;
    mutable std::vector<int64_t> lifts_;
    mutable std::vector<int64_t> liftsBehindFrame_;
};

}  // namespace fretlox
