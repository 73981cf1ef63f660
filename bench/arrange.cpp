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
// tempo it writes, how much of the tune is plucked within 50 ms of its time
// there (as planned with the robot's times, and as played in virtual time
// by this build's console), against the mechanism's own limit at that tempo:
// the same search keeping as many notes as land within 50 ms, with nothing
// weighed but the count.
constexpr double kHeardWithinMs = 50;

std::vector<double> retimed(const Melody& melody, int tempoPercent) {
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
    double plain = 0, byDuration = 0;
};

// Of the tune's notes, those whose pluck lands within 50 ms; `plucksMs[k]`
// belongs to the tune's note kept[k], both from the first kept note.
Shares heardShare(const Melody& tune, const std::vector<double>& timesMs, const std::vector<size_t>& kept,
                  const std::vector<double>& plucksMs) {
    double all = 0, heard = 0;
    for (const MelodyNote& note : tune.notes) all += note.durationMs;
    size_t count = 0;
    for (size_t k = 0; k < kept.size() && k < plucksMs.size(); ++k) {
        const double target = timesMs[kept[k]] - timesMs[kept.front()];
        if (std::abs(plucksMs[k] - target) > kHeardWithinMs) continue;
        ++count;
        heard += tune.notes[kept[k]].durationMs;
    }
    return {static_cast<double>(count) / static_cast<double>(tune.notes.size()), all > 0 ? heard / all : 0};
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
    std::vector<double> tempos, planned, plannedDur, measured, measuredDur, limits, limitsDur, reached;
    int voicesRight = 0;
    const std::vector<corpus::Tune> tunes = corpus::MakeCorpus();
    for (const corpus::Tune& tune : tunes) {
        const ImportResult result = ImportMidi(tune.bytes, tune.name);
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
        std::vector<size_t> kept;
        size_t d = 0;
        for (size_t i = 0; i < melody.notes.size(); ++i) {
            if (d < report.dropped.size() && report.dropped[d].note == static_cast<int>(i) + 1) {
                ++d;
                continue;
            }
            kept.push_back(i);
        }
        std::vector<double> plannedPlucks, heardPlucks;
        for (const PlannedNote& note : imported->plans.front().notes) plannedPlucks.push_back(note.pluckMs);
        const SongTimeline timeline = PlayInVirtualTime(imported->songs.front());
        for (const SoundedPluck& pluck : timeline.plucks) heardPlucks.push_back(pluck.atMs - timeline.plucks.front().atMs);
        Shares plan, heard;
        if (rightVoice && kept.size() == imported->plans.front().notes.size()) {
            plan = heardShare(melody, times, kept, plannedPlucks);
            heard = heardShare(melody, times, kept, heardPlucks);
        }

        // The limit: as many notes as the mechanism lands within 50 ms, and as much of the sounding time.
        const RobotTimes robot({}, StrokeMode::Quick);
        std::vector<int> pitches;
        std::vector<double> ones, durations;
        for (const MelodyNote& note : melody.notes) {
            pitches.push_back(note.pitch);
            ones.push_back(1);
            durations.push_back(std::max(note.durationMs, 1.0));
        }
        const auto limitOf = [&](const std::vector<double>& weights) {
            const ArrangedPlan best = ArrangeFingering(pitches, times, weights, robot, kHeardWithinMs);
            std::vector<double> plucks;
            for (const PlannedNote& note : best.plan.notes) plucks.push_back(note.pluckMs);
            return heardShare(melody, times, best.kept, plucks);
        };
        const Shares limit{limitOf(ones).plain, limitOf(durations).byDuration};
        Song legato = imported->songs.front();
        legato.strokes = StrokeMode::Legato;
        const Silences quickSilence = silencesOf(imported->songs.front()), legatoSilence = silencesOf(legato);
        addRow("Legato " + tune.name + ": notes whose silence before the next pluck is within the lift, move and press "
                   "it needs + 20 ms (%), and the worst beyond it (ms)",
               formatFigures("%.0f %%, worst %+.0f ms", 100 * legatoSilence.within, legatoSilence.worstOverMs),
               formatFigures("quick strokes alone %.0f %%, worst %+.0f ms", 100 * quickSilence.within,
                             quickSilence.worstOverMs),
               "100 %", legatoSilence.within >= 1);
        const double share = limit.plain > 0 ? plan.plain / limit.plain : 0;

        tempos.push_back(report.tempoPercent);
        planned.push_back(100 * plan.plain);
        plannedDur.push_back(100 * plan.byDuration);
        measured.push_back(100 * heard.plain);
        measuredDur.push_back(100 * heard.byDuration);
        limits.push_back(100 * limit.plain);
        limitsDur.push_back(100 * limit.byDuration);
        reached.push_back(100 * share);
        addRow("Arranged " + tune.name + ": tempo %, within 50 ms planned (by duration), played here, limit, reached",
               formatFigures("%.0f %%: %.0f %% (%.0f %%)", report.tempoPercent, 100 * plan.plain, 100 * plan.byDuration) +
                   formatFigures("; %.0f %% (%.0f %%)", 100 * heard.plain, 100 * heard.byDuration) +
                   formatFigures("; limit %.0f %% (%.0f %%); %.0f %% of it", 100 * limit.plain, 100 * limit.byDuration,
                                 100 * share) +
                   (rightVoice ? "" : "; WRONG VOICE track " + std::to_string(report.trackNumber)),
               tune.what + formatFigures(", %.0f notes", static_cast<double>(melody.notes.size())), "-", rightVoice);
    }
    addRow("Arranged corpus: tempo written (median %)", formatFigures("%.0f", median(tempos)),
           formatFigures("%.0f tunes", static_cast<double>(tunes.size())), ">= 50", median(tempos) >= 50);
    addRow("Arranged corpus: tune's notes within 50 ms, planned (median %, by duration)",
           formatFigures("%.0f (%.0f)", median(planned), median(plannedDur)),
           formatFigures("played in virtual time by this build's console %.0f (%.0f)", median(measured),
                         median(measuredDur)) +
               formatFigures("; the limit %.0f (%.0f)", median(limits), median(limitsDur)),
           "-", true);
    addRow("Arranged corpus: share of the limit reached (median %)", formatFigures("%.0f", median(reached)),
           formatFigures("lowest %.0f", reached.empty() ? 0 : *std::min_element(reached.begin(), reached.end())),
           ">= 90", median(reached) >= 90);
    addRow("Arranged corpus: the tune's voice chosen", formatFigures("%.0f of %.0f", voicesRight, static_cast<double>(tunes.size())),
           "-", "every time", voicesRight == static_cast<int>(tunes.size()));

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
