// Everything the controller's behaviours hold, copied into one record: for
// tests and fuzz targets that compare a whole state before and after.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/song/LoadedSong.h"
#include "core/wire/CommandFrame.h"

namespace fretlox {

// The frame fields come first, as the next frame would carry them.
struct ControllerSnapshot : FrameFields {
    // Mode and progress.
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

    // The loaded song and how far it has played.
    std::string songTitle;
    bool songLoaded = false;
    std::string songPath;  // the file it came from, when it came from one
    int16_t noteCount = 0;
    int16_t noteIndex = 0;
    bool songFinished = false;
    bool songCancelled = false;
    int tempoPercent = 100;
    std::array<int16_t, kNoteSlots> noteBoard{};
    std::array<int16_t, kNoteSlots> noteString{};
    std::array<int16_t, kNoteSlots> noteLength{};
    std::array<std::string, kNoteSlots> noteLyric{};

    bool operator==(const ControllerSnapshot&) const = default;
};

}  // namespace fretlox
