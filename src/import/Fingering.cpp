#include "import/Fingering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_map>

#include "core/motion/Pitch.h"

namespace fretlox {
namespace {

// One note landing on time is worth a second of lateness spread over others.
constexpr double kMissPenaltyMs = 1000;
// Between plans that land alike, the one that keeps the robot moving least.
constexpr double kTravelWeight = 1e-3;
// Paths kept per place and presser height: an earlier but costlier path may
// still pay off on the notes after it.
constexpr size_t kKeptPerPlace = 4;

// One note played at one place after the robot stands as `state` says.
struct Stroke {
    int64_t standMs = 0;
    int lengthMs = 1;
    int64_t pickMs = 0;
    double pluckMs = 0;
};

// std::round without the call: the searches round a wait for every way they
// weigh. Halves go away from zero, as there; the sign of a zero is lost,
// which no length can show.
double roundedMs(double ms) {
    if (!(std::abs(ms) < 0x1p52)) return ms;  // whole already
    const double whole = static_cast<double>(static_cast<int64_t>(ms));
    const double rest = ms - whole;
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

// The length makes the pluck land on targetMs when the robot is there in
// time. The first note of a song, which sets the time, has no target: it is
// plucked as soon as it can be.
constexpr double kAsSoonAsReady = -std::numeric_limits<double>::infinity();

Stroke strike(const RobotTimes& robot, const RobotState& state, FretPlace to, int64_t startMs, double targetMs) {
    Stroke s;
    s.standMs = robot.standMs(state, to, startMs);
    const double wait = roundedMs(targetMs - robot.pluckAfterPickMs() - static_cast<double>(s.standMs));
    s.lengthMs = static_cast<int>(
        std::clamp(wait, static_cast<double>(robot.shortestLengthMs(state, to)), static_cast<double>(kMaxLengthMs)));
    s.pickMs = s.standMs + s.lengthMs;
    s.pluckMs = static_cast<double>(s.pickMs) + robot.pluckAfterPickMs();
    return s;
}

struct Path {
    double cost = 0;
    double originMs = 0;  // the first pluck
    int64_t pickMs = 0;   // this note's pick frame
    RobotState state;     // after this note
    int place = 0;        // index into the note's places
    int parent = -1;      // index into the layer before
    int lengthMs = 1;
    double pluckMs = 0;
};

double missCost(double pluckMs, double targetMs, double windowMs) {
    const double off = std::abs(pluckMs - targetMs);
    return off + (off > windowMs ? kMissPenaltyMs : 0);
}

// Keeps, for each place and presser height, the cheapest paths that are each
// earlier than every cheaper one.
std::vector<Path> prune(std::vector<Path> candidates) {
    std::sort(candidates.begin(), candidates.end(), [](const Path& a, const Path& b) {
        if (a.cost != b.cost) return a.cost < b.cost;
        return a.pickMs - a.originMs < b.pickMs - b.originMs;
    });
    struct Kept {
        int place;
        int presser;
        size_t count;
        double earliest;
    };
    std::vector<Kept> kept;
    std::vector<Path> out;
    for (Path& path : candidates) {
        const double relative = static_cast<double>(path.pickMs) - path.originMs;
        auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) {
            return k.place == path.place && k.presser == path.state.presserSteps;
        });
        if (it == kept.end()) {
            kept.push_back({path.place, path.state.presserSteps, 1, relative});
        } else {
            if (it->count >= kKeptPerPlace || relative >= it->earliest) continue;
            ++it->count;
            it->earliest = relative;
        }
        out.push_back(std::move(path));
    }
    return out;
}

// With onTimeOnly, paths that land a note late are dropped as they come: the
// search then gives up at the first note no path reaches in time, and the
// plan comes back empty.
FingeringPlan planned(const std::vector<std::vector<FretPlace>>& places, const std::vector<double>& timesMs,
                      const RobotTimes& robot, bool onTimeOnly, double windowMs) {
    std::vector<std::vector<Path>> layers(places.size());
    for (size_t p = 0; p < places[0].size(); ++p) {
        const RobotState start;
        const Stroke s = strike(robot, start, places[0][p], RobotTimes::firstNoteMs(), kAsSoonAsReady);
        layers[0].push_back({kTravelWeight * static_cast<double>(s.standMs - RobotTimes::firstNoteMs()), s.pluckMs,
                             s.pickMs, robot.after(start, places[0][p]), static_cast<int>(p), -1, s.lengthMs,
                             s.pluckMs});
    }
    layers[0] = prune(std::move(layers[0]));
    for (size_t i = 1; i < places.size(); ++i) {
        std::vector<Path> candidates;
        candidates.reserve(layers[i - 1].size() * places[i].size());
        for (size_t from = 0; from < layers[i - 1].size(); ++from) {
            const Path& before = layers[i - 1][from];
            // The state after a note already says the next pick's side.
            const int64_t startMs = before.pickMs + robot.nextNoteAfterPickMs(!before.state.pickRight);
            const double targetMs = before.originMs + (timesMs[i] - timesMs[0]);
            for (size_t p = 0; p < places[i].size(); ++p) {
                const Stroke s = strike(robot, before.state, places[i][p], startMs, targetMs);
                if (onTimeOnly && s.pluckMs - targetMs > windowMs) continue;
                candidates.push_back({before.cost + missCost(s.pluckMs, targetMs, windowMs) +
                                          kTravelWeight * static_cast<double>(s.standMs - startMs),
                                      before.originMs, s.pickMs, robot.after(before.state, places[i][p]),
                                      static_cast<int>(p), static_cast<int>(from), s.lengthMs, s.pluckMs});
            }
        }
        layers[i] = prune(std::move(candidates));
        if (layers[i].empty()) return {};
    }

    FingeringPlan plan;
    plan.notes.resize(places.size());
    // prune() leaves the cheapest path first.
    int at = 0;
    for (size_t i = places.size(); i-- > 0;) {
        const Path& path = layers[i][static_cast<size_t>(at)];
        plan.notes[i] = {places[i][static_cast<size_t>(path.place)], path.lengthMs, timesMs[i] - timesMs[0],
                         path.pluckMs - path.originMs};
        at = path.parent;
    }
    return plan;
}

FingeringPlan nearest(const std::vector<std::vector<FretPlace>>& places, const std::vector<double>& timesMs,
                      const RobotTimes& robot) {
    FingeringPlan plan;
    RobotState state;
    int64_t startMs = RobotTimes::firstNoteMs();
    double originMs = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        const double target = i == 0 ? kAsSoonAsReady : originMs + (timesMs[i] - timesMs[0]);
        size_t best = 0;
        int64_t bestStand = std::numeric_limits<int64_t>::max();
        for (size_t p = 0; p < places[i].size(); ++p) {
            const int64_t stand = robot.standMs(state, places[i][p], startMs);
            if (stand < bestStand) best = p, bestStand = stand;
        }
        const Stroke s = strike(robot, state, places[i][best], startMs, target);
        if (i == 0) originMs = s.pluckMs;
        plan.notes.push_back({places[i][best], s.lengthMs, timesMs[i] - timesMs[0], s.pluckMs - originMs});
        startMs = s.pickMs + robot.nextNoteAfterPickMs(state.pickRight);
        state = robot.after(state, places[i][best]);
    }
    return plan;
}

