#include "sound/WavFile.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "sound/GuitarStrings.h"

namespace fretlox {
namespace {

SNDFILE* handle(void* file) { return static_cast<SNDFILE*>(file); }

}  // namespace

WavWriter::~WavWriter() { discard(); }

bool WavWriter::open(const std::string& path, std::string* why) {
    discard();
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        *why = "it is a folder";
        return false;
    }
    path_ = path;
    partPath_ = path + ".part";
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(partPath_.c_str(), SFM_WRITE, &info);
    if (!file) {
        *why = sf_strerror(nullptr);
        return false;
    }
    // Full scale and beyond stays at full scale instead of wrapping round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    file_ = file;
    return true;
}

bool WavWriter::write(std::span<const float> samples, std::string* why) {
    if (!file_) {
        *why = "the file is not open";
        return false;
    }
    const auto count = static_cast<sf_count_t>(samples.size());
    if (sf_write_float(handle(file_), samples.data(), count) != count) {
        *why = sf_strerror(handle(file_));
        return false;
    }
    return true;
}

bool WavWriter::commit(std::string* why) {
    if (!file_) {
        *why = "the file is not open";
        return false;
    }
    sf_write_sync(handle(file_));
    const int closed = sf_close(handle(file_));
    file_ = nullptr;
    if (closed != 0) {
        *why = sf_error_number(closed);
        std::remove(partPath_.c_str());
        return false;
    }
    std::error_code error;
    std::filesystem::rename(partPath_, path_, error);
    if (error) {
        *why = error.message();
        std::remove(partPath_.c_str());
        return false;
    }
    return true;
}

void WavWriter::discard() {
    if (!file_) return;
    sf_close(handle(file_));
    file_ = nullptr;
    std::remove(partPath_.c_str());
}

}  // namespace fretlox
