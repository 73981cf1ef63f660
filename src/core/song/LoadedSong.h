// The song "Load Song" put in place, as the player reads it note by note.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/song/SongFile.h"

namespace fretlox {

// Element 0 of the arrays is never used.
inline constexpr int kNoteSlots = kMaxNotes + 1;

struct LoadedSong {
    std::string title;
    bool loaded = false;
    std::string path;  // the file it came from; empty for a song handed in whole
    int16_t noteCount = 0;
    StrokeMode strokes = StrokeMode::Fixed;
    std::array<int16_t, kNoteSlots> board{};  // fret numbers
    std::array<int16_t, kNoteSlots> string{};
    std::array<int16_t, kNoteSlots> lengthMs{};
    std::array<std::string, kNoteSlots> lyric{};
};

// A note array element, or 0 for an index the arrays do not have: a stale
// report after a song's last note must never read past the arrays.
template <typename T>
T NoteAt(const std::array<T, kNoteSlots>& notes, int index) {
    if (index < 0 || index >= kNoteSlots) return T{};
    return notes[static_cast<size_t>(index)];
}

}  // namespace fretlox