// The arranger looks this many notes back for the note before a kept one:
// more dropped in a row than this is not worth the search.
constexpr size_t kArrangeLookBack = 20;
// ... and any note this much earlier, from which every place is in reach.
constexpr double kFarEnoughMs = 8000;

}  // namespace

// What the robot does from a state a path leaves it in to a place on the
// neck is the same wherever in the tune the path is, and at whatever tempo:
// the arranger asks it of each note's paths for every note in reach after
// it, and a tempo search asks it again at every tempo, so each is worked out
// once. States are known by a number.
class MoveTable {
public:
    struct Times {
        int64_t standAfterStartMs = -1;  // -1: not worked out yet
        int shortestLengthMs = 1;
    };

    explicit MoveTable(const RobotTimes& robot) : robot_(robot) {}

    int idOf(const RobotState& state) {
        const int64_t key =
            (((static_cast<int64_t>(state.presserSteps) * kFrets + state.at.fret) * 8 + state.at.string) * 2 +
             (state.pickRight ? 1 : 0)) * 2 + (state.first ? 1 : 0);
        const auto [at, made] = ids_.try_emplace(key, static_cast<int>(states_.size()));
        if (made) {
            states_.push_back(state);
            next_.resize(next_.size() + kPlaces, -1);
            times_.resize(times_.size() + kPlaces);
        }
        return at->second;
    }
    const RobotState& state(int id) const { return states_[static_cast<size_t>(id)]; }

