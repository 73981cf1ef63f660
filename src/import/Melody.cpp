#include "import/Melody.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

namespace fretlox {
namespace {

bool isDrum(const MidiNote& note) { return note.channelNumber == kDrumChannel; }

// A4: tunes are sung around it; bass lines and accompaniments lie lower.
constexpr int kSingingPitch = 69;

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

struct Voice {
    std::vector<const MidiNote*> notes;  // in onset order
    int trackNumber = 0;
    int channelNumber = 0;
    int candidates = 0;  // the voices it was chosen among; 0 when asked for
    int runnerUpTrack = 0, runnerUpChannel = 0;
    double scoreMargin = 0;
};

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool namesAny(const std::string& name, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return name.find(w) != std::string::npos; });
}

// Notes struck with another of their own voice within the chord window.
double chordShareOf(const std::vector<const MidiNote*>& notes, double windowMs) {
    if (notes.empty()) return 0;
    size_t together = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        const bool before = i > 0 && notes[i]->onsetMs - notes[i - 1]->onsetMs <= windowMs;
        const bool after = i + 1 < notes.size() && notes[i + 1]->onsetMs - notes[i]->onsetMs <= windowMs;
        if (before || after) ++together;
    }
    return static_cast<double>(together) / static_cast<double>(notes.size());
}

std::variant<Voice, MelodyError> chooseVoice(const MidiFile& file, const MelodyOptions& options) {
    const std::optional<int> track = options.trackNumber;
    const std::optional<int> channel = options.channelNumber;
    Voice voice;
    if (!track && !channel) {
        const std::vector<VoiceInfo> voices = ListVoices(file);
        const VoiceInfo* best = nullptr;
        const VoiceInfo* next = nullptr;
        for (const VoiceInfo& v : voices) {
            if (v.drums || v.passedOver) continue;
            ++voice.candidates;
            // The first of equals stays: the lower track, then channel.
            if (!best || v.score > best->score) next = best, best = &v;
            else if (!next || v.score > next->score) next = &v;
        }
        if (!best) return MelodyError{"The file holds only drum notes (channel 10)."};
        for (const VoiceInfo& v : voices)
            if (!v.drums && &v != best && v.passedOver) ++voice.candidates;
        voice.trackNumber = best->trackNumber;
        voice.channelNumber = best->channelNumber;
        if (next) {
            voice.runnerUpTrack = next->trackNumber;
            voice.runnerUpChannel = next->channelNumber;
            voice.scoreMargin = best->score - next->score;
        }
        for (const MidiNote& note : file.notes)
            if (note.trackNumber == voice.trackNumber && note.channelNumber == voice.channelNumber)
                voice.notes.push_back(&note);
        return voice;
    }

    bool drumsLeftOut = false;
    for (const MidiNote& note : file.notes) {
        if (track && note.trackNumber != *track) continue;
        if (channel && note.channelNumber != *channel) continue;
        if (!channel && isDrum(note)) {
            drumsLeftOut = true;
            continue;
        }
        voice.notes.push_back(&note);
    }
    if (voice.notes.empty()) {
        if (track && channel)
            return MelodyError{"Track " + std::to_string(*track) + " holds no notes on channel " +
                               std::to_string(*channel) + "."};
        if (channel) return MelodyError{"Channel " + std::to_string(*channel) + " holds no notes."};
        return MelodyError{"Track " + std::to_string(*track) +
                           (drumsLeftOut ? " holds only drum notes (channel 10)." : " holds no notes.")};
    }
    const auto same = [&](auto field) {
        const int first = voice.notes.front()->*field;
        for (const MidiNote* note : voice.notes)
            if (note->*field != first) return 0;
        return first;
    };
    voice.trackNumber = same(&MidiNote::trackNumber);
    voice.channelNumber = same(&MidiNote::channelNumber);
    return voice;
}

