// Any bytes as a MIDI file, through the importer: every melody taken from
// them becomes a song that reads back from its text and sounds the notes it
// keeps with the lateness the report gives, each dropped one reported. The
// melody is cut to a few dozen notes so each input plays in a few
// milliseconds of virtual time.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <string_view>

#include "import/Fingering.h"
#include "import/Melody.h"
#include "import/MelodyImport.h"
#include "import/MidiFile.h"
#include "timeline/SongTimeline.h"

using namespace fretlox;

namespace {

constexpr size_t kMaxFuzzedNotes = 24;

void check(bool promise) {
    if (!promise) std::abort();
}

void checkSongs(const Melody& melody, const ImportOptions& options, const ImportedSongs& imported) {
    const ImportReport& report = imported.report;
    check(imported.songs.size() == 1 && imported.texts.size() == 1 && imported.plans.size() == 1);
    check(report.notes == static_cast<int>(melody.notes.size()));
    check(report.keptNotes + static_cast<int>(report.dropped.size()) == report.notes);
    check(report.keptNotes >= 1);
    if (options.keepAll) check(report.dropped.empty());
    check(report.tempoPercent >= kMinImportTempoPercent && report.tempoPercent <= kMaxImportTempoPercent);
    if (options.tempoPercent) check(report.tempoPercent == *options.tempoPercent);
    if (!options.tempoPercent) check(report.tempoPercent <= 100);
    if (!options.tempoPercent && !options.keepAll) check(report.tempoPercent >= kSlowestOwnTempoPercent);
    // Each note's fate agrees with the song: the kept ones in order, a line each.
    check(imported.fates.size() == melody.notes.size());
    int line = 0;
    for (const NoteFate& fate : imported.fates) {
        check(fate.kept == (fate.part == 1));
        if (fate.kept) check(fate.line == ++line);
        check(fate.pitch == melody.notes[static_cast<size_t>(fate.note - 1)].pitch);
    }
    check(line == report.keptNotes);
    if (report.onTimeTempoPercent)
        check(*report.onTimeTempoPercent >= kMinImportTempoPercent && *report.onTimeTempoPercent <= 100);

    const Song& song = imported.songs.front();
    check(static_cast<int>(song.notes.size()) == report.keptNotes);
    const SongParseResult parsed = ParseSong(imported.texts.front());
    check(std::holds_alternative<Song>(parsed));
    const Song& read = std::get<Song>(parsed);
    check(read.title == song.title && read.lineCount == song.lineCount && read.notes.size() == song.notes.size());
    for (size_t i = 0; i < song.notes.size(); ++i) {
        const SongNote& a = song.notes[i];
        const SongNote& b = read.notes[i];
        check(a.board == b.board && a.string == b.string && a.lengthMs == b.lengthMs && a.lyric == b.lyric);
        check(a.board >= 0 && a.board <= 12 && a.string >= 1 && a.string <= 6);
        check(a.lengthMs >= 1 && a.lengthMs <= kMaxLengthMs);
    }

    // The kept notes, in order: the melody's without the dropped ones.
    std::vector<size_t> kept;
    for (size_t i = 0, d = 0; i < melody.notes.size(); ++i) {
        if (d < report.dropped.size() && report.dropped[d].note == static_cast<int>(i) + 1) {
            check(report.dropped[d].pitch == melody.notes[i].pitch);
            ++d;
            continue;
        }
        kept.push_back(i);
    }
    check(kept.size() == song.notes.size());
    // As planned, an arranged note lands on time.
    const FingeringPlan& plan = imported.plans.front();
    check(plan.notes.size() == kept.size());
    if (!options.keepAll)
        for (const PlannedNote& note : plan.notes) check(std::abs(note.pluckMs - note.targetMs) <= kOnTimeMs + 1e-9);

    // What is heard: the kept notes' pitches, and as many late as reported.
    const SongTimeline timeline = PlayInVirtualTime(song);
    check(timeline.completed && timeline.plucks.size() == kept.size());
    int late = 0;
    double worst = 0;
    for (size_t i = 0; i < timeline.plucks.size(); ++i) {
        check(timeline.plucks[i].pitch == melody.notes[kept[i]].pitch);
        const double heard = timeline.plucks[i].atMs - timeline.plucks[0].atMs;
        if (heard - plan.notes[i].targetMs > kOnTimeMs) ++late;
        worst = std::max(worst, heard - plan.notes[i].targetMs);
    }
    check(late == report.atTempo.lateNotes);
    check(std::abs(worst - report.atTempo.worstLateMs) < 1e-6 * (1 + worst));
    check(timeline.lengthMs == report.playingMs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const MidiReadResult read = ReadMidiFile(bytes);
    if (std::holds_alternative<MidiError>(read)) return 0;  // the reader's own target holds it to its promises

    // The last byte, most often the end-of-track's, picks the options.
    const uint8_t pick = data[size - 1];
    MelodyOptions melodyOptions;
    melodyOptions.autoTranspose = pick & 1;
    melodyOptions.karaoke = pick & 2;
    const MelodyResult extracted = ExtractMelody(std::get<MidiFile>(read), melodyOptions);
    if (std::holds_alternative<MelodyError>(extracted)) return 0;
    Melody melody = std::get<Melody>(extracted);
    if (melody.notes.size() > kMaxFuzzedNotes) melody.notes.resize(kMaxFuzzedNotes);

    ImportOptions options;
    options.melody = melodyOptions;
    options.keepAll = pick & 32;
    options.strokes = pick & 64 ? StrokeMode::Fixed : StrokeMode::Quick;
    if (pick & 4) options.tempoPercent = std::nullopt;
    else if (pick & 8) options.tempoPercent = kMinImportTempoPercent + pick % kMaxImportTempoPercent;
    else options.tempoPercent = 100;
    // A melody the reader and the extraction accept, within a song's limit
    // and at a tempo in range, is never refused.
    const ImportResult result = ImportMelody(melody, pick & 16 ? "fuzzed.kar" : "", options);
    check(std::holds_alternative<ImportedSongs>(result));
    checkSongs(melody, options, std::get<ImportedSongs>(result));
    return 0;
}
