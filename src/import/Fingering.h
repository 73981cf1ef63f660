// Where on the neck each note of a melody is played and how long each line
// waits, so that the plucks land as near the melody's times as the robot's
// moves and fixed waits allow.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "import/RobotTimes.h"

namespace fretlox {

// A pluck this close to its time counts as on time, unless the import is
// given another landing window: listeners place a melody note within a few
// tens of milliseconds.
inline constexpr double kOnTimeMs = 25;
// The landing windows an import may be given, in ms.
inline constexpr int kMinLandingWindowMs = 1;
inline constexpr int kMaxLandingWindowMs = 200;
// The longest a song line can wait.
inline constexpr int kMaxLengthMs = 32767;

// Every place that sounds the pitch: fret 0..12 on strings 1..6, lowest fret first.
std::vector<FretPlace> PlacesOf(int pitch);

struct PlannedNote {
    FretPlace place;
    int lengthMs = 1;
    double targetMs = 0;  // when it should sound, from the first pluck
    double pluckMs = 0;   // when the robot will pluck it, from the first pluck
};

struct FingeringPlan {
    std::vector<PlannedNote> notes;
    int lateNotes = 0;     // plucked later than the landing window after their time
    int earlyNotes = 0;    // ... before it: a rest longer than a line can wait
    double worstLateMs = 0;
};

enum class FingeringSearch {
    Planned,  // the places whose plucks land closest overall
    Nearest,  // each note at the place the robot reaches first from the one before
};

// `pitches` are MIDI keys the neck holds; `timesMs` when each should sound,
// in any origin: the first note sounds as early as the robot can, the others
// keep their distance from it. The two lists have one entry per note.
// `windowMs` is how far from its time a pluck still counts as on time.
FingeringPlan PlanFingering(const std::vector<int>& pitches, const std::vector<double>& timesMs,
                            const RobotTimes& robot, FingeringSearch search = FingeringSearch::Planned,
                            double windowMs = kOnTimeMs);

// Whether some choice of places plucks no note more than windowMs after its
// time (early ones allowed). Quicker than a plan: it gives up at the first
// note no choice reaches in time.
bool CanLandOnTime(const std::vector<int>& pitches, const std::vector<double>& timesMs, const RobotTimes& robot,
                   double windowMs = kOnTimeMs);

// The notes an arranger keeps and where it plays them.
struct ArrangedPlan {
    FingeringPlan plan;        // the kept notes, in order; times from the first kept note's
    std::vector<size_t> kept;  // their indices into the notes given
};

// Keeps the notes whose weights sum highest among the sets the robot can play
// with every pluck within toleranceMs of its time (the first kept note
// sounding as early as it can, the others keeping their distance from it),
// and drops the others. A gap between kept notes longer than a line can wait
// is never planned: the caller shortens long rests first.
ArrangedPlan ArrangeFingering(const std::vector<int>& pitches, const std::vector<double>& timesMs,
                              const std::vector<double>& weights, const RobotTimes& robot,
                              double toleranceMs = kOnTimeMs);
// The same, or nothing as soon as the search shows that fewer than
// keepAtLeast notes would be kept, or notes weighing less than
// weightAtLeast: a tempo search asks only whether enough are.
std::optional<ArrangedPlan> ArrangeKeeping(const std::vector<int>& pitches, const std::vector<double>& timesMs,
                                           const std::vector<double>& weights, const RobotTimes& robot,
                                           size_t keepAtLeast, double toleranceMs = kOnTimeMs,
                                           double weightAtLeast = 0);

class MoveTable;

// ArrangeKeeping for one robot over and over: what the robot does from one
// state to a place is the same at every tempo, so a tempo search that asks
// one Arranger works each move out once for all its tempos.
class Arranger {
public:
    explicit Arranger(const RobotTimes& robot);
    ~Arranger();
    Arranger(const Arranger&) = delete;
    Arranger& operator=(const Arranger&) = delete;

    std::optional<ArrangedPlan> keeping(const std::vector<int>& pitches, const std::vector<double>& timesMs,
                                        const std::vector<double>& weights, size_t keepAtLeast,
                                        double toleranceMs = kOnTimeMs, double weightAtLeast = 0);

private:
    const RobotTimes& robot_;
    std::unique_ptr<MoveTable> moves_;
    std::vector<int> bestOf_;  // the search's by-state scratch, all -1 between searches
    std::array<std::optional<std::vector<FretPlace>>, 128> placesOfPitch_;  // by MIDI key, once asked
};

// Counts the late and early notes of the plan's plucks against their times.
void CountLateness(FingeringPlan& plan, double windowMs = kOnTimeMs);

}  // namespace fretlox