// Where a tick falls in the bar: 3 on the bar line, 2 on a beat, 1 halfway
// between beats, 0 elsewhere. Compound metres (6/8, 9/8, 12/8) beat in
// dotted quarters. A metre change is taken to start a bar.
int metricLevel(const MidiFile& file, int64_t tick) {
    if (file.ticksPerQuarter <= 0) return 1;
    MidiMeter meter;
    for (const MidiMeter& m : file.meters)
        if (m.tick <= tick) meter = m;
    const int64_t note = int64_t{file.ticksPerQuarter} * 4 / meter.denominator;
    if (note <= 0) return 1;
    const int64_t beat = meter.denominator == 8 && meter.numerator % 3 == 0 && meter.numerator > 3 ? 3 * note : note;
    const int64_t bar = note * meter.numerator;
    const int64_t slack = std::max<int64_t>(1, file.ticksPerQuarter / 24);  // a played file is a little off the grid
    const auto on = [&](int64_t unit) {
        if (unit <= 0) return false;
        const int64_t at = (tick - meter.tick) % unit;
        return at <= slack || unit - at <= slack;
    };
    if (on(bar)) return 3;
    if (on(beat)) return 2;
    if (on(beat / 2)) return 1;
    return 0;
}

double beatTicks(const MidiFile& file, int64_t tick) {
    MidiMeter meter;
    for (const MidiMeter& m : file.meters)
        if (m.tick <= tick) meter = m;
    const double note = file.ticksPerQuarter * 4.0 / meter.denominator;
    return meter.denominator == 8 && meter.numerator % 3 == 0 && meter.numerator > 3 ? 3 * note : note;
}

std::vector<size_t> phraseStarts(const std::vector<MelodyNote>& notes);

// What each note carries, from the written pitches and ticks: its length in
// beats and where it falls in the bar make most of it. An ornament (a short
// note off the beat that leads into a longer one) and a passing or repeated
// note carry little, so an arranger drops them first; the first note of a
// phrase and the tune's ends carry more.
void weigh(const MidiFile& file, const std::vector<int64_t>& ticks, const std::vector<const MidiNote*>& kept,
           std::vector<MelodyNote>& m) {
    std::vector<double> beats(m.size(), 1);
    std::vector<int> levels(m.size(), 1);
    for (size_t i = 0; i < m.size(); ++i) {
        levels[i] = metricLevel(file, ticks[i]);
        if (file.ticksPerQuarter > 0 && kept[i]->durationTicks > 0) {
            const double beatMs =
                kept[i]->durationMs * beatTicks(file, ticks[i]) / static_cast<double>(kept[i]->durationTicks);
            if (beatMs > 0) beats[i] = m[i].durationMs / beatMs;
        }
    }
    std::vector<bool> phraseStart(m.size(), false);
    for (size_t start : phraseStarts(m)) phraseStart[start] = true;
    for (size_t i = 0; i < m.size(); ++i) {
        const double length = std::min(beats[i], 2.0);
        double weight = 0.2 + 0.8 * std::min(length, 1.0) + 0.3 * std::max(length - 1, 0.0);
        static constexpr double kByLevel[] = {1.0, 1.2, 1.6, 2.0};
        weight *= kByLevel[std::clamp(levels[i], 0, 3)];
        const bool ornament = levels[i] == 0 && beats[i] <= 0.25 && i + 1 < m.size() && beats[i + 1] >= 2 * beats[i];
        const bool repeated = i > 0 && m[i - 1].pitch == m[i].pitch;
        const bool passing = i > 0 && i + 1 < m.size() && levels[i] < 2 &&
                             std::abs(m[i].pitch - m[i - 1].pitch) <= 2 && std::abs(m[i + 1].pitch - m[i].pitch) <= 2 &&
                             (m[i].pitch - m[i - 1].pitch) * (m[i + 1].pitch - m[i].pitch) > 0;
        if (ornament) weight *= 0.25;
        if (repeated) weight *= 0.6;
        if (passing) weight *= 0.6;
        if (phraseStart[i]) weight *= 1.3;
        if (i == 0 || i + 1 == m.size()) weight *= 1.5;  // a tune is known by its ends
        m[i].weight = std::max(weight, 0.02);
    }
}

// A grace note ends this close to the note it leads to, or before it.
constexpr double kGraceEndMs = 10;

