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

struct Part {
    size_t first = 0;
    size_t count = 0;
};

// As few parts as a song's limit allows, as even as can be.
std::vector<Part> partsOf(size_t notes) {
    const size_t parts = (notes + kMaxNotes - 1) / kMaxNotes;
    std::vector<Part> out;
    size_t first = 0;
    for (size_t p = 0; p < parts; ++p) {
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

// The melody's onsets stretched by the tempo.
std::vector<double> timesOf(const Melody& melody, Part part, int tempoPercent) {
    std::vector<double> out;
    for (size_t i = part.first; i < part.first + part.count; ++i)
        out.push_back(melody.notes[i].onsetMs * 100.0 / tempoPercent);
    return out;
}

void add(Lateness& total, const FingeringPlan& plan) {
    total.lateNotes += plan.lateNotes;
    total.earlyNotes += plan.earlyNotes;
    total.worstLateMs = std::max(total.worstLateMs, plan.worstLateMs);
}

// The plans of every part at each tempo asked about, each made once.
class Planner {
public:
    Planner(const Melody& melody, std::vector<Part> parts) : melody_(melody), parts_(std::move(parts)) {}

    const std::vector<Part>& parts() const { return parts_; }
    const RobotTimes& robot() const { return robot_; }

    const std::vector<FingeringPlan>& plans(int tempoPercent) {
        auto [at, made] = plans_.try_emplace(tempoPercent);
        if (made)
            for (Part part : parts_)
                at->second.push_back(
                    PlanFingering(pitchesOf(melody_, part), timesOf(melody_, part, tempoPercent), robot_));
        return at->second;
    }

    Lateness lateness(int tempoPercent) {
        Lateness total;
        for (const FingeringPlan& plan : plans(tempoPercent)) add(total, plan);
        return total;
    }

    bool noneLate(int tempoPercent) const {
        return std::all_of(parts_.begin(), parts_.end(), [&](Part part) {
            return CanLandOnTime(pitchesOf(melody_, part), timesOf(melody_, part, tempoPercent), robot_);
        });
    }

    // Slowing down only gives the robot more time, so lateness falls with
    // the tempo and a halving search finds the fastest tempo without it.
    // Slowing down also stretches the rests: one longer than a line can wait
    // lands early at that tempo and every slower one.
    std::optional<int> fastestOnTime() {
        int fastest = 100;
        if (!noneLate(fastest)) {
            if (!noneLate(kMinImportTempoPercent)) return std::nullopt;
            int slow = kMinImportTempoPercent, fast = 100;  // on time at slow, late at fast
            while (fast - slow > 1) {
                const int mid = (slow + fast) / 2;
                (noneLate(mid) ? slow : fast) = mid;
            }
            fastest = slow;
        }
        if (lateness(fastest).earlyNotes > 0) return std::nullopt;
        return fastest;
    }

private:
    const Melody& melody_;
    std::vector<Part> parts_;
    RobotTimes robot_;
    std::map<int, std::vector<FingeringPlan>> plans_;
};

std::string stemOf(const std::string& source) { return std::filesystem::path(source).stem().string(); }

std::string voiceText(const Melody& melody) {
    const std::string track = melody.trackNumber ? "track " + std::to_string(melody.trackNumber) : "every track";
    const std::string channel =
        melody.channelNumber ? "channel " + std::to_string(melody.channelNumber) : "every channel but the drums";
    return track + ", " + channel;
}

struct PlayedPart {
    Song song;
    FingeringPlan plan;  // its plucks as measured
    int64_t lengthMs = 0;
};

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

// Plays the planned song in virtual time and moves each line's length by how
// far its pluck lands from its time, until the plucks land where planned.
std::variant<PlayedPart, ImportError> playPart(FingeringPlan plan, const Melody& melody, Part part,
                                               const std::string& title) {
    PlayedPart played;
    for (int play = 1;; ++play) {
        played.song = songOf(plan, melody, part, title);
        const SongTimeline timeline = PlayInVirtualTime(played.song);
        if (!timeline.completed || timeline.plucks.size() != plan.notes.size())
            return ImportError{"The robot did not play the imported song to its end in virtual time: " +
                               std::to_string(timeline.plucks.size()) + " of " + std::to_string(plan.notes.size()) +
                               " notes sounded."};
        for (size_t i = 0; i < plan.notes.size(); ++i)
            if (timeline.plucks[i].pitch != melody.notes[part.first + i].pitch)
                return ImportError{"Note " + std::to_string(part.first + i + 1) + " would sound MIDI key " +
                                   std::to_string(timeline.plucks[i].pitch) + " instead of " +
                                   std::to_string(melody.notes[part.first + i].pitch) + "."};
        played.lengthMs = timeline.lengthMs;
        bool agrees = true;
        std::vector<double> measured;
        for (size_t i = 0; i < plan.notes.size(); ++i) {
            measured.push_back(timeline.plucks[i].atMs - timeline.plucks[0].atMs);
            agrees = agrees && std::abs(measured[i] - plan.notes[i].pluckMs) <= kAgreeMs;
        }
        for (size_t i = 0; i < plan.notes.size(); ++i) plan.notes[i].pluckMs = measured[i];
        if (agrees || play == kMaxPlays) break;
        // A line's length moves its own pluck and every one after it alike.
        double shiftMs = 0;
        for (size_t i = 1; i < plan.notes.size(); ++i) {
            PlannedNote& note = plan.notes[i];
            const double offMs = note.pluckMs + shiftMs - note.targetMs;
            const int length = static_cast<int>(
                std::clamp(std::round(note.lengthMs - offMs), 1.0, static_cast<double>(kMaxLengthMs)));
            shiftMs += length - note.lengthMs;
            note.lengthMs = length;
            note.pluckMs += shiftMs;
        }
    }
    CountLateness(plan);
    played.plan = std::move(plan);
    return played;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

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

bool IsMidiFileName(std::string_view path) {
    const std::string name = lower(path);
    return endsWith(name, ".mid") || endsWith(name, ".midi") || endsWith(name, ".kar");
}

ImportResult ImportMelody(const Melody& melody, const std::string& source, const ImportOptions& options) {
    const size_t count = melody.notes.size();
    if (count == 0) return ImportError{"The melody has no notes."};
    if (count > static_cast<size_t>(kMaxNotes) && !options.split)
        return ImportError{"The melody has " + std::to_string(count) + " notes; a song holds at most " +
                               std::to_string(kMaxNotes) + ".",
                           true};
    if (options.tempoPercent &&
        (*options.tempoPercent < kMinImportTempoPercent || *options.tempoPercent > kMaxImportTempoPercent))
        return ImportError{"A tempo of " + std::to_string(*options.tempoPercent) + " % is outside " +
                           std::to_string(kMinImportTempoPercent) + " to " + std::to_string(kMaxImportTempoPercent) +
                           " %."};
    for (const MelodyNote& note : melody.notes)
        if (PlacesOf(note.pitch).empty())
            return ImportError{"MIDI key " + std::to_string(note.pitch) + " is off the neck."};

    Planner planner(melody, partsOf(count));
    const std::vector<Part>& parts = planner.parts();
    ImportReport report;
    report.source = source;
    report.trackNumber = melody.trackNumber;
    report.channelNumber = melody.channelNumber;
    report.notes = static_cast<int>(count);
    report.chordsReduced = melody.chordsReduced;
    report.chordNotesDropped = melody.chordNotesDropped;
    report.octaveMoves = melody.octaveMoves;
    report.transposeSemitones = melody.transposeSemitones;
    report.syllables = static_cast<int>(
        std::count_if(melody.notes.begin(), melody.notes.end(), [](const MelodyNote& n) { return !n.lyric.empty(); }));
    report.parts = static_cast<int>(parts.size());
    report.onTimeTempoPercent = planner.fastestOnTime();
    report.atFullTempo = planner.lateness(100);

    const bool automatic = !options.tempoPercent.has_value();
    int tempo = options.tempoPercent.value_or(report.onTimeTempoPercent.value_or(100));
    const std::string title = TitleText(melody.title.empty() ? stemOf(source) : melody.title);
    ImportedSongs imported;
    for (int retry = 0;; ++retry) {
        imported.songs.clear();
        report.atTempo = {};
        report.playingMs = 0;
        for (size_t p = 0; p < parts.size(); ++p) {
            const std::string partTitle =
                parts.size() == 1
                    ? title
                    : title + " (part " + std::to_string(p + 1) + " of " + std::to_string(parts.size()) + ")";
            auto played = playPart(planner.plans(tempo)[p], melody, parts[p], partTitle);
            if (auto* error = std::get_if<ImportError>(&played)) return std::move(*error);
            PlayedPart& part = std::get<PlayedPart>(played);
            add(report.atTempo, part.plan);
            report.playingMs += part.lengthMs;
            imported.songs.push_back(std::move(part.song));
        }
        const bool onTime = report.atTempo.lateNotes == 0 && report.atTempo.earlyNotes == 0;
        if (!automatic || !report.onTimeTempoPercent || onTime || tempo <= kMinImportTempoPercent ||
            retry == kMaxTempoRetries)
            break;
        --tempo;
    }
    report.tempoPercent = tempo;
    if (tempo == 100) report.atFullTempo = report.atTempo;

    std::string from = "From " + TitleText(source) + ", " + voiceText(melody);
    if (melody.transposeSemitones != 0)
        from += ", transposed " + std::string(melody.transposeSemitones > 0 ? "+" : "") +
                std::to_string(melody.transposeSemitones);
    const std::string tempoLine = "At " + std::to_string(tempo) + " % of its tempo; fret, string, ms, lyric";
    for (const Song& song : imported.songs) imported.texts.push_back(WriteSongText(song, from, tempoLine));
    imported.report = std::move(report);
    return imported;
}

ImportResult ImportMidi(std::string_view bytes, const std::string& source, const ImportOptions& options) {
    MidiReadResult read = ReadMidiFile(bytes);
    if (const auto* error = std::get_if<MidiError>(&read)) {
        std::string where = error->offset ? " (at byte " + std::to_string(*error->offset) + ")" : "";
        return ImportError{"It is not a MIDI file Fretlox can read: " + error->message + where};
    }
    MelodyOptions melodyOptions = options.melody;
    melodyOptions.karaoke = melodyOptions.karaoke || endsWith(lower(source), ".kar");
    MelodyResult melody = ExtractMelody(std::get<MidiFile>(read), melodyOptions);
    if (const auto* error = std::get_if<MelodyError>(&melody)) return ImportError{error->message};
    return ImportMelody(std::get<Melody>(melody), source, options);
}

ImportResult ImportMidiFile(const std::string& path, const ImportOptions& options) {
    const auto read = ReadWholeFile(path, kMaxMidiFileBytes);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) return ImportError{failure->why + "."};
    return ImportMidi(std::get<std::string>(read), std::filesystem::path(path).filename().string(), options);
}

std::string ReportSummary(const ImportReport& report) {
    std::string text = report.source + ": " + notesText(report.notes);
    if (report.parts > 1) text += " in " + std::to_string(report.parts) + " parts";
    text += " at " + std::to_string(report.tempoPercent) + " %, " + latenessText(report.atTempo);
    if (report.atTempo.lateNotes > 0 && report.onTimeTempoPercent)
        text += " (on time at " + std::to_string(*report.onTimeTempoPercent) + " %)";
    return text + ", " + FormatMinutes(report.playingMs);
}

std::string ReportText(const ImportReport& report) {
    const std::string track = report.trackNumber ? "track " + std::to_string(report.trackNumber) : "every track";
    const std::string channel =
        report.channelNumber ? "channel " + std::to_string(report.channelNumber) : "every channel";
    std::string text = report.source + ", " + track + ", " + channel + ": " + notesText(report.notes) + ", " +
                       std::to_string(report.syllables) + " with lyrics\n";
    text += "Chords reduced to their highest note: " + std::to_string(report.chordsReduced) + " (" +
            std::to_string(report.chordNotesDropped) + " notes dropped)\n";
    text += "Notes moved by octaves into the robot's reach: " + std::to_string(report.octaveMoves) + "\n";
    if (report.transposeSemitones != 0)
        text += "Transposed by " + std::to_string(report.transposeSemitones) + " semitones\n";
    text += "At 100 %: " + latenessText(report.atFullTempo) + "\n";
    if (report.onTimeTempoPercent)
        text += "Fastest tempo with every note on time: " + std::to_string(*report.onTimeTempoPercent) + " %\n";
    else
        text += "No tempo from " + std::to_string(kMinImportTempoPercent) + " to 100 % lands every note on time\n";
    text += "Written at " + std::to_string(report.tempoPercent) + " %: " + latenessText(report.atTempo) + "\n";
    text += "Playing time: " + FormatMinutes(report.playingMs);
    if (report.parts > 1) text += " in " + std::to_string(report.parts) + " parts";
    return text + "\n";
}

}  // namespace fretlox
