// Reading songs: the song parser, and the importer on a two-track MIDI file,
// whole and in its parts (the fingering search, the play in virtual time).
#include "parts.h"

#include <filesystem>
#include <fstream>
#include <variant>

#include "bench.h"
#include "import/Melody.h"
#include "import/MidiFile.h"
#include "core/song/SongFile.h"
#include "import/Fingering.h"
#include "import/MelodyImport.h"
#include "timeline/SongTimeline.h"

namespace fretlox::bench {

namespace {

// A Standard MIDI File of two tracks, 480 ticks a quarter at 120 beats a
// minute: a 500-note tune in eighths over a 250-note bass line in quarters,
// written here byte by byte.
std::string twoTrackTune() {
    const auto bigEndian = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
        return out;
    };
    const auto track = [&](int channel, int notes, int ticks, int low) {
        static constexpr int kSteps[] = {0, 2, 4, 5, 7, 5, 4, 2};
        std::string body;
        for (int i = 0; i < notes; ++i) {
            const char pitch = static_cast<char>(low + kSteps[i % 8] + 12 * ((i / 8) % 2));
            body += std::string{0, static_cast<char>(0x90 | (channel - 1)), pitch, 100};
            body += static_cast<char>(0x80 | ticks >> 7);
            body += static_cast<char>(ticks & 0x7F);
            body += std::string{static_cast<char>(0x80 | (channel - 1)), pitch, 64};
        }
        body += std::string("\x00\xFF\x2F\x00", 4);
        return "MTrk" + bigEndian(static_cast<uint32_t>(body.size()), 4) + body;
    };
    return "MThd" + bigEndian(6, 4) + bigEndian(1, 2) + bigEndian(2, 2) + bigEndian(480, 2) + track(1, 500, 240, 55) +
           track(2, 250, 480, 36);
}
}  // namespace

void benchParse() {
    std::string text = "Title: Five hundred notes\r\n\r\n\r\n";
    for (int i = 0; i < 500; ++i)
        text += std::to_string(i % 13) + "\t" + std::to_string(1 + i % 6) + "\t" + std::to_string(100 + i) +
                "\tla la;\r\n";
    std::vector<double> us;
    for (int i = 0; i < 300; ++i) {
        const auto t0 = Clock::now();
        const SongParseResult result = ParseSong(text);
        us.push_back(elapsedUs(t0));
        if (!std::holds_alternative<Song>(result)) std::abort();
    }
    addRow("Parsing a 500-note song (in process; median / p99 us)",
           formatFigures("%.0f / %.0f", median(us), percentile(us, 0.99)), "-", "< 1000", median(us) < 1000);
}

// Importing plays the planned song once in virtual time to measure each
// line; that play alone is measured beside the whole, and the fingering
// search beside both.
void benchImport(const std::string& dir) {
    const std::string file = twoTrackTune();
    std::vector<double> importMs, searchMs, playMs;
    Song song;
    for (int i = 0; i < 30; ++i) {
        const auto t0 = Clock::now();
        const ImportResult result = ImportMidi(file, "two-tracks.mid");
        importMs.push_back(elapsedMs(t0));
        const auto* imported = std::get_if<ImportedSongs>(&result);
        if (!imported || imported->report.notes != 500) std::abort();
        song = imported->songs.front();
    }
    const Melody melody = std::get<Melody>(ExtractMelody(std::get<MidiFile>(ReadMidiFile(file))));
    std::vector<int> pitches;
    std::vector<double> onsets;
    for (const MelodyNote& note : melody.notes) {
        pitches.push_back(note.pitch);
        onsets.push_back(note.onsetMs);
    }
    for (int i = 0; i < 100; ++i) {
        const auto t0 = Clock::now();
        const RobotTimes robot;
        const FingeringPlan plan = PlanFingering(pitches, onsets, robot);
        searchMs.push_back(elapsedMs(t0));
        if (plan.notes.size() != pitches.size()) std::abort();
    }
    for (int i = 0; i < 30; ++i) {
        const auto t0 = Clock::now();
        if (PlayInVirtualTime(song).plucks.size() != song.notes.size()) std::abort();
        playMs.push_back(elapsedMs(t0));
    }
    // The same file through fretlox-import, as a whole process.
    const auto scratch = std::filesystem::path(scratchConfig());
    const std::string midi = (scratch / "two-tracks.mid").string(), out = (scratch / "two-tracks.song").string();
    {
        std::ofstream write(midi, std::ios::binary);
        write << file;
    }
    std::vector<double> wholeMs;
    for (int i = 0; i < 11; ++i)
        if (const double ms = timeProcessMs({dir + "/fretlox-import", midi, "-o", out}); ms > 0 && i > 0)
            wholeMs.push_back(ms);
    addRow("Importing a 500-note two-track MIDI file (fretlox-import, whole process from exec to exit, importer's "
           "defaults; median ms)",
           wholeMs.size() == 10 ? formatFigures("%.1f", median(wholeMs)) : "failed",
           formatFigures("in process: %.1f (p99 %.1f); of it one play of its song in virtual time %.1f, ", median(importMs),
                         percentile(importMs, 0.99), median(playMs)) +
               formatFigures("the fingering search alone %.2f", median(searchMs)),
           "< 20", wholeMs.size() == 10 && median(wholeMs) < 20);
    addRow("Fingering search for a 500-note tune (in process; median / p99 ms)",
           formatFigures("%.2f / %.2f", median(searchMs), percentile(searchMs, 0.99)), "-", "< 20",
           percentile(searchMs, 0.99) < 20);
}
}  // namespace fretlox::bench
