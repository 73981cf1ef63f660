// Writes 44.1 kHz 16-bit mono WAV files, placed as every written file is
// (output/OutputFile.h): the samples go to a file beside the target that
// takes its name only once all of them are written, and only where a
// regular file may go, refused before a sample is made.
#pragma once

#include <span>
#include <string>

#include "output/OutputFile.h"

namespace fretlox {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();  // an uncommitted file is thrown away
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False, with the reason in `why`, when the file cannot be made.
    bool open(const std::string& path, std::string* why);
    // Samples in -1..1; anything beyond is clipped, not wrapped.
    bool write(std::span<const float> samples, std::string* why);
    // Puts the file in place under its name.
    bool commit(std::string* why);
    void discard();

private:
    OutputFile out_;
    void* file_ = nullptr;  // SNDFILE*, writing to out_'s descriptor
};

}  // namespace fretlox