    // From a state after a note, not the song's first.
    Times times(int from, FretPlace to) {
        Times& known = times_[indexOf(from, to)];
        if (known.standAfterStartMs < 0) {
            const RobotState& before = states_[static_cast<size_t>(from)];
            known.standAfterStartMs = robot_.standAfterStartMs(before, to);
            known.shortestLengthMs = robot_.shortestLengthMs(before, to);
        }
        return known;
    }
    // From the song's start to a first note.
    int64_t firstStandMs(FretPlace to) {
        int64_t& known = firstStands_[static_cast<size_t>(to.fret * 6 + to.string - 1)];
        if (known < 0) known = robot_.standMs(RobotState{}, to, RobotTimes::firstNoteMs());
        return known;
    }
    // The state after the note alone, which tells paths apart before their
    // times are asked for. Apart from the times, as the search asks it of
    // many more ways than it times.
    int next(int from, FretPlace to) {
        const size_t at = indexOf(from, to);
        if (next_[at] < 0) {
            const int made = idOf(robot_.after(states_[static_cast<size_t>(from)], to));
            next_[at] = made;
        }
        return next_[at];
    }

private:
    size_t indexOf(int from, FretPlace to) const {
        return static_cast<size_t>(from) * kPlaces + static_cast<size_t>(to.fret * 6 + to.string - 1);
    }

    // The places PlacesOf gives: frets 0 to 12 on strings 1 to 6.
    static constexpr int kFrets = static_cast<int>(kFretSteps.size());
    static constexpr size_t kPlaces = static_cast<size_t>(kFrets) * 6;

    const RobotTimes& robot_;
    std::unordered_map<int64_t, int> ids_;
    std::vector<RobotState> states_;
    std::vector<int> next_;     // by state, then place; -1: not worked out yet
    std::vector<Times> times_;  // the same
    std::vector<int64_t> firstStands_ = std::vector<int64_t>(kPlaces, -1);  // by place; -1: not yet
};

namespace {

struct ArrangeNode {
    double score = 0;
    int64_t pickMs = 0;    // song time, from "Play Song"
    double offsetMs = 0;   // the melody's time of an instant is its song time plus this
    int state = 0;         // after the note, in the move table; with the note, it tells paths apart
    size_t note = 0;
    int place = 0;
    int parent = -1;
    int lengthMs = 1;
    double pluckMs = 0;    // song time
    size_t kept = 1;       // notes on the path, this one included
    double weight = 0;     // their weights
};

}  // namespace

Arranger::Arranger(const RobotTimes& robot) : robot_(robot), moves_(std::make_unique<MoveTable>(robot)) {}

Arranger::~Arranger() = default;

