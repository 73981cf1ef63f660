/*
 * Turns a melody, or the bytes of a MIDI file, into songs a fretting robot can play, with a report
 * of what was moved, dropped or late. ImportMidiFile passes its bytes to ImportMidi, which
 * extracts a melody for ImportMelody. There the options are checked, the notes are cut into parts,
 * and a Planner caches fingerings by tempo until one tempo is chosen. Each part is then written as
 * text, read back and played in virtual time, so the lateness reported at that tempo is measured,
 * not just planned. The text functions at the end format a filled report or list a file's voices.
 */
#include "import/MelodyImport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "core/song/ReadFile.h"
#include "core/song/TimeLeft.h"
#include "import/Fingering.h"
#include "import/SongText.h"
#include "timeline/SongTimeline.h"

namespace fretlox {
namespace {

// A plan's lengths are corrected by what the timeline measures; the model
// agrees with it, so one play is the rule and the others a safety net.
constexpr int kMaxPlays = 3;
// A measured pluck this close to the planned one needs no correction.
constexpr double kAgreeMs = 0.5;
// How far below the planned on-time tempo the automatic choice may go when
// the measurement disagrees.
constexpr int kMaxTempoRetries = 5;

// A run of consecutive notes in Melody::notes, from first up to but not including first + count.
// Indexes inside a plan or a kept list are relative to first, so it must be added before they are
// used on the whole melody.
struct Part {
    size_t first = 0;
    size_t count = 0;
};

// As few parts as a song's limit allows, as even as can be.
std::vector<Part> partsOf(size_t notes) {
    // Rounds up. With a limit of 100, 250 notes give (250 + 99) / 100 = 3 parts, and exactly 200
    // give 2. No notes give no parts.
    const size_t parts = (notes + kMaxNotes - 1) / kMaxNotes;
    std::vector<Part> out;
    size_t first = 0;
    for (size_t p = 0; p < parts; ++p) {
        // The remainder is spread one note at a time over the leading parts, so sizes differ by
        // one at most: 250 notes in 3 parts become 84, 83 and 83.
        const size_t count = notes / parts + (p < notes % parts ? 1 : 0);
        out.push_back({first, count});
        first += count;
    }
    return out;
}

std::vector<int> pitchesOf(const Melody& melody, Part part) {
    std::vector<int> out;
    for (size_t i = part.first; i < part.first + part.count; ++i) out.push_back(melody.notes[i].pitch);
    return out;
}

// The melody's onsets stretched by the tempo. A rest longer than a line can
// wait is timed from its end: the note after it comes kMaxLengthMs after the
// one before, and the rest keep their distances from it.
std::vector<double> timesOf(const Melody& melody, Part part, int tempoPercent, int* restsShortened = nullptr) {
    std::vector<double> out;
    double shiftMs = 0;
    for (size_t i = part.first; i < part.first + part.count; ++i) {
        // At 50 % an onset of 1000 ms becomes 2000 ms. The time already cut from earlier rests is
        // taken off before the gap is measured, so one long rest is not counted again at each
        // later note.
        const double at = melody.notes[i].onsetMs * 100.0 / tempoPercent - shiftMs;
        // The first note of a part has no note before it, so its onset is kept whole, however late
        // in the tune the part begins.
        if (!out.empty() && at - out.back() > kMaxLengthMs) {
            shiftMs += at - out.back() - kMaxLengthMs;
            if (restsShortened) ++*restsShortened;
        }
        // Worked out again because shiftMs may just have grown; after a cut this comes to exactly
        // the previous time plus kMaxLengthMs.
        out.push_back(melody.notes[i].onsetMs * 100.0 / tempoPercent - shiftMs);
    }
    return out;
}

std::vector<double> weightsOf(const Melody& melody, Part part) {
    std::vector<double> out;
    for (size_t i = part.first; i < part.first + part.count; ++i) out.push_back(melody.notes[i].weight);
    return out;
}

// Counts add up over the parts, but the worst lateness is a maximum: two parts late by 40 and 70
// ms are together late by 70 ms at worst, not 110.
void add(Lateness& total, const FingeringPlan& plan) {
    total.lateNotes += plan.lateNotes;
    total.earlyNotes += plan.earlyNotes;
    total.worstLateMs = std::max(total.worstLateMs, plan.worstLateMs);
}

// The plans of every part at each tempo asked about, each made once.
class Planner {
public:
    // The melody is held by reference and read again at each new tempo, so it must outlive the
    // planner and stay unchanged while cached plans are in use.
    Planner(const Melody& melody, std::vector<Part> parts, RobotTimes robot, double windowMs)
        : melody_(melody), parts_(std::move(parts)), robot_(std::move(robot)), windowMs_(windowMs) {
        for (const MelodyNote& note : melody_.notes) totalWeight_ += note.weight;
    }

    const std::vector<Part>& parts() const { return parts_; }
    const RobotTimes& robot() const { return robot_; }
    double totalWeight() const { return totalWeight_; }

    // Every note, late or not.
    const std::vector<FingeringPlan>& plans(int tempoPercent) {
        // try_emplace leaves an existing entry alone and says whether it made one, so the costly
        // planning runs once per tempo. References returned from here stay valid while other tempi
        // are added, because std::map does not move its elements.
        auto [at, made] = plans_.try_emplace(tempoPercent);
        if (made)
            for (Part part : parts_)
                at->second.push_back(PlanFingering(pitchesOf(melody_, part), timesOf(melody_, part, tempoPercent),
                                                   robot_, FingeringSearch::Planned, windowMs_));
        return at->second;
    }

    // The notes that land on time, the others dropped.
    const std::vector<ArrangedPlan>& arranged(int tempoPercent) {
        // This cache is also filled by keepsWeight, so asking for the tempo that fastestKeeping
        // has just returned costs no second search.
        auto [at, made] = arranged_.try_emplace(tempoPercent);
        if (made)
            for (Part part : parts_)
                at->second.push_back(*arranger_.keeping(pitchesOf(melody_, part), timesOf(melody_, part, tempoPercent),
                                                        weightsOf(melody_, part), 0, windowMs_));
        return at->second;
    }

