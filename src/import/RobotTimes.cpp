#include "import/RobotTimes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "core/motion/Positions.h"
#include "core/song/PlayerTimings.h"
#include "core/wire/CommandFrame.h"
#include "core/wire/StrokeTable.h"

namespace fretlox {
namespace {

// The console takes a report on the next whole millisecond after it arrives.
int64_t takenMs(int64_t arrivalUs) { return (arrivalUs + 999) / 1000; }

// Moves are remembered by the places they join, fret 0..12 and string 0..6.
constexpr int kFrets = static_cast<int>(kFretSteps.size());
constexpr int kStrings = static_cast<int>(kStringSteps.size());

bool onNeck(FretPlace p) { return p.fret >= 0 && p.fret < kFrets && p.string >= 0 && p.string < kStrings; }

int moveKey(FretPlace from, FretPlace to) {
    if (!onNeck(from) || !onNeck(to)) return -1;
    return ((from.fret * kFrets + to.fret) * kStrings + from.string) * kStrings + to.string;
}

// The picker's step that crosses the string, swinging from `from`.
int crossingStep(double from) { return static_cast<int>(std::ceil(std::abs(SimulatedBoard::kPickerAtString - from))); }

// The presser stops at the string and at its top, wherever the stroke would end.
int pressedFrom(int presserSteps) {
    return std::min(StrokeOf(StrokeId::Press).steps, SimulatedBoard::kPresserDown - presserSteps);
}

// A press's report starts the note's length and a lift's lets a quick-stroke
// move go: the model times both to their end reports.
static_assert(StrokeOf(StrokeId::Press).report != 0 && StrokeOf(StrokeId::Lift).report != 0);

// What the player does on the way to a note (SongPlayer::PrepareNote and
// joined): the song's first note on fret 1 is pressed at once; any other
// change of fret number lifts when the note before was fretted, and presses
// when the new one is.
bool opensWithPress(const RobotState& state, FretPlace to) { return state.first && to.fret == 1; }
bool lifts(const RobotState& state, FretPlace to) {
    return to.fret != state.at.fret && !state.first && state.at.fret != 0;
}
bool presses(const RobotState& state, FretPlace to) {
    return opensWithPress(state, to) || (to.fret != state.at.fret && to.fret != 0);
}

// Under quick strokes (SongPlayer::approach, planLift, joined): nothing moves
// while the presser stands on a string, so any change of place lifts first;
// a fretted note is pressed whenever the presser is not on the string.
bool pressedDown(const RobotState& state) { return state.presserSteps >= SimulatedBoard::kPresserDown; }
bool quickLifts(const RobotState& state, FretPlace to) { return !state.first && pressedDown(state) && to != state.at; }
bool quickPresses(const RobotState& state, FretPlace to) {
    return to.fret != 0 && (quickLifts(state, to) || !pressedDown(state));
}

}  // namespace

int DefaultSwingMs(SimulatedBoard::Rates rates) { return SwingMsFor(rates.picker, rates.lineBytesPerSecond); }

RobotTimes::RobotTimes(SimulatedBoard::Rates rates, StrokeMode mode, std::optional<int> swingMs,
                       std::optional<int> quickLiftSteps, std::optional<bool> stepTicks)
    : rates_(rates),
      mode_(mode),
      swingMs_(swingMs.value_or(DefaultSwingMs(rates))),
      liftSteps_(IsQuick(mode) ? quickLiftSteps.value_or(kDefaultQuickLiftSteps)
                                           : StrokeOf(StrokeId::Lift).steps),
      ticks_(stepTicks.value_or(!IsQuick(mode))),
      liftAfterPickMs_(LiftAfterPickMsFor(swingMs_)),
      byteUs_(rates.lineBytesPerSecond > 0 ? 1e6 / rates.lineBytesPerSecond : 0),
      frameUs_(static_cast<double>(std::tuple_size_v<CommandFrame>) * byteUs_),
      joins_(static_cast<size_t>(kFrets * kFrets * kStrings * kStrings), -1),
      presses_(static_cast<size_t>(SimulatedBoard::kPresserDown) + 1, -1),
      lifts_(presses_.size(), -1) {
    // A pick frame finds the line idle: the press or move before it has
    // long reported. The swing right starts at home, the swing left where
    // the right one ended.
    // Both swings cross the string at the same step, as it lies halfway.
    const double pickerUs = 1e6 / rates_.picker;
    const int64_t landing = std::llround(frameUs_);
    const int64_t pluckUs = landing + std::llround(crossingStep(SimulatedBoard::kPickerHome) * pickerUs);
    pluckAfterPickMs_ = pluckUs / 1000.0;
    // The swing left stops at home, the swing right's steps later, and
    // reports 112; the swing right reports nothing. The picker says
    // "plucked" when a swing's report is taken, or at once for one that
    // brings none. The player then starts the next note kNextNoteAfterPickMs
    // later under fixed strokes; under quick strokes at once, or after the
    // robot's swing time when the swing told nothing.
    const int64_t swungUs = landing + std::llround(StrokeOf(StrokeId::PickRight).steps * pickerUs);
    const int64_t swungTakenMs = takenMs(std::llround(static_cast<double>(swungUs) + byteUs_));
    const auto nextAfter = [&](StrokeId pick) -> int64_t {
        const bool reports = StrokeOf(pick).report != 0;
        if (IsQuick(mode_)) return reports ? swungTakenMs : swingMs_;
        return (reports ? swungTakenMs : 0) + kNextNoteAfterPickMs;
    };
    nextAfterRightMs_ = nextAfter(StrokeId::PickRight);
    nextAfterLeftMs_ = nextAfter(StrokeId::PickLeft);
}

int RobotTimes::liftedFrom(int presserSteps) const {
    return std::max(SimulatedBoard::kPresserUp, presserSteps - liftSteps_);
}

int64_t RobotTimes::firstNoteMs() { return kFirstNoteDelayMs; }

int64_t RobotTimes::lastEndReportUs(std::span<const Run> runs) const {
    // Every step of a frame with lead byte 31 reports a tick; the end report
    // follows the run's last tick. A quiet run reports its end alone. At one instant the board serves the lower
    // motor first. Each run's reports come in order, so the line takes them
    // by merging the runs: whichever run's next report is due first goes.
    struct Reports {
        const Run* run = nullptr;
        int order = 1;  // ticks from 1, then the end
        int64_t atUs = 0;

        bool left() const { return run && order <= run->steps + 1; }
        bool isEnd() const { return order == run->steps + 1; }
        void take() {
            ++order;
            if (order <= run->steps) atUs = run->startUs + RoundedUs(order * run->intervalUs);
        }
        bool before(const Reports& other) const {
            return std::tie(atUs, run->motor, order) < std::tie(other.atUs, other.run->motor, other.order);
        }
    };
    std::array<Reports, kMaxRuns> reports{};
    for (size_t r = 0; r < std::min(runs.size(), kMaxRuns); ++r)
        reports[r] = runs[r].ticks
                         ? Reports{&runs[r], 1, runs[r].startUs + RoundedUs(std::min(1, runs[r].steps) * runs[r].intervalUs)}
                         : Reports{&runs[r], runs[r].steps + 1, runs[r].startUs + RoundedUs(runs[r].steps * runs[r].intervalUs)};
    int64_t lastUs = 0;
    double lineFreeUs = 0;
    for (;;) {
        Reports* due = reports[0].left() ? &reports[0] : nullptr;
        if (reports[1].left() && (!due || reports[1].before(*due))) due = &reports[1];
        if (!due) return lastUs;
        // One run left, and the line free when its report is made: steps
        // further apart than a byte's time each find it free again, up to
        // the last, whose end report follows it.
        const Reports& other = due == &reports[0] ? reports[1] : reports[0];
        if (!other.left() && !due->isEnd() && lineFreeUs <= static_cast<double>(due->atUs) &&
            due->run->intervalUs - 1 > byteUs_) {
            const int64_t lastStepUs = due->run->startUs + RoundedUs(due->run->steps * due->run->intervalUs);
            return std::max(lastUs, RoundedUs(static_cast<double>(lastStepUs) + byteUs_ + byteUs_));
        }
        lineFreeUs = std::max(static_cast<double>(due->atUs), lineFreeUs) + byteUs_;
        if (due->isEnd()) lastUs = std::max(lastUs, RoundedUs(lineFreeUs));
        due->take();
    }
}

int64_t RobotTimes::landingUs(double& lineFreeUs, int64_t sentMs) const {
    lineFreeUs = std::max(static_cast<double>(sentMs) * 1000, lineFreeUs) + frameUs_;
    return std::llround(lineFreeUs);
}

// The carriage frame goes first, the selector's behind it; the join is made
// when both end reports are in. Measured from the moment the frames go out.
int64_t RobotTimes::joinAfterMoveMs(int carriageSteps, int selectorSteps) const {
    double lineFreeUs = 0;
    std::array<Run, kMaxRuns> runs{};
    size_t count = 0;
    if (carriageSteps > 0)
        runs[count++] = {landingUs(lineFreeUs, 0), carriageSteps, 1e6 / rates_.carriage, kCarriageMotor, ticks_};
    if (selectorSteps > 0)
        runs[count++] = {landingUs(lineFreeUs, 0), selectorSteps, 1e6 / rates_.selector, kSelectorMotor, ticks_};
    return takenMs(lastEndReportUs(std::span(runs.data(), count)));
}

// A press runs until the presser stands on the string; its 220 starts the length.
int64_t RobotTimes::pressDoneAfterMs(int presserSteps) const {
    const bool cached = presserSteps >= 0 && presserSteps < static_cast<int>(presses_.size());
    if (cached && presses_[static_cast<size_t>(presserSteps)] >= 0) return presses_[static_cast<size_t>(presserSteps)];
    double lineFreeUs = 0;
    const Run press{landingUs(lineFreeUs, 0), pressedFrom(presserSteps), 1e6 / rates_.presser, kPresserMotor, ticks_};
    const int64_t doneMs = takenMs(lastEndReportUs(std::span(&press, 1)));
    if (cached) presses_[static_cast<size_t>(presserSteps)] = doneMs;
    return doneMs;
}

// A quick lift runs from the string up by the stroke; its 200 lets the move go.
int64_t RobotTimes::liftDoneAfterMs(int presserSteps) const {
    const bool cached = presserSteps >= 0 && presserSteps < static_cast<int>(lifts_.size());
    if (cached && lifts_[static_cast<size_t>(presserSteps)] >= 0) return lifts_[static_cast<size_t>(presserSteps)];
    double lineFreeUs = 0;
    const Run lift{landingUs(lineFreeUs, 0), presserSteps - liftedFrom(presserSteps), 1e6 / rates_.presser,
                   kPresserMotor, ticks_};
    const int64_t doneMs = takenMs(lastEndReportUs(std::span(&lift, 1)));
    if (cached) lifts_[static_cast<size_t>(presserSteps)] = doneMs;
    return doneMs;
}

double RobotTimes::pickOnLineMs(const RobotState&, FretPlace, int64_t, int64_t pickMs) const {
    // Nothing is on the line when a pick goes: the picker's one-step frame
    // after its home report is left out under quick strokes, and under
    // fixed ones the next note starts 400 ms after it.
    return static_cast<double>(pickMs);
}

int RobotTimes::shortestLengthMs(const RobotState& state, FretPlace to) const {
    // Legato: the length rings before the lift; shorter than the wait for the
    // picker, it would not be heard.
    if (mode_ != StrokeMode::Legato || !quickLifts(state, to)) return 1;
    const int64_t spare = nextNoteAfterPickMs(!state.pickRight) - liftAfterPickMs_ - liftDoneAfterMs(state.presserSteps);
    return static_cast<int>(std::max<int64_t>(1, spare));
}

int64_t RobotTimes::standMs(const RobotState& state, FretPlace to, int64_t startMs) const {
    // The song starts on the fret-1 position: a first note on fret 1 is pressed
    // at once, its press running beside the selector's move.
    if (!IsQuick(mode_) && opensWithPress(state, to)) {
        const int selectorSteps = std::abs(StringPosition(to.string) - StringPosition(state.at.string));
        double lineFreeUs = 0;
        std::array<Run, kMaxRuns> runs{};
        size_t count = 0;
        runs[count++] = {landingUs(lineFreeUs, startMs), pressedFrom(state.presserSteps), 1e6 / rates_.presser,
                         kPresserMotor, ticks_};
        if (selectorSteps > 0)
            runs[count++] = {landingUs(lineFreeUs, startMs), selectorSteps, 1e6 / rates_.selector, kSelectorMotor, ticks_};
        return std::max(startMs, takenMs(lastEndReportUs(std::span(runs.data(), count))));
    }
    return startMs + standAfterStartMs(state, to);
}

int64_t RobotTimes::pickMs(const RobotState& state, FretPlace to, int64_t startMs, int lengthMs) const {
    if (mode_ != StrokeMode::Legato || state.first || to == state.at) return standMs(state, to, startMs) + lengthMs;
    if (!quickLifts(state, to)) return startMs + lengthMs + arrivalMs(state, to);
    // The lift waits the length after the pick has sounded; the move goes on
    // its 200 once the picker is done; the pluck follows the arrival.
    const int64_t pickedMs = startMs - nextNoteAfterPickMs(!state.pickRight);
    const int64_t liftedMs = pickedMs + liftAfterPickMs_ + lengthMs + liftDoneAfterMs(state.presserSteps);
    return std::max(liftedMs, startMs) + arrivalMs(state, to);
}

int64_t RobotTimes::arrivalMs(const RobotState& state, FretPlace to) const {
    const int carriageSteps = std::abs(FretPosition(to.fret) - FretPosition(state.at.fret));
    const int selectorSteps = std::abs(StringPosition(to.string) - StringPosition(state.at.string));
    int64_t joinMs = 0;
    if (carriageSteps > 0 || selectorSteps > 0) {
        const int key = moveKey(state.at, to);
        if (key < 0) {
            joinMs = joinAfterMoveMs(carriageSteps, selectorSteps);
        } else {
            int64_t& known = joins_[static_cast<size_t>(key)];
            if (known < 0) known = joinAfterMoveMs(carriageSteps, selectorSteps);
            joinMs = known;
        }
    }
    if (!quickPresses(state, to)) return joinMs;
    const int pressFrom = quickLifts(state, to) ? liftedFrom(state.presserSteps) : state.presserSteps;
    return joinMs + pressDoneAfterMs(pressFrom);
}

int64_t RobotTimes::standAfterStartMs(const RobotState& state, FretPlace to) const {
    if (IsQuick(mode_)) {
        if (!quickLifts(state, to)) return arrivalMs(state, to);
        // The lift went once the pick before had sounded; the move waits for
        // its 200 and for the picker. Legato counts the length before the
        // lift: the stand a length later, less the length, as the pick is.
        const int64_t liftedMs = liftAfterPickMs_ + liftDoneAfterMs(state.presserSteps) -
                                 nextNoteAfterPickMs(!state.pickRight);
        return (mode_ == StrokeMode::Legato ? liftedMs : std::max<int64_t>(0, liftedMs)) + arrivalMs(state, to);
    }
    const int carriageSteps = std::abs(FretPosition(to.fret) - FretPosition(state.at.fret));
    const int selectorSteps = std::abs(StringPosition(to.string) - StringPosition(state.at.string));
    const bool fretSame = to.fret == state.at.fret;

    // A change of fret lifts (when the note before was fretted) and moves
    // once the lift's wait is over; a string change alone moves at once.
    int64_t joinMs = fretSame ? 0 : kPlanAfterLiftMs;
    if (carriageSteps > 0 || selectorSteps > 0) {
        const int key = moveKey(state.at, to);
        if (key < 0) {
            joinMs += joinAfterMoveMs(carriageSteps, selectorSteps);
        } else {
            int64_t& known = joins_[static_cast<size_t>(key)];
            if (known < 0) known = joinAfterMoveMs(carriageSteps, selectorSteps);
            joinMs += known;
        }
    }
    if (!presses(state, to)) return joinMs;
    const int pressFrom = lifts(state, to) ? liftedFrom(state.presserSteps) : state.presserSteps;
    return joinMs + pressDoneAfterMs(pressFrom);
}

RobotState RobotTimes::after(const RobotState& state, FretPlace to) const {
    RobotState next = state;
    const bool lift = IsQuick(mode_) ? quickLifts(state, to) : lifts(state, to);
    const bool press = IsQuick(mode_) ? quickPresses(state, to) : presses(state, to);
    if (lift) next.presserSteps = liftedFrom(next.presserSteps);
    if (press) next.presserSteps += pressedFrom(next.presserSteps);
    next.at = to;
    next.first = false;
    next.pickRight = !state.pickRight;
    return next;
}

}  // namespace fretlox