// One note at a time. Notes struck within the chord window of the one
// before are one event (a chord, a roll, a grace note and its note); of
// each the robot plays the highest note that is no grace note, from the
// first of those: the grace note gives way to its note, a spread chord
// keeps its first onset. A note still sounding when the next begins ends there.
void reduceToOneVoice(const MidiFile& file, const Voice& voice, const MelodyOptions& options, Melody& melody,
                      std::vector<const MidiNote*>& kept) {
    const std::vector<const MidiNote*>& notes = voice.notes;
    std::vector<int64_t> ticks;  // each note's onset
    for (size_t first = 0; first < notes.size();) {
        size_t end = first + 1;
        while (end < notes.size() && notes[end]->onsetMs - notes[end - 1]->onsetMs <= options.chordWindowMs &&
               notes[end]->onsetMs - notes[first]->onsetMs <= kMaxEventSpanMs)
            ++end;
        // A grace note is over by the time the event's last note starts; a
        // chord's notes, rolled or not, sound on past it.
        const double lastOnsetMs = notes[end - 1]->onsetMs;
        const MidiNote* chosen = nullptr;
        double onsetMs = 0;
        int64_t onsetTick = 0;
        int ornaments = 0;
        for (size_t i = first; i < end; ++i) {
            const MidiNote* n = notes[i];
            if (end - first > 1 && n->onsetMs < lastOnsetMs && n->onsetMs + n->durationMs <= lastOnsetMs + kGraceEndMs) {
                ++ornaments;
                continue;
            }
            if (!chosen) onsetMs = n->onsetMs, onsetTick = n->onsetTick;
            if (!chosen || n->pitch > chosen->pitch) chosen = n;
        }
        if (end - first > 1) {
            ++melody.chordsReduced;
            melody.chordNotesDropped += static_cast<int>(end - first - 1);
            melody.ornamentsDropped += ornaments;
        }
        MelodyNote note;
        note.onsetMs = onsetMs;
        note.durationMs = chosen->onsetMs + chosen->durationMs - onsetMs;
        note.pitch = note.writtenPitch = chosen->pitch;
        melody.notes.push_back(std::move(note));
        kept.push_back(chosen);
        ticks.push_back(onsetTick);
        first = end;
    }
    for (size_t i = 0; i + 1 < melody.notes.size(); ++i) {
        MelodyNote& note = melody.notes[i];
        const double gapMs = melody.notes[i + 1].onsetMs - note.onsetMs;
        if (note.durationMs > gapMs) {
            note.durationMs = gapMs;
            ++melody.notesShortened;
        }
    }
    weigh(file, ticks, kept, melody.notes);
}

bool inReach(int pitch) { return pitch >= kLowestPitch && pitch <= kHighestPitch; }

// Pitch 76 sounds only at fret 12, far up the neck from the others.
int onlyOnFret12(int pitch) { return pitch == kHighestPitch ? 1 : 0; }

struct Fit {
    int moves = 0;
    int fret12 = 0;
    auto operator<=>(const Fit&) const = default;
};

template <typename It>
Fit fitOf(It begin, It end, int shift) {
    Fit fit;
    for (It it = begin; it != end; ++it) {
        const int pitch = it->pitch + shift;
        if (!inReach(pitch)) ++fit.moves;
        else fit.fret12 += onlyOnFret12(pitch);
    }
    return fit;
}

int autoShift(const std::vector<MelodyNote>& notes) {
    // Tried from the smallest shift outwards, upward first, so the first of
    // the best fits wins the ties.
    int best = 0;
    Fit bestFit = fitOf(notes.begin(), notes.end(), 0);
    for (int size = 1; size <= kAutoTransposeReach && bestFit != Fit{}; ++size)
        for (int shift : {size, -size}) {
            const Fit fit = fitOf(notes.begin(), notes.end(), shift);
            if (fit < bestFit) best = shift, bestFit = fit;
        }
    return best;
}

// Phrases end at a rest, or at a gap twice the tune's usual one.
std::vector<size_t> phraseStarts(const std::vector<MelodyNote>& notes) {
    std::vector<double> gaps;
    for (size_t i = 1; i < notes.size(); ++i) gaps.push_back(notes[i].onsetMs - notes[i - 1].onsetMs);
    double usual = 0;
    if (!gaps.empty()) {
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
        usual = gaps[gaps.size() / 2];
    }
    std::vector<size_t> starts{0};
    for (size_t i = 1; i < notes.size(); ++i) {
        const double rest = notes[i].onsetMs - (notes[i - 1].onsetMs + notes[i - 1].durationMs);
        if (rest >= 100 || notes[i].onsetMs - notes[i - 1].onsetMs >= 2 * usual) starts.push_back(i);
    }
    return starts;
}

