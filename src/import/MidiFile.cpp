/*
 * Turns the bytes of a Standard MIDI File into a MidiFile whose notes, texts and tempo map carry
 * times in milliseconds, or into an error that says what is wrong and, past the signature check,
 * at which byte. ReadMidiFile checks the header, then hands the track chunks in file order to a
 * single TrackReader, which gathers events in ticks. Milliseconds have to wait until the last
 * track is read, because a tempo change in a later track also applies to earlier ones. Only then
 * is the tempo map built, and Clock uses it to fill in the times.
 */
#include "import/MidiFile.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/song/SongFile.h"

namespace fretlox {
namespace {

constexpr size_t kHeaderBytes = 14;  // "MThd", its length, and the six bytes of a header
constexpr int kDefaultMicrosecondsPerQuarter = 500'000;  // 120 quarter notes a minute

std::string hexByte(uint8_t b) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", b);
    return buffer;
}

// The caller must have checked that `count` bytes exist at `at`, and `count` may be at most 4. The
// cast to unsigned keeps a byte of 0x80 or more from being sign-extended over the higher bits. The
// bytes 01 E0 give 1 * 256 + 224 = 480.
uint32_t readBigEndian(std::string_view bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

MidiError fileError(size_t offset, std::string message) { return MidiError{offset, std::move(message)}; }

// A tempo change as read, without a time in milliseconds: that depends on earlier changes, which
// may stand in a track not yet read.
struct RawTempo {
    int64_t tick;
    int microsecondsPerQuarter;
};

// Reads the track chunks one after the other into one list of notes, texts
// and tempo changes, all still in ticks.
class TrackReader {
public:
    // The empty mark is -1 because 0 is a valid index into `notes`.
    explicit TrackReader(std::string_view bytes) : bytes_(bytes) { open_.fill(-1); }

    // Reads one track chunk, whose bytes run from `begin` up to `end`. Both are offsets into the
    // whole file, so an error's byte can be looked up directly. Ticks and running status start
    // afresh with each track, while the lists of events keep growing across calls. The only
    // successful way out is an end-of-track event; bytes after it in the chunk are ignored.
    std::optional<MidiError> read(size_t begin, size_t end, int trackNumber) {
        track_ = trackNumber;
        firstNote_ = notes.size();
        uint8_t status = 0;
        int64_t tick = 0;
        size_t at = begin;
        while (true) {
            if (at >= end) return error(end, "the track ends without an end-of-track event.");
            uint32_t delta = 0;
            if (auto e = readNumber(at, end, delta)) return e;
            tick += delta;
            if (at >= end) return error(end, "the track ends without an end-of-track event.");
            const size_t eventAt = at;
            const uint8_t first = byteAt(at);
            if (first == 0xFF) {
                bool endOfTrack = false;
                if (auto e = readMeta(at, end, tick, endOfTrack)) return e;
                if (endOfTrack) {
                    endTrack(tick);
                    return std::nullopt;
                }
            } else if (first == 0xF0 || first == 0xF7) {
                ++at;
                uint32_t length = 0;
                if (auto e = readNumber(at, end, length)) return e;
                // Written as a subtraction because `at` never exceeds `end`, so it cannot wrap,
                // whereas adding a large length to `at` could where size_t is 32 bits.
                if (length > end - at)
                    return error(eventAt, "a system-exclusive event of " + std::to_string(length) +
                                              " bytes runs past the end of the track.");
                at += length;
            } else if (first >= 0xF0) {
                return error(eventAt, hexByte(first) + " is not an event a MIDI file may hold.");
            } else {
                // Running status carries over system-exclusive and meta events:
                // files are written that way, and a data byte there means
                // nothing else.
                if (first & 0x80) {
                    status = first;
                    ++at;
                } else if (status == 0) {
                    return error(eventAt, "data byte " + hexByte(first) +
                                              " with no status byte before it (running status with no status).");
                }
                // The mask joins 0xC0 and 0xD0: 0xD3 & 0xE0 is 0xC0, so one data byte follows,
                // while 0x93 & 0xE0 is 0x80 and takes two.
                const size_t dataCount = (status & 0xE0) == 0xC0 ? 1 : 2;  // program and pressure take one
                if (dataCount > end - at) return error(eventAt, "the event runs past the end of the track.");
                std::array<uint8_t, 2> data{};
                // Refusing a set top bit also keeps pitches within 0 to 127, which the index into
                // `open_` relies on.
                for (size_t i = 0; i < dataCount; ++i) {
                    data[i] = byteAt(at + i);
                    if (data[i] & 0x80)
                        return error(at + i, "status byte " + hexByte(data[i]) + " where a data byte belongs.");
                }
                at += dataCount;
                const int kind = status & 0xF0;
                const int channel = status & 0x0F;
                // A note-on with velocity 0 is a note-off by the MIDI standard, so it falls to the
                // next branch. Controllers, pressure and pitch bend match no branch: their bytes
                // are stepped over and nothing is stored. Program changes beyond the limit are
                // dropped without an error.
                if (kind == 0x90 && data[1] > 0) {
                    if (auto e = noteOn(eventAt, tick, channel, data[0], data[1])) return e;
                } else if (kind == 0x80 || kind == 0x90) {
                    noteOff(tick, channel, data[0]);
                } else if (kind == 0xC0 && programs.size() < kMaxMidiEvents) {
                    programs.push_back({track_, channel + 1, tick, data[0] + 1});
                }
            }
        }
    }

    std::vector<MidiNote> notes;
    std::vector<MidiText> texts;
    std::vector<RawTempo> tempos;
    std::vector<MidiMeter> meters;
    std::vector<MidiProgram> programs;
    // The latest end-of-track tick of the tracks read so far, from which the file's length is
    // taken.
    int64_t lastTick = 0;
    int notesEndedByTrackEnd = 0;

private:
    // Plain char may be signed, and then a comparison such as `first == 0xFF` would never hold
    // without the cast.
    uint8_t byteAt(size_t at) const { return static_cast<uint8_t>(bytes_[at]); }

    MidiError error(size_t at, const std::string& what) const {
        return MidiError{at, "Track " + std::to_string(track_) + ", byte " + std::to_string(at) + ": " + what};
    }

    // A variable-length number: seven bits a byte, at most four bytes.
    std::optional<MidiError> readNumber(size_t& at, size_t end, uint32_t& value) const {
        const size_t start = at;
        value = 0;
        // Each byte's low seven bits are appended, and a clear top bit marks the last byte. 83 60
        // gives 3 * 128 + 96 = 480. Four bytes make at most 28 bits, so the value cannot overflow.
        // `at` is left just past the number.
        for (int i = 0; i < 4; ++i) {
            if (at >= end) return error(start, "the track ends inside a number.");
            const uint8_t b = byteAt(at++);
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return std::nullopt;
        }
        return error(start, "a number longer than four bytes.");
    }

    // Expects `at` on the 0xFF byte and leaves it past the event's data, whatever the type, so
    // that types not handled here are skipped whole. `endOfTrack` is only ever set, never cleared,
    // so the caller passes it in as false.
    std::optional<MidiError> readMeta(size_t& at, size_t end, int64_t tick, bool& endOfTrack) {
        const size_t eventAt = at;
        if (end - at < 2) return error(eventAt, "the event runs past the end of the track.");
        const uint8_t type = byteAt(at + 1);
        at += 2;
        uint32_t length = 0;
        if (auto e = readNumber(at, end, length)) return e;
        if (length > end - at)
            return error(eventAt, "a meta event of " + std::to_string(length) + " bytes runs past the end of the track.");
        const std::string_view data = bytes_.substr(at, length);
        at += length;
        switch (type) {
        case 0x2F:
            endOfTrack = true;
            break;
        case 0x51: {
            // Three bytes hold at most 16,777,215, which fits an int. 07 A1 20 is 500,000
            // microseconds, or 120 quarter notes a minute. Zero is refused below because it would
            // make the ticks after it take no time.
            if (length != 3)
                return error(eventAt, "a set-tempo event of " + std::to_string(length) + " bytes; it has 3.");
            const int microseconds = static_cast<int>(readBigEndian(data, 0, 3));
            if (microseconds == 0) return error(eventAt, "a tempo of 0 microseconds per quarter note.");
            tempos.push_back({tick, microseconds});
            break;
        }
        // The second byte is the denominator's power of two: 06 03 is 6/8, since 1 << 3 is 8. An
        // event that fails the test is passed over, not reported, unlike a bad tempo.
        case 0x58:
            // A denominator beyond 1/64 is noise; the meter is only a hint for weighing notes.
            if (length >= 2 && static_cast<uint8_t>(data[0]) > 0 && static_cast<uint8_t>(data[1]) <= 6 &&
                meters.size() < kMaxMidiEvents)
                meters.push_back({tick, static_cast<uint8_t>(data[0]), 1 << static_cast<uint8_t>(data[1])});
            break;
        case 0x01:
        case 0x03:
        case 0x05: {
            if (auto e = roomFor(eventAt)) return e;
            std::string_view text = data;
            while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
            const MidiTextKind kind = type == 0x01   ? MidiTextKind::Text
                                      : type == 0x03 ? MidiTextKind::TrackName
                                                     : MidiTextKind::Lyric;
            // The 0 is the time in milliseconds, filled in once the tempo map is known.
            texts.push_back({track_, kind, tick, 0, DecodeSongText(text)});
            break;
        }
        default:
            break;
        }
        return std::nullopt;
    }

    // Notes and texts share one limit, and reaching it fails the whole read. Meters and programs
    // are each held to the same number separately, and their surplus is merely left out.
    std::optional<MidiError> roomFor(size_t at) const {
        if (notes.size() + texts.size() < kMaxMidiEvents) return std::nullopt;
        return error(at, "more than " + std::to_string(kMaxMidiEvents) + " notes and texts; too many for a song.");
    }

    std::optional<MidiError> noteOn(size_t at, int64_t tick, int channel, int pitch, int velocity) {
        if (auto e = roomFor(at)) return e;
        // A key struck again while it sounds ends the sounding note.
        noteOff(tick, channel, pitch);
        // Channels count from 0 here and from 1 in the stored note. Key 60 on channel 9 has slot 9
        // * 128 + 60 = 1212. The slot takes the index the note is about to get, so this must come
        // before the push_back. An index, unlike a pointer, also stays valid when the vector
        // grows.
        open_[static_cast<size_t>(channel * 128 + pitch)] = static_cast<int32_t>(notes.size());
        notes.push_back({track_, channel + 1, pitch, velocity, tick, 0, 0, 0});
        return std::nullopt;
    }

    // Gives the sounding note its length and frees its slot. Until then the note's duration is 0.
    void noteOff(int64_t tick, int channel, int pitch) {
        int32_t& index = open_[static_cast<size_t>(channel * 128 + pitch)];
        if (index < 0) return;  // a note-off for a key that is not down changes nothing
        MidiNote& note = notes[static_cast<size_t>(index)];
        note.durationTicks = tick - note.onsetTick;
        index = -1;
    }

    // Ends the notes still sounding at the track's last tick. One key may have several notes in
    // the track, and only the one its slot points to is still open; the others already have their
    // length. Afterwards every slot is -1 again, so the next track cannot end a note of this one.
    void endTrack(int64_t tick) {
        for (size_t i = firstNote_; i < notes.size(); ++i) {
            const MidiNote& note = notes[i];
            const size_t key = static_cast<size_t>((note.channelNumber - 1) * 128 + note.pitch);
            if (open_[key] == static_cast<int32_t>(i)) {
                noteOff(tick, note.channelNumber - 1, note.pitch);
                ++notesEndedByTrackEnd;
            }
        }
        lastTick = std::max(lastTick, tick);
    }

    std::string_view bytes_;
    int track_ = 0;
    size_t firstNote_ = 0;
    // The note each key of each channel sounds in the current track, or -1.
    std::array<int32_t, 16 * 128> open_;
};

// Turns ticks into milliseconds, through the tempo map or the frame rate.
class Clock {
public:
    // Keeps a reference, so the file must outlive the clock, and for a file timed in quarter notes
    // its tempo map must be in place before ms() is called.
    explicit Clock(const MidiFile& file) : file_(file) {}

    double ms(int64_t tick) const {
        // Zero ticks per quarter marks a file timed in frames, where tempo changes have no effect.
        // With 25 frames a second and 40 ticks a frame, a tick is exactly 1 ms.
        if (file_.ticksPerQuarter == 0)
            return static_cast<double>(tick) * 1000.0 / (file_.framesPerSecond * file_.ticksPerFrame);
        // Finds the first change after `tick`; the one before it is in force. A tick that falls on
        // a change therefore already belongs to the new tempo. At 480 ticks and 500,000
        // microseconds a quarter, tick 960 is at 960 * 500,000 / 480,000 = 1000 ms.
        const auto next = std::upper_bound(file_.tempoMap.begin(), file_.tempoMap.end(), tick,
                                           [](int64_t t, const MidiTempo& tempo) { return t < tempo.tick; });
        const MidiTempo& tempo = *std::prev(next);  // the map starts at tick 0
        return tempo.timeMs + static_cast<double>(tick - tempo.tick) * tempo.microsecondsPerQuarter /
                                  (1000.0 * file_.ticksPerQuarter);
    }

private:
    const MidiFile& file_;
};

std::vector<MidiTempo> tempoMap(std::vector<RawTempo> tempos, int ticksPerQuarter) {
    // Tempo changes from every track apply to all; at one tick the last read wins.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const RawTempo& a, const RawTempo& b) { return a.tick < b.tick; });
    // Starting with an entry at tick 0 gives Clock a tempo for every tick from 0 on, even when the
    // file sets none. A change at tick 0 overwrites this default instead of adding an entry.
    std::vector<MidiTempo> map{{0, 0, kDefaultMicrosecondsPerQuarter}};
    for (const RawTempo& change : tempos) {
        MidiTempo& last = map.back();
        if (change.tick == last.tick) {
            last.microsecondsPerQuarter = change.microsecondsPerQuarter;
            continue;
        }
        // Each entry stores the time at which it begins, added up from the one before, so Clock
        // needs just one entry per lookup. With 480 ticks a quarter, a change at tick 960 to
        // 250,000 begins at 1000 ms, and tick 1440 then falls at 1250 ms. `last` refers into the
        // map and must not be used after the push_back.
        const double ms = last.timeMs + static_cast<double>(change.tick - last.tick) *
                                            last.microsecondsPerQuarter / (1000.0 * ticksPerQuarter);
        map.push_back({change.tick, ms, change.microsecondsPerQuarter});
    }
    return map;
}

}  // namespace

MidiReadResult ReadMidiFile(std::string_view bytes) {
    if (bytes.size() > kMaxMidiFileBytes)
        return MidiError{std::nullopt, "The file is " + std::to_string(bytes.size()) +
                                           " bytes long; a MIDI file is at most " +
                                           std::to_string(kMaxMidiFileBytes / (1024 * 1024)) + " MB."};
    // Tested before the length, so that a short file of another kind is told it is not MIDI rather
    // than that its header is cut off.
    if (bytes.substr(0, 4) != "MThd")
        return MidiError{std::nullopt, "This is not a MIDI file: it does not begin with \"MThd\"."};
    if (bytes.size() < kHeaderBytes)
        return fileError(bytes.size(), "The MIDI file ends inside its header, after " + std::to_string(bytes.size()) +
                                           " of " + std::to_string(kHeaderBytes) + " bytes.");
    const uint32_t headerLength = readBigEndian(bytes, 4, 4);
    if (headerLength < 6)
        return fileError(4, "The MIDI header is " + std::to_string(headerLength) + " bytes long; it needs 6.");
    // Cannot wrap, as at least 14 bytes are known to be there. A header longer than 6 bytes is
    // accepted, and its extra bytes are skipped when the first chunk is located.
    if (headerLength > bytes.size() - 8)
        return fileError(4, "The MIDI header says it is " + std::to_string(headerLength) +
                                " bytes long, but the file ends inside it.");

    MidiFile file;
    file.format = static_cast<int>(readBigEndian(bytes, 8, 2));
    const int declaredTracks = static_cast<int>(readBigEndian(bytes, 10, 2));
    const uint32_t division = readBigEndian(bytes, 12, 2);
    if (file.format == 2)
        return fileError(8, "Format 2 (independent patterns) is not supported; only formats 0 and 1.");
    if (file.format > 2)
        return fileError(8, "Format " + std::to_string(file.format) + " is not a MIDI file format.");
    if (declaredTracks == 0) return fileError(10, "The MIDI header announces no tracks.");
    // A set top bit means time in frames: the high byte is the negated frame rate, the low byte
    // the ticks per frame. E7 28 is -25 and 40, so 25 frames a second of 40 ticks. ticksPerQuarter
    // is not assigned on this path, and Clock tells the two kinds of file apart by it.
    if (division & 0x8000) {
        const int frames = -static_cast<int8_t>(division >> 8);
        file.ticksPerFrame = static_cast<int>(division & 0xFF);
        switch (frames) {
        case 24: case 25: case 30: file.framesPerSecond = frames; break;
        case 29: file.framesPerSecond = 30000.0 / 1001.0; break;  // 30 drop-frame
        default:
            return fileError(12, "The MIDI header's time base is " + std::to_string(frames) +
                                     " frames per second; SMPTE has 24, 25, 29 and 30.");
        }
        if (file.ticksPerFrame == 0) return fileError(12, "The MIDI header's time base is 0 ticks per frame.");
    } else {
        file.ticksPerQuarter = static_cast<int>(division);
        // Zero would be a divisor in the tempo arithmetic, and it is also the mark of a file timed
        // in frames.
        if (file.ticksPerQuarter == 0) return fileError(12, "The MIDI header's time base is 0 ticks per quarter note.");
    }

    TrackReader reader(bytes);
    size_t at = 8 + headerLength;
    // Whatever follows the announced tracks is not read: some files carry padding.
    while (file.trackCount < declaredTracks) {
        if (at == bytes.size())
            return fileError(at, "The MIDI header announces " + std::to_string(declaredTracks) +
                                     " tracks, but the file ends after " + std::to_string(file.trackCount) + ".");
        if (bytes.size() - at < 8) return fileError(at, "The file ends inside a chunk header at byte " + std::to_string(at) + ".");
        const std::string_view type = bytes.substr(at, 4);
        const uint32_t length = readBigEndian(bytes, at + 4, 4);
        const size_t begin = at + 8;
        // `begin` is at most the file's size because the 8 bytes of the chunk header were checked
        // above, so the subtraction cannot wrap. Past this test the track reader may trust its
        // range.
        if (length > bytes.size() - begin)
            return fileError(at, "The chunk at byte " + std::to_string(at) + " says it holds " +
                                     std::to_string(length) + " bytes, but only " +
                                     std::to_string(bytes.size() - begin) + " follow.");
        // Chunks of other types are stepped over and do not count towards the announced tracks.
        if (type == "MTrk") {
            ++file.trackCount;
            if (auto e = reader.read(begin, begin + length, file.trackCount)) return *e;
        }
        at = begin + length;
    }

    // Must come before the first clock.ms() call. A file timed in frames keeps its map empty, and
    // any tempo changes read from it are discarded.
    if (file.ticksPerQuarter > 0) file.tempoMap = tempoMap(std::move(reader.tempos), file.ticksPerQuarter);
    const Clock clock(file);
    file.notes = std::move(reader.notes);
    // The reader's order is track by track; this merges the tracks by time. Sorting can only
    // happen now, since the reader's open slots refer to notes by index.
    std::stable_sort(file.notes.begin(), file.notes.end(), [](const MidiNote& a, const MidiNote& b) {
        if (a.onsetTick != b.onsetTick) return a.onsetTick < b.onsetTick;
        if (a.trackNumber != b.trackNumber) return a.trackNumber < b.trackNumber;
        if (a.channelNumber != b.channelNumber) return a.channelNumber < b.channelNumber;
        return a.pitch < b.pitch;
    });
    for (MidiNote& note : file.notes) {
        note.onsetMs = clock.ms(note.onsetTick);
        // The length is the difference of two clock times, so a note held across a tempo change
        // comes out right. In the example of a change at tick 960, a note from tick 480 to 1440
        // runs from 500 to 1250 ms and lasts 750 ms.
        note.durationMs = clock.ms(note.onsetTick + note.durationTicks) - note.onsetMs;
    }
    file.texts = std::move(reader.texts);
    // Texts at the same tick in one track keep the order they have in the file, which matters
    // where several lyrics share a tick.
    std::stable_sort(file.texts.begin(), file.texts.end(), [](const MidiText& a, const MidiText& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.trackNumber < b.trackNumber;
    });
    for (MidiText& text : file.texts) text.timeMs = clock.ms(text.tick);
    file.meters = std::move(reader.meters);
    std::stable_sort(file.meters.begin(), file.meters.end(),
                     [](const MidiMeter& a, const MidiMeter& b) { return a.tick < b.tick; });
    file.programs = std::move(reader.programs);
    std::stable_sort(file.programs.begin(), file.programs.end(),
                     [](const MidiProgram& a, const MidiProgram& b) { return a.tick < b.tick; });
    file.notesEndedByTrackEnd = reader.notesEndedByTrackEnd;
    // Measured to the latest end-of-track event, so silence after the last note counts.
    file.lengthMs = clock.ms(reader.lastTick);
    return file;
}

}  // namespace fretlox
