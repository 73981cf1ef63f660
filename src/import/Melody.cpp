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
        int busiest = 0;
        for (const VoiceInfo& v : voices)
            if (!v.drums) busiest = std::max(busiest, v.notes);
        if (busiest == 0) return MelodyError{"The file holds only drum notes (channel 10)."};
        const VoiceInfo* best = nullptr;
        for (const VoiceInfo& v : voices)
            if (!v.drums && (!best || v.score > best->score)) best = &v;  // the first of equals stays
        voice.trackNumber = best->trackNumber;
        voice.channelNumber = best->channelNumber;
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
        melody.notes.push_back({onsetMs, chosen->onsetMs + chosen->durationMs - onsetMs, chosen->pitch, {}, false, false});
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
    // Weights, from the written pitches and ticks.
    std::vector<MelodyNote>& m = melody.notes;
    for (size_t i = 0; i < m.size(); ++i) {
        const int64_t tick = ticks[i];
        const int level = metricLevel(file, tick);
        double beats = 1;
        if (file.ticksPerQuarter > 0) {
            const double beatMs = kept[i]->durationTicks > 0
                                      ? kept[i]->durationMs * beatTicks(file, tick) / static_cast<double>(kept[i]->durationTicks)
                                      : 0;
            beats = beatMs > 0 ? m[i].durationMs / beatMs : 1;
        }
        double weight = 1 + 0.5 * level + 0.5 * std::min(beats, 2.0);
        const bool repeated = i > 0 && m[i - 1].pitch == m[i].pitch;
        const bool passing = i > 0 && i + 1 < m.size() && level < 2 &&
                             std::abs(m[i].pitch - m[i - 1].pitch) <= 2 && std::abs(m[i + 1].pitch - m[i].pitch) <= 2 &&
                             (m[i].pitch - m[i - 1].pitch) * (m[i + 1].pitch - m[i].pitch) > 0;
        if (repeated) weight -= 0.6;
        if (passing) weight -= 0.4;
        if (i == 0 || i + 1 == m.size()) weight += 1;  // a tune is known by its ends
        m[i].weight = std::max(weight, 0.1);
    }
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

// The lyric texts in time order: karaoke syllables from the words track, or
// else the lyric events, from the melody's own track when it has any.
std::vector<const MidiText*> lyricTexts(const MidiFile& file, bool karaoke, int melodyTrack) {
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
        for (const MidiText& text : file.texts)
            if (text.trackNumber == track && isSyllable(text)) chosen.push_back(&text);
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
    placeLyrics(lyricTexts(file, isKaraoke(file, options), voice.trackNumber), options, melody);
    melody.title = titleOf(file);
    for (const MidiText& text : file.texts)
        if (text.kind == MidiTextKind::TrackName && text.trackNumber == melody.trackNumber && melody.trackNumber != 0) {
            melody.trackName = trimmed(text.text);
            break;
        }
    return melody;
}

std::vector<VoiceInfo> ListVoices(const MidiFile& file) {
    std::map<std::pair<int, int>, std::vector<const MidiNote*>> voices;
    for (const MidiNote& note : file.notes) voices[{note.trackNumber, note.channelNumber}].push_back(&note);
    std::map<int, std::string> names;
    for (const MidiText& text : file.texts)
        if (text.kind == MidiTextKind::TrackName) names.try_emplace(text.trackNumber, trimmed(text.text));
    std::vector<VoiceInfo> out;
    int busiest = 0;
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
        for (const MidiNote* n : notes) {
            v.lowestPitch = std::min(v.lowestPitch, n->pitch);
            v.highestPitch = std::max(v.highestPitch, n->pitch);
        }
        v.chordShare = chordShareOf(notes, MelodyOptions{}.chordWindowMs);
        v.drums = v.channelNumber == kDrumChannel;
        if (!v.drums) busiest = std::max(busiest, v.notes);
        out.push_back(v);
    }
    for (VoiceInfo& v : out) {
        // The range alone says little of where a voice sings.
        std::vector<int> pitches;
        for (const MidiNote& n : file.notes)
            if (n.trackNumber == v.trackNumber && n.channelNumber == v.channelNumber) pitches.push_back(n.pitch);
        std::nth_element(pitches.begin(), pitches.begin() + static_cast<long>(pitches.size() / 2), pitches.end());
        v.medianPitch = pitches[pitches.size() / 2];
        v.score = VoiceScore(v, busiest);
    }
    return out;
}

double VoiceScore(const VoiceInfo& voice, int busiest) {
    const std::string name = lowered(voice.trackName);
    double score = -4 * voice.chordShare - std::abs(voice.medianPitch - kSingingPitch) / 8.0;
    if (namesAny(name, {"melod", "lead", "voice", "vocal", "vox", "solo", "tune", "sing", "theme"})) score += 3;
    if (namesAny(name, {"chord", "bass", "left", "l.h", "rhythm", "accomp", "backing", "pad", "harmony", "strum",
                        "drum", "perc", "begleit"}))
        score -= 3;
    const std::string family = InstrumentFamily(voice.program);
    if (family == "bass") score -= 2;
    if (family == "synth pad") score -= 1;
    if (family == "synth lead" || family == "reed" || family == "pipe") score += 0.5;
    // A voice of a few notes is a fill or an intro, not the tune.
    if (busiest > 0) {
        const double share = static_cast<double>(voice.notes) / busiest;
        score += 0.5 * std::log2(std::max(share, 1e-3));
        if (share < 0.2) score -= 2 * (1 - share / 0.2);
    }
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