std::optional<ArrangedPlan> Arranger::keeping(const std::vector<int>& pitches, const std::vector<double>& timesMs,
                                              const std::vector<double>& weights, size_t keepAtLeast,
                                              double toleranceMs, double weightAtLeast) {
    const RobotTimes& robot = robot_;
    MoveTable& moves = *moves_;
    const size_t count = pitches.size();
    if (count == 0 || timesMs.size() != count || weights.size() != count) return ArrangedPlan{};
    // A tune repeats a few dozen pitches: each one's places are found once.
    std::vector<std::span<const FretPlace>> places;
    places.reserve(count);
    for (int pitch : pitches) {
        if (pitch < 0 || pitch >= static_cast<int>(placesOfPitch_.size())) return ArrangedPlan{};
        std::optional<std::vector<FretPlace>>& known = placesOfPitch_[static_cast<size_t>(pitch)];
        if (!known) known = PlacesOf(pitch);
        if (known->empty()) return ArrangedPlan{};
        places.push_back(*known);
    }
    std::vector<ArrangeNode> nodes;
    // Each note's nodes follow the note before's: note i has those from
    // firstNode[i] to firstNode[i + 1].
    std::vector<int> firstNode(count + 1, 0);
    const double pluckAfter = robot.pluckAfterPickMs();
    const RobotState start;

    // A way to note i: from a node, or from the song's start (-1) with note i
    // its first, to one of the note's places. Of the paths that reach one
    // note at one place with the presser and the picker alike, the robot
    // stands the same from then on: the state a way leaves the robot in
    // tells them apart.
    struct Way {
        int from;
        size_t place;
        int state;  // after the note
    };
    // Where the path along the way lands its pluck, if within the tolerance:
    // most ways are weighed and dropped, so the node is made only for a best.
    struct Landing {
        double score = 0;
        int64_t pickMs = 0;
        int lengthMs = 1;
        double pluckMs = 0;
    };
    const auto land = [&](const Way& way, size_t i, Landing& landing) {
        const FretPlace to = places[i][way.place];
        if (way.from < 0) {
            const int64_t standMs = moves.firstStandMs(to);
            landing.pickMs = standMs + 1;
            landing.lengthMs = 1;
            landing.pluckMs = static_cast<double>(landing.pickMs) + pluckAfter;
            landing.score = weights[i] - kTravelWeight * 1e-3 * static_cast<double>(standMs);
            return true;
        }
        const ArrangeNode& before = nodes[static_cast<size_t>(way.from)];
        const int64_t startMs = before.pickMs + robot.nextNoteAfterPickMs(!moves.state(before.state).pickRight);
        const double targetMs = timesMs[i] - before.offsetMs;
        const MoveTable::Times move = moves.times(before.state, to);
        const int64_t standMs = startMs + move.standAfterStartMs;
        const double wait = roundedMs(targetMs - pluckAfter - static_cast<double>(standMs));
        if (wait > kMaxLengthMs) return false;
        const int length = static_cast<int>(std::max(wait, static_cast<double>(move.shortestLengthMs)));
        const double pluckMs = static_cast<double>(standMs + length) + pluckAfter;
        if (std::abs(pluckMs - targetMs) > toleranceMs) return false;
        landing.score = before.score + weights[i] - kTravelWeight * 1e-3 * static_cast<double>(standMs - startMs) -
                        1e-4 * std::abs(pluckMs - targetMs);
        landing.pickMs = standMs + length;
        landing.lengthMs = length;
        landing.pluckMs = pluckMs;
        return true;
    };
    const auto nodeOf = [&](const Way& way, size_t i, const Landing& landing) {
        ArrangeNode node;
        if (way.from < 0) {
            node.offsetMs = timesMs[i] - landing.pluckMs;
        } else {
            const ArrangeNode& before = nodes[static_cast<size_t>(way.from)];
            node.offsetMs = before.offsetMs;
            node.parent = way.from;
            node.kept = before.kept + 1;
        }
        node.weight = (way.from < 0 ? 0 : nodes[static_cast<size_t>(way.from)].weight) + weights[i];
        node.score = landing.score;
        node.pickMs = landing.pickMs;
        node.state = way.state;
        node.note = i;
        node.place = static_cast<int>(way.place);
        node.lengthMs = landing.lengthMs;
        node.pluckMs = landing.pluckMs;
        return node;
    };

    struct Best {
        ArrangeNode node;
        bool placed = false;
    };
    std::vector<int> froms;  // the nodes the note's ways come from, in order; -1: the song's start
    std::vector<signed char> reached;  // by way: 1 within the tolerance, -1 not, 0 not tried
    std::vector<Best> bests;
    // By state: its entry in bests for the note being weighed, or -1.
    std::vector<int>& bestOf = bestOf_;
    const auto bestAt = [&](int state) -> int& {
        if (static_cast<size_t>(state) >= bestOf.size()) bestOf.resize(static_cast<size_t>(state) + 1, -1);
        return bestOf[static_cast<size_t>(state)];
    };
    // A node whose every way leads to a state with a best above the node's
    // ceiling has no way worth timing. Most nodes are such, and many share a
    // state: the lowest of those bests is kept by the node's state as its
    // ways are weighed. Bests only rise, so a floor taken earlier in the note
    // still passes a node over.
    struct Floor {
        double score = -std::numeric_limits<double>::infinity();
        size_t note = 0;
    };
    std::vector<Floor> floors;
    const auto floorOf = [&](int fromState) -> Floor& {
        if (static_cast<size_t>(fromState) >= floors.size()) floors.resize(static_cast<size_t>(fromState) + 1);
        return floors[static_cast<size_t>(fromState)];
    };
    int farBest = -1;
    size_t farNext = 0;  // notes before this are counted in farBest
    size_t mostKept = 0;  // by a path up to the note done
    double mostWeight = 0;
    // The weight of the notes after each: what a path may still gain.
    std::vector<double> weightAfter(count + 1, 0);
    for (size_t i = count; i-- > 0;) weightAfter[i] = weightAfter[i + 1] + weights[i];
    for (size_t i = 0; i < count; ++i) {
        while (farNext + kArrangeLookBack < i && timesMs[farNext] <= timesMs[i] - kFarEnoughMs) {
            for (int id = firstNode[farNext]; id < firstNode[farNext + 1]; ++id)
                if (farBest < 0 || nodes[static_cast<size_t>(id)].score > nodes[static_cast<size_t>(farBest)].score)
                    farBest = id;
            ++farNext;
        }
        froms.clear();
        if (i < kArrangeLookBack) froms.push_back(-1);
        for (size_t j = i > kArrangeLookBack ? i - kArrangeLookBack : 0; j < i; ++j)
            for (int id = firstNode[j]; id < firstNode[j + 1]; ++id) froms.push_back(id);
        if (farBest >= 0) froms.push_back(farBest);
        // The ways in order: by the node they come from, then by place.
        const size_t placeCount = places[i].size();
        const auto wayOf = [&](size_t from, size_t place) {
            const int id = froms[from];
            const FretPlace to = places[i][place];
            const int state = id < 0 ? moves.idOf(robot.after(start, to))
                                     : moves.next(nodes[static_cast<size_t>(id)].state, to);
            return Way{id, place, state};
        };
        reached.assign(froms.size() * placeCount, 0);

        // Each state keeps the best path to it, the first way offered among
        // those alike. The ways are weighed last first, as the last come from
        // the notes just before and drop the fewest: most ways before them
        // cannot beat them and need no timing.
        bests.clear();
        for (size_t f = froms.size(); f-- > 0;) {
            const int id = froms[f];
            // Every cost is subtracted from the weights: no path along a way from the node scores more.
            const double ceiling = id < 0 ? weights[i] : nodes[static_cast<size_t>(id)].score + weights[i];
            if (id >= 0) {
                const Floor& floor = floorOf(nodes[static_cast<size_t>(id)].state);
                if (floor.note == i && floor.score > ceiling) continue;
            }
            double lowest = std::numeric_limits<double>::infinity();
            for (size_t p = placeCount; p-- > 0;) {
                const Way way = wayOf(f, p);
                int& best = bestAt(way.state);
                if (best < 0 || bests[static_cast<size_t>(best)].node.score <= ceiling) {
                    Landing landing;
                    signed char& known = reached[f * placeCount + p];
                    known = land(way, i, landing) ? 1 : -1;
                    if (known > 0 && best < 0) {
                        best = static_cast<int>(bests.size());
                        bests.push_back({nodeOf(way, i, landing)});
                    } else if (known > 0 && landing.score >= bests[static_cast<size_t>(best)].node.score) {
                        // Going back, the earlier way wins a tie.
                        bests[static_cast<size_t>(best)].node = nodeOf(way, i, landing);
                    }
                }
                lowest = std::min(lowest, best < 0 ? -std::numeric_limits<double>::infinity()
                                                   : bests[static_cast<size_t>(best)].node.score);
            }
            // The node's ways lead to one state for each place: the lowest of
            // their bests now is a floor for every node in the node's state.
            if (id >= 0) floorOf(nodes[static_cast<size_t>(id)].state) = {lowest, i};
        }
        // The note's nodes in the order their states are first reached.
        size_t placed = 0;
        for (size_t f = 0; f < froms.size() && placed < bests.size(); ++f) {
            for (size_t p = 0; p < placeCount && placed < bests.size(); ++p) {
                const Way way = wayOf(f, p);
                const int best = bestAt(way.state);
                if (best < 0 || bests[static_cast<size_t>(best)].placed) continue;
                signed char& known = reached[f * placeCount + p];
                if (Landing unused; known == 0) known = land(way, i, unused) ? 1 : -1;
                if (known < 0) continue;
                bests[static_cast<size_t>(best)].placed = true;
                ++placed;
                nodes.push_back(bests[static_cast<size_t>(best)].node);
            }
        }
        for (const Best& best : bests) bestOf[static_cast<size_t>(best.node.state)] = -1;
        // A path ends with at most every note still to come.
        firstNode[i + 1] = static_cast<int>(nodes.size());
        for (int id = firstNode[i]; id < firstNode[i + 1]; ++id) {
            mostKept = std::max(mostKept, nodes[static_cast<size_t>(id)].kept);
            mostWeight = std::max(mostWeight, nodes[static_cast<size_t>(id)].weight);
        }
        if (mostKept + (count - 1 - i) < keepAtLeast) return std::nullopt;
        // A little below the mark: paths that differ only by their tiny move costs are not told apart.
        if (mostWeight + weightAfter[i + 1] < weightAtLeast * (1 - 1e-9)) return std::nullopt;
    }

    int best = -1;
    for (size_t id = 0; id < nodes.size(); ++id)
        if (best < 0 || nodes[id].score > nodes[static_cast<size_t>(best)].score) best = static_cast<int>(id);
    ArrangedPlan out;
    for (int id = best; id >= 0; id = nodes[static_cast<size_t>(id)].parent) {
        const ArrangeNode& node = nodes[static_cast<size_t>(id)];
        out.kept.push_back(node.note);
        out.plan.notes.push_back({places[node.note][static_cast<size_t>(node.place)], node.lengthMs,
                                  timesMs[node.note], node.pluckMs});
    }
    std::reverse(out.kept.begin(), out.kept.end());
    std::reverse(out.plan.notes.begin(), out.plan.notes.end());
    if (!out.plan.notes.empty()) {
        const double firstTarget = out.plan.notes.front().targetMs;
        const double firstPluck = out.plan.notes.front().pluckMs;
        for (PlannedNote& note : out.plan.notes) {
            note.targetMs -= firstTarget;
            note.pluckMs -= firstPluck;
        }
    }
    CountLateness(out.plan, toleranceMs);
    return out;
}