    // Whether the notes the arranger keeps at the tempo weigh at least
    // `wanted`; a search that shows they weigh less stops there, and is not
    // remembered.
    bool keepsWeight(int tempoPercent, double wanted) {
        // A tempo arranged before is answered from its cached plans, whatever weight was wanted
        // when they were made.
        if (const auto at = arranged_.find(tempoPercent); at != arranged_.end())
            return weightOf(at->second) >= wanted;
        std::vector<ArrangedPlan> plans;
        double kept = 0, left = totalWeight_;
        for (Part part : parts_) {
            // The parts after this one keep every note at most.
            const std::vector<double> weights = weightsOf(melody_, part);
            for (double w : weights) left -= w;
            // The least this part must keep for the total still to be reachable. With parts
            // weighing 60 and 40 and 90 wanted, the first must keep 50; if it keeps 55, the second
            // must keep 35. Zero is the floor once earlier parts have kept enough.
            const double partWanted = std::max(0.0, wanted - kept - left);
            std::optional<ArrangedPlan> plan = arranger_.keeping(
                pitchesOf(melody_, part), timesOf(melody_, part, tempoPercent), weights, 0, windowMs_, partWanted);
            // The plans of the parts already searched are thrown away with it: a cache entry must
            // hold a plan for every part, since arranged() and weightOf() index it by part.
            if (!plan) return false;
            for (size_t k : plan->kept) kept += weights[k];
            plans.push_back(std::move(*plan));
        }
        const bool enough = kept >= wanted;
        // Stored even if the total falls short, as the set of plans is complete. arranged() will
        // hand these out as its own, so the weight wanted may cut a search short but must not
        // alter the plan a finished search gives.
        arranged_.emplace(tempoPercent, std::move(plans));
        return enough;
    }

    // The fastest tempo from `slowest` up to 100 % whose kept notes carry
    // `share` of the weight, tried from the fastest down: the kept weight
    // mostly grows as the tempo falls, but not everywhere, and the first
    // that keeps enough is the one asked for. Nothing when none does.
    std::optional<int> fastestKeeping(double share, int slowest) {
        // The tiny allowance absorbs rounding. The kept weights are summed in another grouping
        // than the total, so a share of 1 could otherwise fail by the last bits though every note
        // is kept.
        const double wanted = share * totalWeight_ * (1 - 1e-9);
        for (int tempo = 100; tempo >= slowest; --tempo)
            if (keepsWeight(tempo, wanted)) return tempo;
        return std::nullopt;
    }

    // Measures an arrangement by weight and by sounding time. Durations are the melody's own, not
    // stretched by the tempo, which cancels out in a share. The counts cover all parts together.
    CurvePoint pointAt(int tempoPercent) {
        const std::vector<ArrangedPlan>& plans = arranged(tempoPercent);
        CurvePoint point;
        point.tempoPercent = tempoPercent;
        double weight = 0, keptMs = 0, allMs = 0;
        for (size_t p = 0; p < parts_.size(); ++p) {
            for (size_t i = 0; i < parts_[p].count; ++i) allMs += melody_.notes[parts_[p].first + i].durationMs;
            for (size_t k : plans[p].kept) {
                const MelodyNote& note = melody_.notes[parts_[p].first + k];
                weight += note.weight;
                keptMs += note.durationMs;
                ++point.keptNotes;
            }
        }
        // A tune with no weight, or below with no duration, counts as wholly kept rather than
        // dividing by zero.
        point.weightShare = totalWeight_ > 0 ? weight / totalWeight_ : 1;
        point.durationShare = allMs > 0 ? keptMs / allMs : 1;
        return point;
    }

    Lateness lateness(int tempoPercent) {
        Lateness total;
        for (const FingeringPlan& plan : plans(tempoPercent)) add(total, plan);
        return total;
    }

    // Asks just whether an on-time fingering exists, without building and caching full plans, so
    // the search in fastestOnTime can try many tempi. Each part is judged alone because each
    // becomes a song of its own.
    bool noneLate(int tempoPercent) const {
        return std::all_of(parts_.begin(), parts_.end(), [&](Part part) {
            return CanLandOnTime(pitchesOf(melody_, part), timesOf(melody_, part, tempoPercent), robot_, windowMs_);
        });
    }

    // Slowing down only gives the robot more time, so lateness falls with
    // the tempo and a halving search finds the fastest tempo without it.
    // Long rests are timed from their end, so they never land early.
    std::optional<int> fastestOnTime() {
        int fastest = 100;
        if (!noneLate(fastest)) {
            if (!noneLate(kMinImportTempoPercent)) return std::nullopt;
            int slow = kMinImportTempoPercent, fast = 100;  // on time at slow, late at fast
            // Each step keeps slow on time and fast late until they are neighbours, so slow is the
            // answer. If 60 % is the limit and the range is 50 to 100, the tries are 75, 62, 56,
            // 59, 60 and 61, ending with slow at 60 and fast at 61. Both ends must be tested
            // beforehand for this to hold.
            while (fast - slow > 1) {
                const int mid = (slow + fast) / 2;
                (noneLate(mid) ? slow : fast) = mid;
            }
            fastest = slow;
        }
        // noneLate answers for late notes alone, so early ones are looked for in the full plan.
        // That plan stays cached, and a keep-all import at this tempo uses it again.
        if (lateness(fastest).earlyNotes > 0) return std::nullopt;
        return fastest;
    }

private:
    const Melody& melody_;
    std::vector<Part> parts_;
    RobotTimes robot_;
    double windowMs_;
    double totalWeight_ = 0;
    // Built from robot_, so it must stay declared below it: members are initialised in the order
    // of declaration, not in the order the constructor lists them.
    Arranger arranger_{robot_};
    std::map<int, std::vector<FingeringPlan>> plans_;
    std::map<int, std::vector<ArrangedPlan>> arranged_;