void transpose(Melody& melody, int shift, bool byPhrase) {
    melody.transposeSemitones = shift;
    std::vector<int> octaves(melody.notes.size(), 0);
    if (byPhrase && fitOf(melody.notes.begin(), melody.notes.end(), shift).moves > 0) {
        std::vector<size_t> starts = phraseStarts(melody.notes);
        starts.push_back(melody.notes.size());
        for (size_t p = 0; p + 1 < starts.size(); ++p) {
            const auto begin = melody.notes.begin() + static_cast<long>(starts[p]);
            const auto end = melody.notes.begin() + static_cast<long>(starts[p + 1]);
            int bestOctave = 0;
            Fit bestFit = fitOf(begin, end, shift);
            for (int size = 1; size <= 4 && bestFit.moves > 0; ++size)
                for (int octave : {size, -size}) {
                    const Fit fit = fitOf(begin, end, shift + 12 * octave);
                    if (fit < bestFit) bestOctave = octave, bestFit = fit;
                }
            if (bestOctave == 0) continue;
            ++melody.phrasesMoved;
            for (size_t i = starts[p]; i < starts[p + 1]; ++i) octaves[i] = bestOctave;
        }
    }
    for (size_t i = 0; i < melody.notes.size(); ++i) {
        MelodyNote& note = melody.notes[i];
        int pitch = note.pitch + shift + 12 * octaves[i];
        if (!inReach(pitch) || octaves[i] != 0) ++melody.octaveMoves;
        while (pitch < kLowestPitch) pitch += 12;
        while (pitch > kHighestPitch) pitch -= 12;
        note.octaves = (pitch - (note.pitch + shift)) / 12;
        note.pitch = pitch;
    }
}

bool isKaraoke(const MidiFile& file, const MelodyOptions& options) {
    if (options.karaoke) return true;
    for (const MidiText& text : file.texts)
        if (text.kind == MidiTextKind::Text && (startsWith(text.text, "@K") || startsWith(text.text, "@T")))
            return true;
    return false;
}

// The track that holds the most texts that pass, the lower one of equals; 0 for none.
template <typename Pass>
int busiestTextTrack(const MidiFile& file, Pass pass) {
    std::map<int, int> counts;
    for (const MidiText& text : file.texts)
        if (pass(text)) ++counts[text.trackNumber];
    if (counts.empty()) return 0;
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// Two times this close are one: the clock is worked out from ticks in floating point.
constexpr double kSameTimeMs = 1e-6;

// The lyric texts in time order: karaoke syllables from the words track, or
// else the lyric events, from the melody's own track when it has any.
std::vector<const MidiText*> lyricTexts(const MidiFile& file, bool karaoke, int melodyTrack, double firstNoteMs) {
    std::vector<const MidiText*> chosen;
    if (karaoke) {
        const auto isSyllable = [](const MidiText& t) {
            return t.kind == MidiTextKind::Text && !startsWith(t.text, "@");
        };
        int words = 0;
        for (const MidiText& text : file.texts) {
            std::string name = trimmed(text.text);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            if (text.kind == MidiTextKind::TrackName && name == "words") {
                words = text.trackNumber;
                break;
            }
        }
        // The words track holds the lyrics; the texts of other tracks are
        // descriptions, instrument names, copyright lines.
        const int track = words != 0 ? words : busiestTextTrack(file, isSyllable);
        // Nothing is sung before the tune starts: a text there, even a tick
        // before the first note, describes the file.
        for (const MidiText& text : file.texts)
            if (text.trackNumber == track && isSyllable(text) && text.timeMs >= firstNoteMs - kSameTimeMs)
                chosen.push_back(&text);
        if (!chosen.empty()) return chosen;
    }
    const auto isLyric = [](const MidiText& t) { return t.kind == MidiTextKind::Lyric; };
    int track = 0;
    for (const MidiText& text : file.texts)
        if (isLyric(text) && text.trackNumber == melodyTrack) track = melodyTrack;
    if (track == 0) track = busiestTextTrack(file, isLyric);
    for (const MidiText& text : file.texts)
        if (text.trackNumber == track && isLyric(text)) chosen.push_back(&text);
    return chosen;
}

// Texts this long before the first note are the file's description.
constexpr double kDescriptionLeadMs = 1000;

bool onlyPunctuation(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x80 && (std::isspace(b) || std::ispunct(b));
    });
}

