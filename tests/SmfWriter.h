// Writes Standard MIDI Files byte by byte, so a test states the file it reads
// and can break it on purpose. Channels are numbered 1..16, as the reader's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fretlox::test {

inline std::string Vlq(uint32_t value) {
    std::string out(1, static_cast<char>(value & 0x7F));
    while (value >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
}

inline std::string BigEndian(uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

inline std::string Chunk(const std::string& type, const std::string& body) {
    return type + BigEndian(static_cast<uint32_t>(body.size()), 4) + body;
}

class SmfTrack {
public:
    SmfTrack& on(uint32_t delta, int channel, int pitch, int velocity = 100) {
        return channelEvent(delta, 0x90, channel, {pitch, velocity});
    }
    // A note-off as the status 0x80; offByZeroVelocity() writes note-ons instead.
    SmfTrack& off(uint32_t delta, int channel, int pitch) {
        channelEvent(delta, 0x80, channel, {pitch, 64});
        events_.back().noteOff = true;
        return *this;
    }
    // A note of lengthTicks starting delta after the previous event.
    SmfTrack& note(uint32_t delta, int channel, int pitch, uint32_t lengthTicks) {
        return on(delta, channel, pitch).off(lengthTicks, channel, pitch);
    }
    SmfTrack& channelEvent(uint32_t delta, int kind, int channel, std::vector<int> data) {
        events_.push_back({delta, static_cast<uint8_t>(kind | (channel - 1)), {}, false});
        for (int b : data) events_.back().data += static_cast<char>(b);
        return *this;
    }
    SmfTrack& meta(uint32_t delta, int type, const std::string& data) {
        return raw(delta, std::string("\xFF", 1) + static_cast<char>(type) + Vlq(static_cast<uint32_t>(data.size())) + data);
    }
    SmfTrack& tempo(uint32_t delta, uint32_t microsecondsPerQuarter) {
        return meta(delta, 0x51, BigEndian(microsecondsPerQuarter, 3));
    }
    SmfTrack& text(uint32_t delta, const std::string& s) { return meta(delta, 0x01, s); }
    SmfTrack& name(const std::string& s) { return meta(0, 0x03, s); }
    SmfTrack& lyric(uint32_t delta, const std::string& s) { return meta(delta, 0x05, s); }
    SmfTrack& sysex(uint32_t delta, const std::string& body) {
        return raw(delta, "\xF0" + Vlq(static_cast<uint32_t>(body.size())) + body);
    }
    // Bytes after the delta time exactly as given; they do not count as a
    // status for the running status.
    SmfTrack& raw(uint32_t delta, const std::string& bytes) {
        events_.push_back({delta, 0, bytes, false});
        return *this;
    }
    // Every note-off of the track, before and after, as a note-on of velocity 0.
    SmfTrack& offByZeroVelocity() {
        zeroVelocityOffs_ = true;
        return *this;
    }
    SmfTrack& withoutEndOfTrack() {
        endOfTrack_ = false;
        return *this;
    }
    SmfTrack& endOfTrackAfter(uint32_t delta) {
        endDelta_ = delta;
        return *this;
    }

    // The body of the track chunk; with runningStatus a channel status is
    // written only when it differs from the one before.
    std::string body(bool runningStatus) const {
        std::string out;
        uint8_t last = 0;
        for (Event e : events_) {
            if (e.noteOff && zeroVelocityOffs_) {
                e.status = static_cast<uint8_t>(0x90 | (e.status & 0x0F));
                e.data[1] = 0;
            }
            out += Vlq(e.delta);
            if (e.status != 0 && !(runningStatus && e.status == last)) out += static_cast<char>(e.status);
            if (e.status != 0) last = e.status;
            out += e.data;
        }
        if (endOfTrack_) out += Vlq(endDelta_) + std::string("\xFF\x2F\x00", 3);
        return out;
    }

private:
    struct Event {
        uint32_t delta;
        uint8_t status;  // 0 for bytes written as they are
        std::string data;
        bool noteOff;
    };
    std::vector<Event> events_;
    bool zeroVelocityOffs_ = false;
    bool endOfTrack_ = true;
    uint32_t endDelta_ = 0;
};

struct SmfOptions {
    int format = 1;
    uint16_t division = 480;  // ticks per quarter note, or an SMPTE time base
    bool runningStatus = false;
};

// 500 ticks a quarter at the default tempo: one tick is one millisecond.
inline const SmfOptions kMsTicks{.division = 500};

inline std::string SmfHeader(int format, int tracks, uint16_t division) {
    return Chunk("MThd", BigEndian(static_cast<uint32_t>(format), 2) + BigEndian(static_cast<uint32_t>(tracks), 2) +
                             BigEndian(division, 2));
}

inline std::string Smf(const std::vector<SmfTrack>& tracks, const SmfOptions& options = {}) {
    std::string out = SmfHeader(options.format, static_cast<int>(tracks.size()), options.division);
    for (const SmfTrack& track : tracks) out += Chunk("MTrk", track.body(options.runningStatus));
    return out;
}

}  // namespace fretlox::test
