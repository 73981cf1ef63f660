// What became of each note of the tune a song was arranged from: which song
// note plays it, or that it was left out, and why. Plain data, so the tab can
// show an arrangement without knowing how the importer made it.
#pragma once

#include <string>
#include <vector>

namespace fretlox {

struct TuneNote {
    int pitch = 60;      // MIDI key, as the song plays it (after any move)
    double tuneMs = 0;   // its onset in the tune, at the file's own tempo
    int songNote = 0;    // the song's note (from 1) that plays it; 0: dropped
    int part = 0;        // of a tune split into songs, the one (from 1) that plays it; 0: dropped
    int octavesMoved = 0;       // by the arranger, into the neck's range
    int transposeSemitones = 0;  // the whole tune's shift
    // The arranger's words: why it was dropped, moved or transposed; empty
    // when kept as it was written.
    std::string why;
};

struct TabArrangement {
    std::string source;            // the tune's file name
    std::vector<TuneNote> notes;   // in tune order, kept and dropped alike
    std::vector<double> barsMs;    // where each bar starts, in tune time
    std::vector<double> beatsMs;   // every beat, bars' first beats included
};

}  // namespace fretlox