// Each syllable goes to the note that starts at or after it; a break before a
// syllable ("/", "\" in front, or a line end after the one before) marks its note.
void placeLyrics(const std::vector<const MidiText*>& texts, const MelodyOptions& options, Melody& melody) {
    size_t next = 0;
    bool line = false, paragraph = false;
    const double firstNoteMs = melody.notes.empty() ? 0 : melody.notes.front().onsetMs;
    for (const MidiText* syllable : texts) {
        // Text well before the tune starts describes the file; it is not sung.
        if (syllable->timeMs < firstNoteMs - kDescriptionLeadMs) continue;
        std::string_view text = syllable->text;
        const auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
        while (!text.empty() && lineEnd(text.front())) text.remove_prefix(1), line = true;
        if (!text.empty() && text.front() == '\\') text.remove_prefix(1), line = paragraph = true;
        else if (!text.empty() && text.front() == '/') text.remove_prefix(1), line = true;
        bool breakAfter = false;
        while (!text.empty() && lineEnd(text.back())) text.remove_suffix(1), breakAfter = true;
        if (!text.empty()) {
            while (next < melody.notes.size() &&
                   melody.notes[next].onsetMs < syllable->timeMs - options.lyricLateMs)
                ++next;
            if (next == melody.notes.size()) {
                ++melody.syllablesDropped;
            } else if (!melody.notes[next].lyric.empty() && !onlyPunctuation(text)) {
                // A second verse written onto the same notes: the first verse is sung.
                ++melody.syllablesDropped;
            } else {
                MelodyNote& note = melody.notes[next];
                note.lyric += text;
                note.startsLine = note.startsLine || line;
                note.startsParagraph = note.startsParagraph || paragraph;
            }
            line = paragraph = false;
        }
        line = line || breakAfter;
    }
}

// The tempo the file holds longest, in quarter notes a minute.
double beatsPerMinuteOf(const MidiFile& file) {
    if (file.tempoMap.empty()) return 0;
    double longestMs = -1;
    int us = file.tempoMap.front().microsecondsPerQuarter;
    for (size_t i = 0; i < file.tempoMap.size(); ++i) {
        const double endMs = i + 1 < file.tempoMap.size() ? file.tempoMap[i + 1].timeMs : file.lengthMs;
        if (endMs - file.tempoMap[i].timeMs > longestMs) {
            longestMs = endMs - file.tempoMap[i].timeMs;
            us = file.tempoMap[i].microsecondsPerQuarter;
        }
    }
    return us > 0 ? 60e6 / us : 0;
}

std::string titleOf(const MidiFile& file) {
    for (const MidiText& text : file.texts)
        if (text.kind == MidiTextKind::Text && startsWith(text.text, "@T")) return trimmed(text.text.substr(2));
    const MidiText* name = nullptr;
    for (const MidiText& text : file.texts)
        if (text.kind == MidiTextKind::TrackName &&
            (!name || text.trackNumber < name->trackNumber ||
             (text.trackNumber == name->trackNumber && text.tick < name->tick)))
            name = &text;
    return name ? trimmed(name->text) : std::string();
}

}  // namespace