std::optional<ArrangedPlan> ArrangeKeeping(const std::vector<int>& pitches, const std::vector<double>& timesMs,
                                           const std::vector<double>& weights, const RobotTimes& robot,
                                           size_t keepAtLeast, double toleranceMs, double weightAtLeast) {
    return Arranger(robot).keeping(pitches, timesMs, weights, keepAtLeast, toleranceMs, weightAtLeast);
}

ArrangedPlan ArrangeFingering(const std::vector<int>& pitches, const std::vector<double>& timesMs,
                              const std::vector<double>& weights, const RobotTimes& robot, double toleranceMs) {
    return *ArrangeKeeping(pitches, timesMs, weights, robot, 0, toleranceMs);
}

std::vector<FretPlace> PlacesOf(int pitch) {
    std::vector<FretPlace> places;
    for (int string = 1; string <= 6; ++string) {
        const int fret = pitch - kOpenStringPitch[static_cast<size_t>(string)];
        if (fret >= 0 && fret < static_cast<int>(kFretSteps.size())) places.push_back({fret, string});
    }
    std::sort(places.begin(), places.end(), [](FretPlace a, FretPlace b) {
        return a.fret != b.fret ? a.fret < b.fret : a.string < b.string;
    });
    return places;
}

void CountLateness(FingeringPlan& plan, double windowMs) {
    plan.lateNotes = plan.earlyNotes = 0;
    plan.worstLateMs = 0;
    for (const PlannedNote& note : plan.notes) {
        const double off = note.pluckMs - note.targetMs;
        if (off > windowMs) ++plan.lateNotes;
        if (off < -windowMs) ++plan.earlyNotes;
        plan.worstLateMs = std::max(plan.worstLateMs, off);
    }
}

FingeringPlan PlanFingering(const std::vector<int>& pitches, const std::vector<double>& timesMs,
                            const RobotTimes& robot, FingeringSearch search, double windowMs) {
    std::vector<std::vector<FretPlace>> places;
    for (int pitch : pitches) {
        places.push_back(PlacesOf(pitch));
        if (places.back().empty()) return {};  // off the neck: nothing to plan
    }
    if (places.empty() || timesMs.size() != places.size()) return {};
    FingeringPlan plan =
        search == FingeringSearch::Planned ? planned(places, timesMs, robot, false, windowMs)
                                           : nearest(places, timesMs, robot);
    CountLateness(plan, windowMs);
    return plan;
}

bool CanLandOnTime(const std::vector<int>& pitches, const std::vector<double>& timesMs, const RobotTimes& robot,
                   double windowMs) {
    std::vector<std::vector<FretPlace>> places;
    for (int pitch : pitches) {
        places.push_back(PlacesOf(pitch));
        if (places.back().empty()) return false;
    }
    if (places.empty() || timesMs.size() != places.size()) return false;
    return !planned(places, timesMs, robot, true, windowMs).notes.empty();
}

}  // namespace fretlox
