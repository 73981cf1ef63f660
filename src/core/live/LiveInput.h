// What a live MIDI source hands the core, and what the core must be told of
// the robot to play it: where each key can be played and how long a note
// takes from where the robot stands. No MIDI library reaches past this file;
// a message arrives as the bytes a MIDI port delivers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/motion/Positions.h"

namespace fretlox {

// The operator's choices for the live input.
struct LiveOptions {
    int channel = 0;        // 1..16, or 0 for every channel
    int transposeSemitones = 0;
    // A note whose pluck the robot's model puts later than this after its
    // note-on arrived is dropped rather than played late.
    int lateLimitMs = 300;
};

// The MIDI messages the live player reads; anything else is not for it.
struct LiveMessage {
    enum class Kind { NoteOn, NoteOff, Sustain, AllNotesOff };
    Kind kind;
    int channel;  // 1..16
    int key = 0;  // note messages: the MIDI key
    bool held = false;  // Sustain: the pedal is down
};

// One message as a port delivers it (a status byte and its data bytes).
// A note-on of velocity 0 is a note-off; controllers 120 (all sound off) and
// 123 (all notes off) both silence.
std::optional<LiveMessage> ReadLiveMessage(std::span<const uint8_t> bytes);

// How the robot stands between two live notes.
struct LiveStand {
    Place at{1, 1};
    bool pressed = false;    // the presser holds the string at `at`
    bool pickRight = true;   // the next pluck swings the picker to the right
    // Not pressed: still at its top, where homing leaves it, rather than just
    // clear of the string after a lift. A press from the top takes longer.
    bool presserTop = true;
};

class LivePlanner {
public:
    virtual ~LivePlanner() = default;
    // Every place that sounds the key, on strings 1..6 and frets 0..12.
    virtual std::vector<Place> placesOf(int key) const = 0;
    // From the note's start, the robot standing so, to its pluck, in ms.
    virtual double pluckAfterMs(const LiveStand& stand, Place to) const = 0;
    // From a pluck to when the picker may go again, in ms: the swing after a
    // right pick, the way home and its report after a left one.
    virtual double freeAfterPluckMs(bool pickedRight) const = 0;
    // From the pick frame to the string sounding, in ms.
    virtual double pluckAfterPickMs() const = 0;
};

}  // namespace fretlox
