// The arranger on the corpus of tunes, against the mechanism's own limit.
#include "parts.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <variant>

#include "bench.h"
#include "import/Melody.h"
#include "import/MidiFile.h"
#include "core/song/SongFile.h"
#include "corpus/Corpus.h"
#include "import/Fingering.h"
#include "import/MelodyImport.h"
#include "timeline/SongTimeline.h"
#include "core/motion/Positions.h"
#include "core/motion/RobotSettings.h"

namespace fretlox::bench {

namespace {

// The arranger on the benchmark corpus, at the importer's defaults: the
// tempo it writes and the weight its kept notes carry, as planned and as
// played by this build's console in virtual time, against the mechanism's
// own limit at the same landing window: the fastest tempo, in steps of a
// quarter percent, at which the same dynamic program over the robot's times
// finds any choice of notes carrying 90 % of the weight that lands.

std::vector<double> retimed(const Melody& melody, double tempoPercent) {
    std::vector<double> out;
    double shift = 0;
    for (const MelodyNote& note : melody.notes) {
        const double at = note.onsetMs * 100.0 / tempoPercent - shift;
        if (!out.empty() && at - out.back() > kMaxLengthMs) shift += at - out.back() - kMaxLengthMs;
        out.push_back(note.onsetMs * 100.0 / tempoPercent - shift);
    }
    return out;
}

struct Shares {
    double weight = 0, byDuration = 0;
};

// Of the tune's weight and sounding time, what the plucks carry that land
// within the window of their note's time. Each part starts afresh: its
// plucks are timed from its own first kept note.
Shares heardShare(const Melody& tune, const std::vector<double>& timesMs, const std::vector<NoteFate>& fates,
                  const std::vector<std::vector<double>>& plucksMs, double windowMs) {
    double allWeight = 0, allMs = 0, weight = 0, ms = 0;
    for (const MelodyNote& note : tune.notes) allWeight += note.weight, allMs += note.durationMs;
    for (size_t p = 0; p < plucksMs.size(); ++p) {
        std::vector<size_t> kept;
        for (size_t n = 0; n < fates.size(); ++n)
            if (fates[n].part == static_cast<int>(p + 1)) kept.push_back(n);
        for (size_t k = 0; k < kept.size() && k < plucksMs[p].size(); ++k) {
            const double target = timesMs[kept[k]] - timesMs[kept.front()];
            if (std::abs(plucksMs[p][k] - target) > windowMs) continue;
            weight += tune.notes[kept[k]].weight;
            ms += tune.notes[kept[k]].durationMs;
        }
    }
    return {allWeight > 0 ? weight / allWeight : 0, allMs > 0 ? ms / allMs : 0};
}

// The share of the weight the best choice of notes carries at the tempo.
double bestWeightAt(const Melody& melody, double tempoPercent, const RobotTimes& robot, double windowMs) {
    std::vector<int> pitches;
    std::vector<double> weights;
    double all = 0;
    for (const MelodyNote& note : melody.notes) {
        pitches.push_back(note.pitch);
        weights.push_back(note.weight);
        all += note.weight;
    }
    const ArrangedPlan best = ArrangeFingering(pitches, retimed(melody, tempoPercent), weights, robot, windowMs);
    double kept = 0;
    for (size_t k : best.kept) kept += weights[k];
    return all > 0 ? kept / all : 0;
}

// The mechanism's limit: the fastest tempo up to 100 % at which some choice
// of notes carrying `share` of the weight lands within the window, the whole
// tune in one go.
double limitTempo(const Melody& melody, const RobotTimes& robot, double windowMs, double share) {
    for (double tempo = 100; tempo >= 1; tempo -= 0.25)
        if (bestWeightAt(melody, tempo, robot, windowMs) >= share - 1e-9) return tempo;
    return 1;
}

// Between a note's damp and the next pluck the string is silent. The goal:
// no longer, on any note, than the robot needs to get there: the lift, the
// move (carriage and selector together) and the press that note needs,
// plus 20 ms. Where no damp falls between two plucks, the note rang on.
struct Silences {
    double worstOverMs = 0;  // the longest silence beyond what it needs
    double within = 0;       // share of the notes within the goal
};

Silences silencesOf(const Song& song) {
    const SimulatedBoard::Rates r;
    const SongTimeline timeline = PlayInVirtualTime(song, r);
    std::vector<double> plucksMs, dampsMs;
    for (const StringEvent& e : timeline.strings)
        (e.kind == StringEvent::Kind::Pluck ? plucksMs : dampsMs).push_back(static_cast<double>(e.atUs) / 1000.0);
    Silences out;
    int within = 0, counted = 0;
    out.worstOverMs = -1e9;
    const double strokeMs = kDefaultQuickLiftSteps * 1000.0 / r.presser;
    for (size_t k = 1; k < plucksMs.size() && k < song.notes.size(); ++k) {
        const SongNote& from = song.notes[k - 1];
        const SongNote& to = song.notes[k];
        double silentMs = 0;
        for (const double damp : dampsMs)
            if (damp > plucksMs[k - 1] && damp < plucksMs[k]) silentMs = std::max(silentMs, plucksMs[k] - damp);
        const bool moves = from.board != to.board || from.string != to.string;
        const double carriage = std::abs(FretPosition(to.board) - FretPosition(from.board)) * 1000.0 / r.carriage;
        const double selector = std::abs(StringPosition(to.string) - StringPosition(from.string)) * 1000.0 / r.selector;
        const double needMs = (moves && from.board != 0 ? strokeMs : 0) + std::max(carriage, selector) +
                              (moves && to.board != 0 ? strokeMs : 0) + 20;
        ++counted;
        within += silentMs <= needMs;
        out.worstOverMs = std::max(out.worstOverMs, silentMs - needMs);
    }
    out.within = counted > 0 ? static_cast<double>(within) / counted : 1;
    return out;
}

}  // namespace

void benchArrange(const std::string& songPath) {
    std::vector<double> tempos, plannedWeight, heardWeight, heardDur, limits, ofLimit, lowestKept;
    int voicesRight = 0, belowSlowest = 0, underWeight = 0;
    const std::vector<corpus::Tune> tunes = corpus::MakeCorpus();
    const RobotTimes robot({}, StrokeMode::Quick);
    for (const corpus::Tune& tune : tunes) {
        const auto started = Clock::now();
        const ImportResult result = ImportMidi(tune.bytes, tune.name);
        const double importMs = elapsedMs(started);
        const auto* imported = std::get_if<ImportedSongs>(&result);
        if (!imported) {
            addRow("Arranged " + tune.name, "refused: " + std::get<ImportError>(result).message, tune.what, "-", false);
            continue;
        }
        const ImportReport& report = imported->report;
        const MidiFile file = std::get<MidiFile>(ReadMidiFile(tune.bytes));
        MelodyOptions theTune;
        theTune.trackNumber = tune.tuneTrack;
        theTune.channelNumber = tune.tuneChannel;
        theTune.karaoke = tune.name.size() > 4 && tune.name.substr(tune.name.size() - 4) == ".kar";
        const Melody melody = std::get<Melody>(ExtractMelody(file, theTune));
        const bool rightVoice = report.trackNumber == tune.tuneTrack && report.channelNumber == tune.tuneChannel;
        voicesRight += rightVoice;

        const std::vector<double> times = retimed(melody, report.tempoPercent);
        std::vector<std::vector<double>> planned, heard;
        for (size_t p = 0; p < imported->songs.size(); ++p) {
            planned.emplace_back();
            for (const PlannedNote& note : imported->plans[p].notes) planned.back().push_back(note.pluckMs);
            heard.emplace_back();
            const SongTimeline timeline = PlayInVirtualTime(imported->songs[p]);
            for (const SoundedPluck& pluck : timeline.plucks)
                heard.back().push_back(pluck.atMs - timeline.plucks.front().atMs);
        }
        Shares plan, played;
        if (rightVoice && imported->fates.size() == melody.notes.size()) {
            plan = heardShare(melody, times, imported->fates, planned, report.windowMs);
            played = heardShare(melody, times, imported->fates, heard, report.windowMs);
        }
        const double limit = limitTempo(melody, robot, report.windowMs, kDefaultKeptWeight);
        const double share = report.tempoPercent / limit;
        Song legato = imported->songs.front();
        legato.strokes = StrokeMode::Legato;
        const Silences quickSilence = silencesOf(imported->songs.front()), legatoSilence = silencesOf(legato);
        addRow("Legato " + tune.name + ": notes whose silence before the next pluck is within the lift, move and press "
                   "it needs + 20 ms (%), and the worst beyond it (ms)",
               formatFigures("%.0f %%, worst %+.0f ms", 100 * legatoSilence.within, legatoSilence.worstOverMs),
               formatFigures("quick strokes alone %.0f %%, worst %+.0f ms", 100 * quickSilence.within,
                             quickSilence.worstOverMs),
               "100 %", legatoSilence.within >= 1);

        tempos.push_back(report.tempoPercent);
        plannedWeight.push_back(100 * plan.weight);
        heardWeight.push_back(100 * played.weight);
        heardDur.push_back(100 * played.byDuration);
        limits.push_back(limit);
        ofLimit.push_back(share);
        lowestKept.push_back(100 * report.keptWeightShare);
        belowSlowest += report.tempoPercent < kSlowestOwnTempoPercent;
        underWeight += report.keptWeightShare < kDefaultKeptWeight;
        std::string curve;
        for (const CurvePoint& point : report.curve)
            curve += formatFigures("%.0f:%.0f ", point.tempoPercent, 100 * point.weightShare);
        addRow("Arranged " + tune.name +
                   ": tempo % (bpm), kept weight planned, heard here (by duration), limit tempo, share of it",
               formatFigures("%.0f %% (%.0f bpm): %.0f %%", report.tempoPercent,
                             report.beatsPerMinute * report.tempoPercent / 100, 100 * plan.weight) +
                   formatFigures("; %.0f %% (%.0f %%)", 100 * played.weight, 100 * played.byDuration) +
                   formatFigures("; limit %.2f %%, %.2f of it", limit, share) +
                   (rightVoice ? "" : "; WRONG VOICE track " + std::to_string(report.trackNumber)),
               tune.what + formatFigures(", %.0f notes in %.0f parts, imported in %.0f ms",
                                         static_cast<double>(melody.notes.size()), report.parts, importMs) +
                   "; weight kept by tempo " + curve,
               "voice, >= 90 %", rightVoice && report.keptWeightShare >= kDefaultKeptWeight);
    }
    addRow("Arranged corpus: tempo written (median %)", formatFigures("%.0f", median(tempos)),
           formatFigures("%.0f tunes; the limit's median %.1f %%", static_cast<double>(tunes.size()), median(limits)),
           ">= 50", median(tempos) >= 50);
    addRow("Arranged corpus: tempo written against the limit at the same window (median share)",
           formatFigures("%.2f", median(ofLimit)),
           formatFigures("lowest %.2f", ofLimit.empty() ? 0 : *std::min_element(ofLimit.begin(), ofLimit.end())),
           ">= 0.95", median(ofLimit) >= 0.95);
    addRow("Arranged corpus: weight the kept notes carry (lowest %, tunes under 90 %)",
           formatFigures("%.0f; %.0f under", lowestKept.empty() ? 0 : *std::min_element(lowestKept.begin(), lowestKept.end()),
                         underWeight),
           formatFigures("heard within the window in virtual time by this build's console: median %.0f %% (%.0f %% by "
                         "duration); planned %.0f %%",
                         median(heardWeight), median(heardDur), median(plannedWeight)),
           ">= 90 on every tune", underWeight == 0);
    addRow("Arranged corpus: tunes written below 40 %", formatFigures("%.0f", belowSlowest), "-", "none",
           belowSlowest == 0);
    addRow("Arranged corpus: the tune's voice chosen", formatFigures("%.0f of %.0f", voicesRight, static_cast<double>(tunes.size())),
           "-", "every time", voicesRight == static_cast<int>(tunes.size()));

    // What each landing window buys: most tunes play at 100 % whatever the
    // window, so the mean tempo and the least weight kept tell them apart.
    for (const int window : {10, 25, 50}) {
        std::vector<double> windowTempos, windowWeights;
        for (const corpus::Tune& tune : tunes) {
            ImportOptions options;
            options.windowMs = window;
            const ImportResult result = ImportMidi(tune.bytes, tune.name, options);
            if (const auto* imported = std::get_if<ImportedSongs>(&result)) {
                windowTempos.push_back(imported->report.tempoPercent);
                windowWeights.push_back(100 * imported->report.keptWeightShare);
            }
        }
        double mean = 0;
        for (double t : windowTempos) mean += t / static_cast<double>(windowTempos.size());
        addRow(formatFigures("Arranged corpus at a %.0f ms landing window: tempo written (mean %%), weight kept (lowest %%)",
                             window),
               formatFigures("%.1f; %.0f", mean,
                             windowWeights.empty() ? 0 : *std::min_element(windowWeights.begin(), windowWeights.end())),
               window == 25 ? "the default" : "-", "-", true);
    }

    // The example song marked for quick strokes against itself unmarked, both
    // played by the console in virtual time, to the last pluck.
    const auto text = [&] {
        std::ifstream in(songPath, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    const SongParseResult parsed = ParseSong(text);
    if (!std::holds_alternative<Song>(parsed)) return;
    Song fixed = std::get<Song>(parsed);
    fixed.strokes = StrokeMode::Fixed;
    Song quick = fixed;
    quick.strokes = StrokeMode::Quick;
    const auto lastPluckMs = [](const Song& song) {
        const SongTimeline timeline = PlayInVirtualTime(song);
        return timeline.plucks.empty() ? 0.0 : timeline.plucks.back().atMs;
    };
    const double fixedMs = lastPluckMs(fixed), quickMs = lastPluckMs(quick);
    addRow("twinkle-twinkle.song with quick strokes (in process, virtual time, to the last pluck, share of today's)",
           formatFigures("%.2f", quickMs / fixedMs), formatFigures("quick %.0f ms, today %.0f ms", quickMs, fixedMs),
           "<= 0.6", fixedMs > 0 && quickMs / fixedMs <= 0.6);
}
}  // namespace fretlox::bench
