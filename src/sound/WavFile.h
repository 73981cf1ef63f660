// Writes 44.1 kHz 16-bit mono WAV files. The samples go to a file beside the
// target that takes the target's name only once all of them are written, so
// a failed or cancelled write never leaves half a file, nor spoils one that
// was there. Only a regular file is ever replaced: a symbolic link is
// followed to the regular file it leads to, and anything else where the
// file would go (a device, a named pipe, a folder, a link to nothing) is
// refused before a sample is made.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace fretlox {

// Where a file written to `path` ends up: `path` itself when nothing or a
// regular file is there, the regular file a symbolic link there leads to;
// nothing for anything else, with what it is in `why` ("it is a named pipe
// (FIFO), not a file").
std::optional<std::string> OutputFilePlace(const std::string& path, std::string* why);

// Why a file could not be written, from the system's error number, in words
// an operator reads without knowing the system ("the drive is full").
std::string WriteFailureText(int errorNumber);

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
    std::string path_;      // where the file goes, past any symbolic link
    std::string partPath_;  // beside it until committed
    void* file_ = nullptr;  // SNDFILE*
};

}  // namespace fretlox
