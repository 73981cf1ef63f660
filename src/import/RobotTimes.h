// How long the robot takes from one note to the next, worked out from the
// board model (step rates, the line's bytes a second, its stops) and the song
// player's strokes and waits: the costs the fingering planner weighs.
// PlayInVirtualTime is the truth these are held to.
//
// Two ways to play, chosen by the song (its line 2):
// - fixed strokes: the full lift, the move 600 ms after it, the next note
//   400 ms after the pick (after the picker's home report for a left pick);
// - quick strokes: every move and stroke with the quiet lead (no step ticks);
//   the lift raises the presser only quickLiftSteps and goes once the pick
//   before has sounded (LiftAfterPickMsFor), any change of place lifts first;
//   the next note starts on the picker's home report 112 after a left pick
//   (no one-step frame follows it) and swingMs after a right one; the move
//   goes then, or on the lift's 200 if that is later; a fretted note is
//   pressed on arrival whenever the presser is off the string;
// - legato: quick strokes whose note length rings before the way to the
//   note (the lift waits for it, or the move where nothing lifts) and whose
//   pick follows the arrival at once: the plucks fall where quick strokes
//   put them, for every length from shortestLengthMs on.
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
    // strokes use neither: they play as they always have. stepTicks: whether
    // moves and strokes go with the lead that reports every step; unset, as
    // the song player sends them (fixed strokes tick, quick ones are quiet).
    explicit RobotTimes(SimulatedBoard::Rates rates = {}, StrokeMode mode = StrokeMode::Fixed,
                        std::optional<int> swingMs = std::nullopt, std::optional<int> quickLiftSteps = std::nullopt,
                        std::optional<bool> stepTicks = std::nullopt);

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
    // When the pick frame, sent at pickMs, starts on the line: at once, as
    // nothing is left on the line when a pick goes.
    double pickOnLineMs(const RobotState& state, FretPlace to, int64_t startMs, int64_t pickMs) const;
    // The shortest length the note is planned with: 1 ms, or under legato
    // after a lift the time the picker needs beyond the lift's (a shorter one
    // plays as this one does).
    int shortestLengthMs(const RobotState& state, FretPlace to) const;
    // When the note's pick frame goes, for any length: standMs plus the
    // length, but for a legato note shorter than shortestLengthMs.
    int64_t pickMs(const RobotState& state, FretPlace to, int64_t startMs, int lengthMs) const;
    // From the pick frame to the lift frame of a quick note that leaves a
    // pressed string (the pick has sounded by the lift's landing).
    int64_t liftAfterPickMs() const { return liftAfterPickMs_; }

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
        bool ticks;  // lead 31: a tick report for every step
    };
    // A move runs two motors at most: the carriage and the selector, or the
    // presser and the selector.
    static constexpr size_t kMaxRuns = 2;
    // When the last of the runs' end reports reaches the console, in µs,
    // every step of every run reporting a tick first on the one line.
    int64_t lastEndReportUs(std::span<const Run> runs) const;
    int64_t landingUs(double& lineFreeUs, int64_t sentMs) const;
    int64_t joinAfterMoveMs(int carriageSteps, int selectorSteps) const;
    int64_t pressDoneAfterMs(int presserSteps) const;
    // Quick strokes: from the move to standing on the note, pressed if it
    // is fretted.
    int64_t arrivalMs(const RobotState& state, FretPlace to) const;
public:
    // Where a lift leaves the presser, in steps down from its top.
    int liftedFrom(int presserSteps) const;
    // From a lift frame sent with the presser this far down to its report
    // taken, in whole ms.
    int64_t liftDoneAfterMs(int presserSteps) const;

private:

    SimulatedBoard::Rates rates_;
    StrokeMode mode_ = StrokeMode::Fixed;
    int swingMs_ = 0;
    int liftSteps_ = 0;
    bool ticks_ = true;  // moves and strokes report every step
    int64_t liftAfterPickMs_ = 0;
    double byteUs_;
    double frameUs_;
    double pluckAfterPickMs_ = 0;
    int64_t nextAfterRightMs_ = 0;
    int64_t nextAfterLeftMs_ = 0;
    // The same moves recur throughout a song; each is worked out once, by the
    // places it joins and by the presser's start (-1: not yet).
    mutable std::vector<int64_t> joins_;
    // Presses and lifts by the presser's start.
    mutable std::vector<int64_t> presses_;
    mutable std::vector<int64_t> lifts_;
};

}  // namespace fretlox
