// Writes 44.1 kHz 16-bit mono WAV files. The samples go to a file beside the
// target that takes the target's name only once all of them are written, so
// a failed or cancelled write never leaves half a file, nor spoils one that
// was there.
#pragma once

#include <span>
#include <string>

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
    std::string path_;
    std::string partPath_;
    void* file_ = nullptr;  // SNDFILE*
};

}  // namespace fretlox