MelodyResult ExtractMelody(const MidiFile& file, const MelodyOptions& options) {
    if (file.notes.empty()) return MelodyError{"The file holds no notes."};
    if (options.trackNumber && (*options.trackNumber < 1 || *options.trackNumber > file.trackCount))
        return MelodyError{"There is no track " + std::to_string(*options.trackNumber) + "; the file has " +
                           std::to_string(file.trackCount) + (file.trackCount == 1 ? " track." : " tracks.")};
    if (options.channelNumber && (*options.channelNumber < 1 || *options.channelNumber > 16))
        return MelodyError{"There is no channel " + std::to_string(*options.channelNumber) +
                           "; channels are 1 to 16."};
    if (!options.autoTranspose && std::abs(options.transposeSemitones) > kMaxTransposeSemitones)
        return MelodyError{"A transpose of " + std::to_string(options.transposeSemitones) +
                           " semitones is more than four octaves."};

    auto chosen = chooseVoice(file, options);
    if (auto* error = std::get_if<MelodyError>(&chosen)) return std::move(*error);
    const Voice& voice = std::get<Voice>(chosen);

    Melody melody;
    melody.trackNumber = voice.trackNumber;
    melody.channelNumber = voice.channelNumber;
    std::vector<const MidiNote*> kept;
    reduceToOneVoice(file, voice, options, melody, kept);
    transpose(melody, options.autoTranspose ? autoShift(melody.notes) : options.transposeSemitones,
              options.autoTranspose);
    placeLyrics(lyricTexts(file, isKaraoke(file, options), voice.trackNumber, melody.notes.front().onsetMs), options,
                melody);
    melody.runnerUpTrack = voice.runnerUpTrack;
    melody.runnerUpChannel = voice.runnerUpChannel;
    melody.scoreMargin = voice.scoreMargin;
    melody.voices = voice.candidates;
    melody.beatsPerMinute = beatsPerMinuteOf(file);
    melody.title = titleOf(file);
    for (const MidiText& text : file.texts)
        if (text.kind == MidiTextKind::TrackName && text.trackNumber == melody.trackNumber && melody.trackNumber != 0) {
            melody.trackName = trimmed(text.text);
            break;
        }
    return melody;
}

namespace {

// A voice's top line: the highest note of each event, as the melody takes
// it, each lasting until the next starts at most.
struct LineNote {
    double onsetMs;
    double endMs;
    int pitch;
};

std::vector<LineNote> topLineOf(const std::vector<const MidiNote*>& notes, double windowMs) {
    std::vector<LineNote> line;
    for (size_t first = 0; first < notes.size();) {
        size_t end = first + 1;
        while (end < notes.size() && notes[end]->onsetMs - notes[end - 1]->onsetMs <= windowMs &&
               notes[end]->onsetMs - notes[first]->onsetMs <= kMaxEventSpanMs)
            ++end;
        const MidiNote* top = notes[first];
        for (size_t i = first; i < end; ++i)
            if (notes[i]->pitch > top->pitch) top = notes[i];
        line.push_back({notes[first]->onsetMs, top->onsetMs + top->durationMs, top->pitch});
        first = end;
    }
    for (size_t i = 0; i + 1 < line.size(); ++i) line[i].endMs = std::min(line[i].endMs, line[i + 1].onsetMs);
    return line;
}

}  // namespace

