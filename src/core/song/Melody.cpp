/*
 * Turns the notes and texts of a read MIDI file into a single line of notes with lyrics.
 * ExtractMelody checks the options, lets chooseVoice gather the notes, then has reduceToOneVoice
 * thin the chords, transpose bring the pitches into reach and placeLyrics hang the syllables on
 * the notes. The steps build on each other: the automatic shift is judged on the reduced notes, so
 * dropped chord notes have no say, and the lyrics go by the onsets the reduction left. What each
 * step changed is counted in the one Melody they pass along.
 */
#include "core/song/Melody.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

namespace fretlox {
namespace {

bool isDrum(const MidiNote& note) { return note.channelNumber == kDrumChannel; }

std::string trimmed(std::string_view text) {
    // The cast matters: isspace is undefined for negative values, which bytes of UTF-8 text can be
    // where char is signed.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Searching backwards from position 0 leaves only the start to match, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The notes point into the MidiFile, which must outlive the voice. Their order is simply that of
// file.notes; nothing here sorts them, and reduceToOneVoice relies on it.
struct Voice {
    std::vector<const MidiNote*> notes;  // in onset order
    int trackNumber = 0;
    int channelNumber = 0;
};

std::variant<Voice, MelodyError> chooseVoice(const MidiFile& file, const MelodyOptions& options) {
    const std::optional<int> track = options.trackNumber;
    const std::optional<int> channel = options.channelNumber;
    Voice voice;
    if (!track && !channel) {
        // The map's key order settles ties: with 40 notes each on track 1 channel 2 and track 2
        // channel 1, max_element returns the first, track 1.
        std::map<std::pair<int, int>, int> counts;  // by track, then channel
        for (const MidiNote& note : file.notes)
            if (!isDrum(note)) ++counts[{note.trackNumber, note.channelNumber}];
        if (counts.empty()) return MelodyError{"The file holds only drum notes (channel 10)."};
        const auto busiest = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;  // the first of equals stays
        });
        voice.trackNumber = busiest->first.first;
        voice.channelNumber = busiest->first.second;
        for (const MidiNote& note : file.notes)
            if (note.trackNumber == voice.trackNumber && note.channelNumber == voice.channelNumber)
                voice.notes.push_back(&note);
        return voice;
    }

