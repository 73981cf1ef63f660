// The controller's one record of working variables: frame fields, flags,
// positions and the loaded song. Everything starts at 0, false or empty.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace fretlox {

// A song holds at most this many notes; element 0 of the arrays is never used.
inline constexpr int kMaxNotes = 500;
inline constexpr int kNoteSlots = kMaxNotes + 1;

struct ControllerState {
    // Frame fields, in frame order; each goes out as one unsigned byte.
    int16_t leadByte = 0;
    int16_t controlByte = 0;
    int16_t motorSelect = 0;
    int16_t stepsHigh = 0;
    int16_t stepsLow = 0;
    int16_t directionByte = 0;
    int16_t spareByte = 0;

    // Mode and progress flags.
    bool initialised = false;
    bool homingAwaitingFinal = false;
    bool automaticMode = false;
    bool manualMode = false;
    bool firstManualPress = false;
    bool stringDone = false;
    bool fretDone = false;
    bool pickHomeArmed = false;
    std::string pickSide;  // "left" or "right": where the picker went last

    // Where the mechanism is taken to be, and where the pending note wants it.
    int16_t songCurrentFret = 0;
    int16_t songTargetFret = 0;
    int16_t songCurrentString = 0;
    int16_t songTargetString = 0;
    int16_t manualCurrentFret = 0;
    int16_t manualTargetFret = 0;
    int16_t manualCurrentString = 0;
    int16_t manualTargetString = 0;

    // The loaded song.
    std::string songTitle;
    bool songLoaded = false;
    int16_t noteCount = 0;
    int16_t noteIndex = 0;
    bool songFinished = false;
    bool songCancelled = false;
    std::array<int16_t, kNoteSlots> noteBoard{};
    std::array<int16_t, kNoteSlots> noteString{};
    std::array<int16_t, kNoteSlots> noteLength{};
    std::array<std::string, kNoteSlots> noteLyric{};

    bool operator==(const ControllerState&) const = default;
};

using ControllerSnapshot = ControllerState;

}  // namespace fretlox

namespace fretlox {

// A note array element, or 0 for an index the arrays do not have: a stale
// report after a song's last note must never read past the arrays.
template <typename T>
T NoteAt(const std::array<T, kNoteSlots>& notes, int index) {
    if (index < 0 || index >= kNoteSlots) return T{};
    return notes[static_cast<size_t>(index)];
}

}  // namespace fretlox