std::vector<VoiceInfo> ListVoices(const MidiFile& file) {
    std::map<std::pair<int, int>, std::vector<const MidiNote*>> voices;
    for (const MidiNote& note : file.notes) voices[{note.trackNumber, note.channelNumber}].push_back(&note);
    std::map<int, std::string> names;
    for (const MidiText& text : file.texts)
        if (text.kind == MidiTextKind::TrackName) names.try_emplace(text.trackNumber, trimmed(text.text));
    const double windowMs = MelodyOptions{}.chordWindowMs;
    std::vector<VoiceInfo> out;
    std::vector<std::vector<LineNote>> lines;
    for (const auto& [key, notes] : voices) {
        VoiceInfo v;
        v.trackNumber = key.first;
        v.channelNumber = key.second;
        if (auto it = names.find(v.trackNumber); it != names.end()) v.trackName = it->second;
        for (const MidiProgram& p : file.programs)
            if (p.trackNumber == v.trackNumber && p.channelNumber == v.channelNumber) {
                v.program = p.program;
                break;
            }
        v.notes = static_cast<int>(notes.size());
        v.lowestPitch = 127;
        std::vector<int> pitches;
        for (const MidiNote* n : notes) {
            v.lowestPitch = std::min(v.lowestPitch, n->pitch);
            v.highestPitch = std::max(v.highestPitch, n->pitch);
            pitches.push_back(n->pitch);
        }
        // The range alone says little of where a voice sings.
        std::nth_element(pitches.begin(), pitches.begin() + static_cast<long>(pitches.size() / 2), pitches.end());
        v.medianPitch = pitches[pitches.size() / 2];
        v.chordShare = chordShareOf(notes, windowMs);
        v.drums = v.channelNumber == kDrumChannel;
        lines.push_back(topLineOf(notes, windowMs));
        const std::vector<LineNote>& line = lines.back();
        v.lineNotes = static_cast<int>(line.size());
        std::vector<int> linePitches;
        for (const LineNote& n : line) linePitches.push_back(n.pitch);
        std::sort(linePitches.begin(), linePitches.end());
        v.lineMedianPitch = linePitches[linePitches.size() / 2];
        v.linePitches = static_cast<int>(std::unique(linePitches.begin(), linePitches.end()) - linePitches.begin());
        out.push_back(v);
    }
    // Which voice sounds on top at each of a line's notes: the tune lies
    // above its accompaniment, the soprano above the alto.
    for (size_t a = 0; a < out.size(); ++a) {
        if (out[a].drums) continue;
        std::vector<bool> under(lines[a].size(), false);
        for (size_t b = 0; b < out.size(); ++b) {
            if (b == a || out[b].drums) continue;
            size_t j = 0;
            for (size_t i = 0; i < lines[a].size(); ++i) {
                const double at = lines[a][i].onsetMs;
                while (j < lines[b].size() && lines[b][j].endMs <= at) ++j;
                if (j < lines[b].size() && lines[b][j].onsetMs <= at && lines[b][j].pitch > lines[a][i].pitch)
                    under[i] = true;
            }
        }
        out[a].topShare = 1 - static_cast<double>(std::count(under.begin(), under.end(), true)) /
                                  static_cast<double>(under.size());
    }
    // A line of one or two pitches, or one much shorter than the longest, is
    // a drone, a fill or an intro while a real line exists.
    int longest = 0;
    for (const VoiceInfo& v : out)
        if (!v.drums && v.linePitches > 2) longest = std::max(longest, v.lineNotes);
    int longestLine = 0;
    for (VoiceInfo& v : out) {
        if (v.drums) continue;
        longestLine = std::max(longestLine, v.lineNotes);
        v.passedOver = longest > 0 && (v.linePitches <= 2 || 4 * v.lineNotes < longest);
    }
    for (VoiceInfo& v : out) v.score = VoiceScore(v, longestLine);
    return out;
}

double VoiceScore(const VoiceInfo& voice, int longestLine) {
    const std::string name = lowered(voice.trackName);
    // Chords below the tune are its accompaniment; a chordal part on top
    // carries the tune in its top line, as a piano's right hand does.
    double score = -4 * voice.chordShare * (1 - voice.topShare) + 2.5 * voice.topShare -
                   std::abs(voice.lineMedianPitch - kSingingPitch) / 8.0;
    if (namesAny(name, {"melod", "lead", "voice", "vocal", "vox", "solo", "tune", "sing", "theme", "soprano",
                        "right", "r.h"}))
        score += 3;
    if (namesAny(name, {"chord", "bass", "left", "l.h", "rhythm", "accomp", "backing", "pad", "harmony", "strum",
                        "drum", "perc", "begleit", "fill"}))
        score -= 3;
    const std::string family = InstrumentFamily(voice.program);
    if (family == "bass") score -= 2;
    if (family == "synth pad") score -= 1;
    if (family == "synth lead" || family == "reed" || family == "pipe") score += 0.5;
    // A voice of a few notes is a fill or an intro, not the tune.
    if (longestLine > 0) {
        const double share = static_cast<double>(voice.lineNotes) / longestLine;
        score += 0.5 * std::log2(std::max(share, 1e-3));
        if (share < 0.5) score -= 4 * (1 - share / 0.5);
    }
    if (voice.linePitches <= 2) score -= 4;
    return score;
}

std::string InstrumentFamily(int program) {
    static constexpr const char* kFamilies[] = {"piano", "chromatic percussion", "organ", "guitar", "bass", "strings",
                                                "ensemble", "brass", "reed", "pipe", "synth lead", "synth pad",
                                                "synth effects", "ethnic", "percussive", "sound effects"};
    if (program < 1 || program > 128) return "";
    return kFamilies[(program - 1) / 8];
}

}  // namespace fretlox
