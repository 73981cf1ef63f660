/*
 * Sorts one raw MIDI message into the few kinds the live player acts on, and returns nothing for
 * the rest.
 */
#include "core/live/LiveInput.h"

namespace fretlox {

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kControl = 0xB0;
constexpr int kSustainPedal = 64;
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;

}  // namespace

std::optional<LiveMessage> ReadLiveMessage(std::span<const uint8_t> bytes) {
    // A status byte has its top bit set and data bytes have it clear; bytes past the third are
    // ignored.
    if (bytes.size() < 3 || (bytes[0] & 0x80) == 0 || (bytes[1] & 0x80) != 0 || (bytes[2] & 0x80) != 0)
        return std::nullopt;
    const uint8_t kind = bytes[0] & 0xF0;
    const int channel = (bytes[0] & 0x0F) + 1;
    const int first = bytes[1];
    const int second = bytes[2];
    switch (kind) {
        // The bytes 0x93, 60, 0 give kind 0x90 and channel 4, and fall through to a note-off of
        // key 60.
        case kNoteOn:
            if (second > 0) return LiveMessage{LiveMessage::Kind::NoteOn, channel, first};
            [[fallthrough]];
        case kNoteOff: return LiveMessage{LiveMessage::Kind::NoteOff, channel, first};
        case kControl:
            // A pedal value of 64 is down, 63 is up.
            if (first == kSustainPedal) return LiveMessage{LiveMessage::Kind::Sustain, channel, 0, second >= 64};
            if (first == kAllSoundOff || first == kAllNotesOff)
                return LiveMessage{LiveMessage::Kind::AllNotesOff, channel};
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace fretlox