    // Only picks the wording of the error below: a track of nothing but drums is told apart from
    // an empty one.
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
    // The number the notes share, or 0 as soon as two differ, as when one channel is gathered from
    // several tracks. Reading front() relies on the empty voice having been refused above.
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

// One note at a time: of each chord the highest note, and a note still
// sounding when the next begins ends there.
void reduceToOneVoice(const Voice& voice, const MelodyOptions& options, Melody& melody) {
    const std::vector<const MidiNote*>& notes = voice.notes;
    // The window is measured from the chord's first note, not from the note before, so a run
    // cannot grow into one long chord. With 25 ms, onsets 0, 20 and 40 give a chord of the first
    // two, and 40 starts the next.
    for (size_t first = 0; first < notes.size();) {
        size_t end = first + 1;
        while (end < notes.size() && notes[end]->onsetMs - notes[first]->onsetMs <= options.chordWindowMs) ++end;
        const MidiNote* highest = notes[first];
        for (size_t i = first + 1; i < end; ++i)
            if (notes[i]->pitch > highest->pitch) highest = notes[i];
        if (end - first > 1) {
            ++melody.chordsReduced;
            melody.chordNotesDropped += static_cast<int>(end - first - 1);
        }
        // The note keeps its own onset and length, not those of the chord's first note.
        melody.notes.push_back({highest->onsetMs, highest->durationMs, highest->pitch, {}, false, false});
        first = end;
    }
    // Runs after the chords are gone, so a note is cut only by one that is kept. With a window of
    // zero or more the next onset lies beyond this note's window, which leaves the gap above zero.
    for (size_t i = 0; i + 1 < melody.notes.size(); ++i) {
        MelodyNote& note = melody.notes[i];
        const double gapMs = melody.notes[i + 1].onsetMs - note.onsetMs;
        if (note.durationMs > gapMs) {
            note.durationMs = gapMs;
            ++melody.notesShortened;
        }
    }
}

bool inReach(int pitch) { return pitch >= kLowestPitch && pitch <= kHighestPitch; }

// Counts notes, not octaves: a note that must move two octaves weighs as much as one that moves a
// single octave.
int movesNeeded(const std::vector<MelodyNote>& notes, int shift) {
    int moves = 0;
    for (const MelodyNote& note : notes)
        if (!inReach(note.pitch + shift)) ++moves;
    return moves;
}

int autoShift(const std::vector<MelodyNote>& notes) {
    // Tried from the smallest shift outwards, upward first, so the first with
    // the fewest moves wins the ties.
    int best = 0;
    int bestMoves = movesNeeded(notes, 0);
    // Stops as soon as a shift needs no moves, so a melody already in reach is left where it is.
    for (int size = 1; size <= kAutoTransposeReach && bestMoves > 0; ++size)
        for (int shift : {size, -size}) {
            const int moves = movesNeeded(notes, shift);
            if (moves < bestMoves) best = shift, bestMoves = moves;
        }
    return best;
}

// Each note is shifted first and then folded by octaves on its own, so its note name survives
// though the tune's contour may not. With a reach of 40 to 76, 38 becomes 50 and 90 becomes 66.
// The reach is wider than an octave, so neither loop can jump across it.
void transpose(Melody& melody, int shift) {
    melody.transposeSemitones = shift;
    for (MelodyNote& note : melody.notes) {
        int pitch = note.pitch + shift;
        if (!inReach(pitch)) ++melody.octaveMoves;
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
    // Counting by ascending track number is what gives a tie to the lower track, since max_element
    // keeps the first of equals.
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
        // Stays 0 when no track is named "words" in any mix of case. Tracks count from 1, so the
        // first search then finds nothing and the track with the most syllables is taken instead.
        int words = 0;
        for (const MidiText& text : file.texts) {
            std::string name = trimmed(text.text);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            if (text.kind == MidiTextKind::TrackName && name == "words") {
                words = text.trackNumber;
                break;
            }
        }
        int track = busiestTextTrack(file, [&](const MidiText& t) { return isSyllable(t) && t.trackNumber == words; });
        if (track == 0) track = busiestTextTrack(file, isSyllable);
        for (const MidiText& text : file.texts)
            if (text.trackNumber == track && isSyllable(text)) chosen.push_back(&text);
        // A file read the karaoke way that holds no syllables still gets its lyric events, by the
        // search below.
        if (!chosen.empty()) return chosen;
    }
    const auto isLyric = [](const MidiText& t) { return t.kind == MidiTextKind::Lyric; };
    // A melody gathered from several tracks comes with melodyTrack 0, which matches no text, so
    // the track with the most lyric events is used.
    int track = 0;
    for (const MidiText& text : file.texts)
        if (isLyric(text) && text.trackNumber == melodyTrack) track = melodyTrack;
    if (track == 0) track = busiestTextTrack(file, isLyric);
    for (const MidiText& text : file.texts)
        if (text.trackNumber == track && isLyric(text)) chosen.push_back(&text);
    return chosen;
}

// Each syllable goes to the note that starts at or after it; a break before a
// syllable ("/", "\" in front, or a line end after the one before) marks its note.
void placeLyrics(const std::vector<const MidiText*>& texts, const MelodyOptions& options, Melody& melody) {
    // Moves only forward, which is why the texts must come in time order. It stays on a note after
    // placing a syllable, so a further syllable in time for the same note is joined to it.
    size_t next = 0;
    // Breaks seen but not yet given to a note. They outlast a text that holds nothing else: a lone
    // line end marks the note of the next syllable.
    bool line = false, paragraph = false;
    for (const MidiText* syllable : texts) {
        std::string_view text = syllable->text;
        const auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
        while (!text.empty() && lineEnd(text.front())) text.remove_prefix(1), line = true;
        if (!text.empty() && text.front() == '\\') text.remove_prefix(1), line = paragraph = true;
        else if (!text.empty() && text.front() == '/') text.remove_prefix(1), line = true;
        bool breakAfter = false;
        while (!text.empty() && lineEnd(text.back())) text.remove_suffix(1), breakAfter = true;
        if (!text.empty()) {
            // Passes the notes that began more than lyricLateMs before the syllable. With 25 ms
            // and a note at 1000, a syllable at 1020 still goes to it, while one at 1030 goes to
            // the next note.
            while (next < melody.notes.size() &&
                   melody.notes[next].onsetMs < syllable->timeMs - options.lyricLateMs)
                ++next;
            if (next == melody.notes.size()) {
                ++melody.syllablesDropped;
            } else {
                MelodyNote& note = melody.notes[next];
                note.lyric += text;
                // Joined with the old value, so a later syllable without a break does not wipe the
                // mark an earlier one set on this note.
                note.startsLine = note.startsLine || line;
                note.startsParagraph = note.startsParagraph || paragraph;
            }
            // Cleared for a dropped syllable too: its break goes with it.
            line = paragraph = false;
        }
        // Comes after the clearing, so a line end behind this syllable counts for the next one.
        line = line || breakAfter;
    }
}

// The first "@T" text in file order wins, even if nothing follows its two characters. Without one,
// the name of the lowest track is taken, and its earliest name if it has several.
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
    // The limit is for a shift asked for by hand; in automatic mode transposeSemitones is ignored,
    // so its value is not checked.
    if (!options.autoTranspose && std::abs(options.transposeSemitones) > kMaxTransposeSemitones)
        return MelodyError{"A transpose of " + std::to_string(options.transposeSemitones) +
                           " semitones is more than four octaves."};

    auto chosen = chooseVoice(file, options);
    if (auto* error = std::get_if<MelodyError>(&chosen)) return std::move(*error);
    const Voice& voice = std::get<Voice>(chosen);

    Melody melody;
    melody.trackNumber = voice.trackNumber;
    melody.channelNumber = voice.channelNumber;
    reduceToOneVoice(voice, options, melody);
    transpose(melody, options.autoTranspose ? autoShift(melody.notes) : options.transposeSemitones);
    placeLyrics(lyricTexts(file, isKaraoke(file, options), voice.trackNumber), options, melody);
    melody.title = titleOf(file);
    return melody;
}

}  // namespace fretlox