    // Expects one plan per part, in the order of parts_; the kept indexes in each are relative to
    // that part's first note.
    double weightOf(const std::vector<ArrangedPlan>& plans) const {
        double weight = 0;
        for (size_t p = 0; p < parts_.size(); ++p)
            for (size_t k : plans[p].kept) weight += melody_.notes[parts_[p].first + k].weight;
        return weight;
    }
};

// How far ahead of the next likeliest voice the chosen one's score is, to be
// sure of it, or to take it as likely.
constexpr double kSureMargin = 2;
constexpr double kLikelyMargin = 0.75;

// Gives "1 octave up" for 1 and "2 octaves down" for -2. Zero would read as down, so the caller
// leaves unmoved notes out.
std::string octavesText(int octaves) {
    const int size = std::abs(octaves);
    return std::to_string(size) + (size == 1 ? " octave " : " octaves ") + (octaves > 0 ? "up" : "down");
}

// Gathers what became of one note. n counts from 0 in the whole melody, while the note, part and
// line it reports count from 1, which leaves part 0 free to mean dropped.
NoteFate fateOf(const Melody& melody, size_t n, std::pair<int, int> placed, int tempoPercent, double windowMs) {
    const MelodyNote& note = melody.notes[n];
    NoteFate fate;
    fate.note = static_cast<int>(n + 1);
    fate.atMs = note.onsetMs;
    fate.durationMs = note.durationMs;
    fate.writtenPitch = note.writtenPitch;
    fate.pitch = note.pitch;
    fate.transposeSemitones = melody.transposeSemitones;
    fate.octaves = note.octaves;
    fate.weight = note.weight;
    fate.part = placed.first;
    fate.line = placed.second;
    fate.kept = placed.first != 0;
    std::vector<std::string> why;
    if (!fate.kept)
        why.push_back("dropped: at " + std::to_string(tempoPercent) + " % the robot cannot land it within " +
                      std::to_string(static_cast<int>(windowMs)) + " ms of its time beside notes that carry more");
    if (melody.transposeSemitones != 0)
        why.push_back(std::string("transposed ") + (melody.transposeSemitones > 0 ? "+" : "") +
                      std::to_string(melody.transposeSemitones) + " with the whole tune");
    if (note.octaves != 0) why.push_back("moved " + octavesText(note.octaves) + " into the robot's reach");
    // The reasons are joined with "; " in the order they were added, so a dropped note that was
    // also moved tells both. A kept note that was not changed ends with an empty text.
    for (size_t i = 0; i < why.size(); ++i) fate.why += (i ? "; " : "") + why[i];
    return fate;
}

std::string stemOf(const std::string& source) { return std::filesystem::path(source).stem().string(); }

// A track or channel number of 0 stands for all of them, since real ones count from 1 here.
std::string voiceText(const Melody& melody) {
    const std::string track = melody.trackNumber ? "track " + std::to_string(melody.trackNumber) : "every track";
    const std::string channel =
        melody.channelNumber ? "channel " + std::to_string(melody.channelNumber) : "every channel but the drums";
    return track + ", " + channel;
}

struct PlayedPart {
    Song song;
    std::string text;
    FingeringPlan plan;  // its plucks as measured
    int64_t lengthMs = 0;
};

// Pairs each planned note with the melody note at the same place, for its lyric. The plan must
// therefore cover exactly the notes of the part; an arranged plan needs the melody that keptMelody
// made, not the full one.
Song songOf(const FingeringPlan& plan, const Melody& melody, Part part, const std::string& title) {
    Song song;
    song.title = title;
    for (size_t i = 0; i < plan.notes.size(); ++i) {
        const PlannedNote& note = plan.notes[i];
        song.notes.push_back({static_cast<int16_t>(note.place.fret), static_cast<int16_t>(note.place.string),
                              static_cast<int16_t>(note.lengthMs), LyricText(melody.notes[part.first + i].lyric)});
    }
    song.lineCount = static_cast<int>(song.notes.size()) + 3;
    return song;
}

struct FreeLines {
    std::string line2, line3;
};

// Plays the planned song in virtual time and moves each line's length by how
// far its pluck lands from its time, until the plucks land where planned.
// The song played is its text read back, so it plays as its line 2 says.
std::variant<PlayedPart, ImportError> playPart(FingeringPlan plan, const Melody& melody, Part part,
                                               const std::string& title, const FreeLines& lines,
                                               const RobotSettings& settings, const SimulatedBoard::Rates& board,
                                               double windowMs) {
    PlayedPart played;
    // The loop ends by agreement, by the limit on plays, or by an error returned from inside. It
    // stops before the lengths are corrected, so the song, its text and the plan handed back
    // describe the same play.
    for (int play = 1;; ++play) {
        played.text = WriteSongText(songOf(plan, melody, part, title), lines.line2, lines.line3);
        SongParseResult parsed = ParseSong(played.text);
        if (const auto* error = std::get_if<SongError>(&parsed))
            return ImportError{"The song written does not read back: line " + std::to_string(error->line) + ": " +
                               error->message};
        played.song = std::move(std::get<Song>(parsed));
        const SongTimeline timeline = PlayInVirtualTime(played.song, board, 100, settings);
        // The loops below index plucks by note number, so a play with a pluck too few or too many
        // has to end here.
        if (!timeline.completed || timeline.plucks.size() != plan.notes.size())
            return ImportError{"The robot did not play the imported song to its end in virtual time: " +
                               std::to_string(timeline.plucks.size()) + " of " + std::to_string(plan.notes.size()) +
                               " notes sounded."};
        // Checks that the fingering really sounds the tune: a wrong fret or string, or a note
        // sounding fretted when it should be open, shows up as another pitch.
        for (size_t i = 0; i < plan.notes.size(); ++i)
            if (timeline.plucks[i].pitch != melody.notes[part.first + i].pitch)
                return ImportError{"Note " + std::to_string(part.first + i + 1) + " would sound MIDI key " +
                                   std::to_string(timeline.plucks[i].pitch) + " instead of " +
                                   std::to_string(melody.notes[part.first + i].pitch) + "."};
        played.lengthMs = timeline.lengthMs;
        bool agrees = true;
        std::vector<double> measured;
        for (size_t i = 0; i < plan.notes.size(); ++i) {
            // Times count from the first pluck, so whatever the robot does before it has no part
            // in the comparison.
            measured.push_back(timeline.plucks[i].atMs - timeline.plucks[0].atMs);
            // Measured plucks are held against the planned ones, not the targets. A note planned
            // 30 ms late and heard 30 ms late agrees, and no further play is spent on it.
            agrees = agrees && std::abs(measured[i] - plan.notes[i].pluckMs) <= kAgreeMs;
        }
        for (size_t i = 0; i < plan.notes.size(); ++i) plan.notes[i].pluckMs = measured[i];
        if (agrees || play == kMaxPlays) break;
        // A line's length moves its own pluck and every one after it alike.
        double shiftMs = 0;
        // The first note is left out: its length moves it and all later notes alike, and times are
        // counted from it.
        for (size_t i = 1; i < plan.notes.size(); ++i) {
            PlannedNote& note = plan.notes[i];
            // Suppose a line of 400 ms plucks at 1030 for a target of 1000. It is 30 late, so its
            // length becomes 370 and shiftMs -30. If the next note was measured at 1530 for a
            // target of 1500, it is now 0 off and keeps its length.
            const double offMs = note.pluckMs + shiftMs - note.targetMs;
            const int length = static_cast<int>(
                std::clamp(std::round(note.lengthMs - offMs), 1.0, static_cast<double>(kMaxLengthMs)));
            // Adds the change really made, not the one wished for. If a 20 ms line must lose 30,
            // it stops at 1 and the shift is -19; the next line then still sees 11 ms to make up
            // and takes them off its own length.
            shiftMs += length - note.lengthMs;
            note.lengthMs = length;
            // Becomes the prediction for the next play, which must come within kAgreeMs of it for
            // the loop to end early.
            note.pluckMs += shiftMs;
        }
    }
    // The plan's old counts came from predicted plucks; they are taken again from the measured
    // ones now stored in it.
    CountLateness(plan, windowMs);
    played.plan = std::move(plan);
    return played;
}

// The kept notes of a part as a melody of their own. A dropped note's
// syllable goes to the next kept note, so every word is still shown.
Melody keptMelody(const Melody& melody, Part part, const std::vector<size_t>& kept) {
    // Only notes are filled in; title, track and the other fields keep their defaults, so callers
    // take those from the full melody.
    Melody out;
    std::string carried;
    bool line = false, paragraph = false;
    size_t k = 0;
    for (size_t i = 0; i < part.count; ++i) {
        const MelodyNote& note = melody.notes[part.first + i];
        // Lyrics pile up until a kept note takes them: if "ve" is dropped between "A" and "Ma",
        // the kept notes carry "A" and "veMa". Line and paragraph starts are carried over in the
        // same way, so a break is not lost with its note.
        carried += note.lyric;
        line = line || note.startsLine;
        paragraph = paragraph || note.startsParagraph;
        // kept must be in ascending order without repeats, as k moves on only at a match; an index
        // out of order would block all those after it.
        if (k < kept.size() && kept[k] == i) {
            MelodyNote copy = note;
            copy.lyric = carried;
            copy.startsLine = line;
            copy.startsParagraph = paragraph;
            out.notes.push_back(std::move(copy));
            carried.clear();
            line = paragraph = false;
            ++k;
        }
    }
    // Syllables after the last kept note have no later note to go to, so they join the last one.
    // If nothing was kept, there is no note to show them.
    if (!carried.empty() && !out.notes.empty()) out.notes.back().lyric += carried;
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 may have where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The length is compared first: with a text shorter than the ending, the unsigned subtraction
// would wrap round and substr would throw.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Below a second in whole milliseconds, from there in seconds to one decimal: 350 gives "350 ms"
// and 12340 gives "12.3 s".
std::string seconds(double ms) {
    char text[32];
    if (ms < 1000)
        std::snprintf(text, sizeof text, "%.0f ms", ms);
    else
        std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
    return text;
}

std::string notesText(int count) { return std::to_string(count) + (count == 1 ? " note" : " notes"); }

std::string latenessText(const Lateness& lateness) {
    std::string text;
    if (lateness.lateNotes == 0)
        text = "every note on time";
    else
        text = notesText(lateness.lateNotes) + " late, the latest by " + seconds(lateness.worstLateMs);
    if (lateness.earlyNotes > 0)
        text += "; " + notesText(lateness.earlyNotes) + " early, after rests longer than a line can wait";
    return text;
}

}  // namespace

// Looks at the ending alone, in any case, so "Tune.MID" passes; the contents are not read here.
bool IsMidiFileName(std::string_view path) {
    const std::string name = lower(path);
    return endsWith(name, ".mid") || endsWith(name, ".midi") || endsWith(name, ".kar");
}

// The checks come first and in this order, so that the planner meets at least one note, a tempo
// above its lower limit and pitches that have a place on the neck.
ImportResult ImportMelody(const Melody& melody, const std::string& source, const ImportOptions& options) {
    const size_t count = melody.notes.size();
    if (count == 0) return ImportError{"The melody has no notes."};
    // The one error here built with true as its second value, so a caller can tell a melody that
    // merely needs splitting from one that is refused outright.
    if (count > static_cast<size_t>(kMaxNotes) && !options.split)
        return ImportError{"The melody has " + std::to_string(count) + " notes; a song holds at most " +
                               std::to_string(kMaxNotes) + ".",
                           true};
    if (options.tempoPercent &&
        (*options.tempoPercent < kMinImportTempoPercent || *options.tempoPercent > kMaxImportTempoPercent))
        return ImportError{"A tempo of " + std::to_string(*options.tempoPercent) + " % is outside " +
                           std::to_string(kMinImportTempoPercent) + " to " + std::to_string(kMaxImportTempoPercent) +
                           " %."};
    if (options.windowMs < kMinLandingWindowMs || options.windowMs > kMaxLandingWindowMs)
        return ImportError{"A landing window of " + std::to_string(options.windowMs) + " ms is outside " +
                           std::to_string(kMinLandingWindowMs) + " to " + std::to_string(kMaxLandingWindowMs) + " ms."};
    // Written as a negated range so that a value that is not a number fails too; every comparison
    // with one is false.
    if (!(options.keptWeight > 0 && options.keptWeight <= 1))
        return ImportError{"The share of the weight to keep must be above 0 and at most 100 %."};
    if (options.quickLiftSteps && !IsQuickLiftSteps(*options.quickLiftSteps))
        return ImportError{"A stroke of " + std::to_string(*options.quickLiftSteps) + " steps is outside " +
                           std::to_string(kMinQuickLiftSteps) + " to " + std::to_string(kMaxQuickLiftSteps) + "."};
    if (options.swingMs && !IsSwingMs(*options.swingMs))
        return ImportError{"A swing time of " + std::to_string(*options.swingMs) + " ms is outside " +
                           std::to_string(kMinSwingMs) + " to " + std::to_string(kMaxSwingMs) + " ms."};
    for (const MelodyNote& note : melody.notes)
        if (PlacesOf(note.pitch).empty())
            return ImportError{"MIDI key " + std::to_string(note.pitch) + " is off the neck."};

    // Swing time and stroke may be left unset in the options. From here on they are read back from
    // robot, so the report and the simulated play use the values the plans were made with.
    const RobotTimes robot({}, options.strokes, options.swingMs, options.quickLiftSteps);
    // The song is heard on the robot the settings describe: a stroke its
    // builder gives lifts the presser clear of the string, however short it
    // is beside the simulated robot's clearance, or each open note after a
    // fretted one would be checked as a dead one.
    SimulatedBoard::Rates heardOn;
    // Keeps the clearance at least one step below the lift. If the simulated robot needed 40 steps
    // and the lift were 30, it would be heard with 29; a lift of 60 would leave the 40 unchanged.
    heardOn.presserClearance = std::min(SimulatedBoard::kPresserClearance, robot.liftSteps() - 1);
    // The play shows no motor panel: nothing waits on a step tick.
    heardOn.ticksHeard = false;
    const double windowMs = options.windowMs;
    Planner planner(melody, partsOf(count), robot, windowMs);
    const std::vector<Part>& parts = planner.parts();
    ImportReport report;
    report.source = source;
    report.trackNumber = melody.trackNumber;
    report.channelNumber = melody.channelNumber;
    report.trackName = melody.trackName;
    report.notes = static_cast<int>(count);
    report.chordsReduced = melody.chordsReduced;
    report.chordNotesDropped = melody.chordNotesDropped;
    report.ornamentsDropped = melody.ornamentsDropped;
    report.octaveMoves = melody.octaveMoves;
    report.phrasesMoved = melody.phrasesMoved;
    report.transposeSemitones = melody.transposeSemitones;
    report.syllables = static_cast<int>(
        std::count_if(melody.notes.begin(), melody.notes.end(), [](const MelodyNote& n) { return !n.lyric.empty(); }));
    report.parts = static_cast<int>(parts.size());
    report.strokes = options.strokes;
    report.swingMs = robot.swingMs();
    report.quickLiftSteps = robot.liftSteps();
    report.keepAll = options.keepAll;
    report.windowMs = options.windowMs;
    report.keptWeightAsked = options.keptWeight;
    report.beatsPerMinute = melody.beatsPerMinute;
    report.runnerUpTrack = melody.runnerUpTrack;
    report.runnerUpChannel = melody.runnerUpChannel;
    report.scoreMargin = melody.scoreMargin;
    report.voices = melody.voices;
    // The order of the tests matters. No voices counted means the choice was given, one voice
    // leaves nothing to compare, and without a runner-up the margin says nothing. After that the
    // margin decides: 2.0 is sure, 1.2 likely and 0.5 unsure.
    report.certainty = melody.voices == 0   ? VoiceCertainty::Asked
                       : melody.voices == 1 ? VoiceCertainty::Only
                       : melody.runnerUpTrack == 0 || melody.scoreMargin >= kSureMargin ? VoiceCertainty::Sure
                       : melody.scoreMargin >= kLikelyMargin   ? VoiceCertainty::Likely
                                                               : VoiceCertainty::Unsure;
    report.onTimeTempoPercent = planner.fastestOnTime();
    // A planned value for all notes, whatever is dropped later. It gives way to the measured one
    // near the end if every note was in fact played at 100 %.
    report.atFullTempo = planner.lateness(100);

    // An untitled melody takes the name of its source without folder or extension, so "tune.mid"
    // becomes "tune".
    const std::string title = TitleText(melody.title.empty() ? stemOf(source) : melody.title);
    std::string from = "From " + TitleText(source) + ", " + voiceText(melody);
    if (melody.transposeSemitones != 0)
        from += ", transposed " + std::string(melody.transposeSemitones > 0 ? "+" : "") +
                std::to_string(melody.transposeSemitones);
    // The mark comes first on line 2; the rest of the line stays free text.
    if (options.strokes == StrokeMode::Quick) from = std::string(kQuickStrokesMarker) + " - " + from;
    if (options.strokes == StrokeMode::Legato)
        from = std::string(kQuickStrokesMarker) + " " + std::string(kLegatoWord) + " - " + from;
    const auto linesAt = [&](int tempo) {
        return FreeLines{from, "At " + std::to_string(tempo) + " % of its tempo; fret, string, ms, lyric"};
    };
    const auto partTitle = [&](size_t p) {
        return parts.size() == 1
                   ? title
                   : title + " (part " + std::to_string(p + 1) + " of " + std::to_string(parts.size()) + ")";
    };

    ImportedSongs imported;
    // Plays every part at one tempo and gives back nothing on success. It clears the songs, texts
    // and totals first, because the keep-all loop calls it again at slower tempi and the last
    // attempt alone must remain.
    const auto playAll = [&](int tempo, const std::vector<FingeringPlan>& plans,
                             const std::vector<Melody>& melodies) -> std::optional<ImportError> {
        imported.songs.clear();
        imported.texts.clear();
        imported.plans = plans;
        report.atTempo = report.planned = {};
        report.playingMs = 0;
        for (size_t p = 0; p < parts.size(); ++p) {
            // Summed from the plans before they are played, while atTempo below sums the measured
            // ones; ReportText compares the two.
            add(report.planned, plans[p]);
            // The part starts at 0 because each entry of melodies holds just its own notes;
            // parts[p].first would point past them.
            auto played = playPart(plans[p], melodies[p], {0, melodies[p].notes.size()}, partTitle(p), linesAt(tempo),
                                   RobotSettings{robot.swingMs(), robot.liftSteps()}, heardOn, windowMs);
            if (auto* error = std::get_if<ImportError>(&played)) return std::move(*error);
            PlayedPart& part = std::get<PlayedPart>(played);
            add(report.atTempo, part.plan);
            report.playingMs += part.lengthMs;
            imported.songs.push_back(std::move(part.song));
            imported.texts.push_back(std::move(part.text));
        }
        return std::nullopt;
    };

    // Each note's part and line, from 1; {0, 0} for a dropped one.
    std::vector<std::pair<int, int>> kept(count, {0, 0});
    int tempo = 100;
    if (options.keepAll) {
        const bool automatic = !options.tempoPercent.has_value();
        // A tempo asked for wins, then the fastest planned on time. If neither exists the tune is
        // written at 100 % with its late notes.
        tempo = options.tempoPercent.value_or(report.onTimeTempoPercent.value_or(100));
        std::vector<Melody> melodies;
        for (Part part : parts) {
            Melody m;
            m.notes.assign(melody.notes.begin() + static_cast<long>(part.first),
                           melody.notes.begin() + static_cast<long>(part.first + part.count));
            melodies.push_back(std::move(m));
        }
        // Slows down a percent at a time while the measured play misses what the plan promised.
        // From 80 % it plays at most at 80, 79, 78, 77, 76 and 75, and then keeps the last. A
        // tempo asked for, or a tune with no on-time tempo, is played once.
        for (int retry = 0;; ++retry) {
            if (auto error = playAll(tempo, planner.plans(tempo), melodies)) return std::move(*error);
            const bool onTime = report.atTempo.lateNotes == 0 && report.atTempo.earlyNotes == 0;
            if (!automatic || !report.onTimeTempoPercent || onTime || tempo <= kMinImportTempoPercent ||
                retry == kMaxTempoRetries)
                break;
            --tempo;
        }
        report.keptNotes = report.notes;
        for (size_t p = 0; p < parts.size(); ++p)
            for (size_t i = 0; i < parts[p].count; ++i)
                kept[parts[p].first + i] = {static_cast<int>(p + 1), static_cast<int>(i + 1)};
    } else {
        if (options.tempoPercent) {
            // Taken as given, even if it keeps less than the asked share of the weight.
            tempo = *options.tempoPercent;
        } else if (const auto fastest = planner.fastestKeeping(options.keptWeight, kSlowestOwnTempoPercent)) {
            tempo = *fastest;
        } else {
            tempo = kSlowestOwnTempoPercent;
            report.atSlowestOwnTempo = true;
        }
        // This reference is still read after other tempi are arranged for the curve, which works
        // because map entries stay where they are.
        const std::vector<ArrangedPlan>& arranged = planner.arranged(tempo);
        std::vector<FingeringPlan> plans;
        std::vector<Melody> melodies;
        for (size_t p = 0; p < parts.size(); ++p) {
            plans.push_back(arranged[p].plan);
            melodies.push_back(keptMelody(melody, parts[p], arranged[p].kept));
            // k walks the kept list in step with i, relying on ascending order as keptMelody does.
            // A kept note's line is its place among the kept notes, not among all notes of the
            // part.
            size_t k = 0;
            for (size_t i = 0; i < parts[p].count; ++i) {
                const size_t n = parts[p].first + i;
                const MelodyNote& note = melody.notes[n];
                if (k < arranged[p].kept.size() && arranged[p].kept[k] == i) {
                    kept[n] = {static_cast<int>(p + 1), static_cast<int>(k + 1)};
                    ++k;
                } else {
                    report.dropped.push_back({static_cast<int>(n + 1), note.onsetMs, note.pitch, note.durationMs});
                }
            }
        }
        const CurvePoint point = planner.pointAt(tempo);
        report.keptNotes = point.keptNotes;
        report.keptDurationShare = point.durationShare;
        report.keptWeightShare = point.weightShare;
        // Each tempo not yet arranged costs a full search over all parts, so the curve is drawn
        // for a fixed few and just in this branch.
        for (int at : kCurveTempi) report.curve.push_back(planner.pointAt(at));
        // Played once, with no slowing down afterwards: a note measured late here is reported as
        // late, not dropped.
        if (auto error = playAll(tempo, plans, melodies)) return std::move(*error);
    }
    report.tempoPercent = tempo;
    if (tempo == 100 && options.keepAll) report.atFullTempo = report.atTempo;
    // Called just for its count; the times are discarded. It has to use the final tempo, since a
    // rest that fits within a line at 100 % lasts twice as long at 50 % and may then be cut.
    for (Part part : parts) timesOf(melody, part, tempo, &report.restsShortened);
    for (size_t n = 0; n < count; ++n) imported.fates.push_back(fateOf(melody, n, kept[n], tempo, windowMs));
    imported.report = std::move(report);
    return imported;
}

ImportResult ImportMidi(std::string_view bytes, const std::string& source, const ImportOptions& options) {
    MidiReadResult read = ReadMidiFile(bytes);
    if (const auto* error = std::get_if<MidiError>(&read)) return ImportError{error->message};
    MelodyOptions melodyOptions = options.melody;
    // The ending can turn karaoke reading on but not off, so an option already set holds for other
    // names as well.
    melodyOptions.karaoke = melodyOptions.karaoke || endsWith(lower(source), ".kar");
    // Refers into read, which must stay alive until the melody is extracted.
    const MidiFile& file = std::get<MidiFile>(read);
    MelodyResult melody = ExtractMelody(file, melodyOptions);
    if (const auto* error = std::get_if<MelodyError>(&melody)) return ImportError{error->message};
    return ImportMelody(std::get<Melody>(melody), source, options);
}

ImportResult ImportMidiFile(const std::string& path, const ImportOptions& options) {
    const auto read = ReadWholeFile(path, kMaxMidiFileBytes);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) return ImportError{failure->why + "."};
    // Passes on the file name without its folders. That keeps paths out of the song and the
    // report, and leaves the ending in place for the karaoke test.
    return ImportMidi(std::get<std::string>(read), std::filesystem::path(path).filename().string(), options);
}

std::variant<std::string, ImportError> ListVoicesText(std::string_view bytes) {
    MidiReadResult read = ReadMidiFile(bytes);
    if (const auto* error = std::get_if<MidiError>(&read)) return ImportError{error->message};
    const MidiFile& file = std::get<MidiFile>(read);
    const std::vector<VoiceInfo> voices = ListVoices(file);
    if (voices.empty()) return ImportError{"The file holds no notes."};
    const VoiceInfo* chosen = nullptr;
    // The highest score among voices that are neither drums nor passed over. The strict comparison
    // gives a tie to the voice listed first, and with no eligible voice no row is marked.
    for (const VoiceInfo& v : voices)
        if (!v.drums && !v.passedOver && (!chosen || v.score > chosen->score)) chosen = &v;
    std::string text = "Track  Channel  Notes  Range    Chords  Score  Name (instrument)\n";
    for (const VoiceInfo& v : voices) {
        // Holds the numeric columns only. Names have no fixed length, so they are appended to the
        // string instead of being cut off by the buffer.
        char row[96];
        std::snprintf(row, sizeof row, "%5d  %7d  %5d  %3d-%-3d  %5.0f %%  %5.1f  ", v.trackNumber, v.channelNumber,
                      v.notes, v.lowestPitch, v.highestPitch, 100 * v.chordShare, v.score);
        text += row;
        text += v.trackName.empty() ? "(no name)" : "\"" + v.trackName + "\"";
        // Drums are named as such without their program number; for other voices an empty family
        // leaves the brackets out.
        const std::string family = v.drums ? "drums" : InstrumentFamily(v.program);
        if (!family.empty())
            text += v.drums ? " (drums)" : " (program " + std::to_string(v.program) + ", " + family + ")";
        if (&v == chosen) text += "  <- the tune";
        else if (!v.drums && v.passedOver) text += "  (passed over: one or two pitches, or a short line)";
        text += "\n";
    }
    return text;
}

// Rounds to the nearest whole percent, so a share of 0.996 reads as "100 %" although something was
// dropped.
std::string percentText(double share) { return std::to_string(static_cast<int>(std::lround(100 * share))) + " %"; }

// "63 % of the tune's tempo (91 beats a minute)"; without the beats for a file timed in frames.
std::string tempoText(const ImportReport& report) {
    // The beats are scaled with the tempo: 120 a minute at 75 % is told as 90.
    std::string text = std::to_string(report.tempoPercent) + " % of the tune's tempo";
    if (report.beatsPerMinute > 0)
        text += " (" + std::to_string(std::lround(report.beatsPerMinute * report.tempoPercent / 100)) +
                " beats a minute)";
    return text;
}

// The short form, on one line without a line break at its end. The on-time hint appears only when
// every note was kept, late ones included.
std::string ReportSummary(const ImportReport& report) {
    std::string text = report.source + ": " + std::to_string(report.keptNotes) + " of " + notesText(report.notes) +
                       " kept";
    if (report.parts > 1) text += " in " + std::to_string(report.parts) + " parts";
    text += ", written at " + tempoText(report);
    text += ", " + latenessText(report.atTempo);
    if (report.atTempo.lateNotes > 0 && report.keepAll && report.onTimeTempoPercent)
        text += " (on time at " + std::to_string(*report.onTimeTempoPercent) + " %)";
    return text + ", " + FormatMinutes(report.playingMs);
}

std::string certaintyText(const ImportReport& report) {
    const auto voice = [](int track, int channel) {
        return "track " + std::to_string(track) + ", channel " + std::to_string(channel);
    };
    char margin[32];
    std::snprintf(margin, sizeof margin, "%.1f", report.scoreMargin);
    // A runner-up track of 0 means no other voice was close enough to name, so the margin is not
    // quoted.
    const std::string against =
        report.runnerUpTrack == 0
            ? std::string(" (the others are drones or much shorter lines)")
            : " (the next likeliest, " + voice(report.runnerUpTrack, report.runnerUpChannel) + ", scores " + margin +
                  " less)";
    // No default case, so a compiler that checks enum switches can point out a value added later;
    // the return below covers a value outside the enum.
    switch (report.certainty) {
    case VoiceCertainty::Asked: return "";
    case VoiceCertainty::Only: return "the file's only voice";
    case VoiceCertainty::Sure: return "sure of it" + against;
    case VoiceCertainty::Likely: return "likely" + against;
    case VoiceCertainty::Unsure: return "unsure" + against + "; --list shows the voices, --voice takes another";
    }
    return "";
}


std::string ReportText(const ImportReport& report) {
    std::string track = report.trackNumber ? "track " + std::to_string(report.trackNumber) : "every track";
    if (!report.trackName.empty()) track += " \"" + report.trackName + "\"";
    const std::string channel =
        report.channelNumber ? "channel " + std::to_string(report.channelNumber) : "every channel";
    std::string text = report.source + ", " + track + ", " + channel + ": " + notesText(report.notes) + ", " +
                       std::to_string(report.syllables) + " with lyrics\n";
    // Left out for a single voice and for one that was asked for, where voices is 0, as no choice
    // was made in either case.
    if (report.voices > 1)
        text += "The tune of " + std::to_string(report.voices) + (report.voices == 1 ? " voice" : " voices") +
                ", by its name, its line on top, its range and length (--list shows them): " + certaintyText(report) +
                "\n";
    text += "Chords reduced to one note: " + std::to_string(report.chordsReduced) + " (" +
            std::to_string(report.chordNotesDropped) + " notes dropped, " + std::to_string(report.ornamentsDropped) +
            " of them grace notes)\n";
    text += "Notes moved by octaves into the robot's reach: " + std::to_string(report.octaveMoves);
    if (report.phrasesMoved > 0) text += " (" + std::to_string(report.phrasesMoved) + " whole phrases)";
    text += "\n";
    if (report.transposeSemitones != 0)
        text += "Transposed by " + std::to_string(report.transposeSemitones) + " semitones\n";
    if (IsQuick(report.strokes))
        text += std::string(report.strokes == StrokeMode::Legato ? "Written for quick strokes, legato"
                                                                  : "Written for quick strokes") +
                ": swing time " + std::to_string(report.swingMs) + " ms, stroke " +
                std::to_string(report.quickLiftSteps) + " steps\n";
    // Given for all notes even when some were dropped, so the reader can see what dropping or
    // slowing down was for.
    text += "Every note at 100 %: " + latenessText(report.atFullTempo) + "\n";
    if (report.onTimeTempoPercent)
        text += "Fastest tempo with every note on time: " + std::to_string(*report.onTimeTempoPercent) + " %\n";
    else
        text += "No tempo from " + std::to_string(kMinImportTempoPercent) + " to 100 % lands every note on time\n";
    text += "Landing window: " + std::to_string(report.windowMs) + " ms\n";
    if (!report.keepAll) {
        if (!report.curve.empty()) {
            text += "Kept by tempo:";
            for (size_t i = 0; i < report.curve.size(); ++i) {
                const CurvePoint& point = report.curve[i];
                text += std::string(i ? "; " : " ") + std::to_string(point.tempoPercent) + " %: " +
                        percentText(point.weightShare) + " of the weight, " + percentText(point.durationShare) +
                        " of the sounding time";
            }
            text += "\n";
        }
        if (report.atSlowestOwnTempo)
            text += "No tempo from " + std::to_string(kSlowestOwnTempoPercent) + " % up keeps " +
                    percentText(report.keptWeightAsked) + " of the weight: written at " +
                    std::to_string(kSlowestOwnTempoPercent) + " %, the slowest the arranger chooses, dropping " +
                    notesText(static_cast<int>(report.dropped.size())) + " that carry " +
                    percentText(1 - report.keptWeightShare) + " of it\n";
        // Counts each note alike, unlike the weight share: 30 of 40 notes is 75 %, even if those
        // 30 carry 90 % of the weight. The cast avoids whole-number division, which would give 0
        // for anything short of all.
        const double plainShare = report.notes > 0 ? static_cast<double>(report.keptNotes) / report.notes : 1;
        text += "Kept " + std::to_string(report.keptNotes) + " of " + notesText(report.notes) + " (" +
                percentText(plainShare) + ", " + percentText(report.keptWeightShare) + " of the weight, " +
                percentText(report.keptDurationShare) + " of the tune's sounding time); dropped " +
                std::to_string(report.dropped.size()) + "\n";
        // Keeps the list readable: 15 dropped notes give 12 entries and "and 3 more". The times
        // shown are the melody's own onsets, not stretched to the written tempo.
        constexpr size_t kListed = 12;
        if (!report.dropped.empty()) {
            text += "Dropped:";
            for (size_t i = 0; i < report.dropped.size() && i < kListed; ++i)
                text += (i ? ", " : " ") + std::string("note ") + std::to_string(report.dropped[i].note) + " at " +
                        seconds(report.dropped[i].atMs);
            if (report.dropped.size() > kListed)
                text += " and " + std::to_string(report.dropped.size() - kListed) + " more";
            text += "\n";
        }
    }
    if (report.restsShortened > 0)
        text += "Rests longer than a line can wait, timed from their end: " + std::to_string(report.restsShortened) +
                "\n";
    // The plays that measure the lines are the truth; where they part from
    // the plan (a console that plays the song otherwise than it is marked),
    // both are said.
    if (report.planned.lateNotes != report.atTempo.lateNotes)
        text += "As planned with the robot's times: " + latenessText(report.planned) + "\n";
    // The measured result, told in the same form as the planned line above so that the two can be
    // compared directly.
    text += "Written at " + tempoText(report) + ": " + latenessText(report.atTempo) + "\n";
    text += "Playing time: " + FormatMinutes(report.playingMs);
    if (report.parts > 1) text += " in " + std::to_string(report.parts) + " parts";
    return text + "\n";
}

}  // namespace fretlox
