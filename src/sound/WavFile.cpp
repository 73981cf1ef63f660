#include "sound/WavFile.h"

#include <sndfile.h>

#include <cerrno>

#include "sound/GuitarStrings.h"

namespace fretlox {
namespace {

SNDFILE* handle(void* file) { return static_cast<SNDFILE*>(file); }

// What the sound library says of a failure it did not take from the system,
// without its "System error : " and its full stop (the sentence it goes
// into has its own).
std::string libraryText(const char* text) {
    std::string said = text ? text : "";
    const std::string system = "System error : ";
    if (said.rfind(system, 0) == 0) said.erase(0, system.size());
    while (!said.empty() && (said.back() == '.' || said.back() == ' ')) said.pop_back();
    return said.empty() ? std::string("the sound library could not write it") : said;
}

// The system's reason when it gave one, else the library's.
std::string failureText(int errorNumber, const char* libraryMessage) {
    return errorNumber != 0 ? WriteFailureText(errorNumber) : libraryText(libraryMessage);
}

}  // namespace

WavWriter::~WavWriter() { discard(); }

bool WavWriter::open(const std::string& path, std::string* why) {
    discard();
    if (!out_.open(path, why)) return false;
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The descriptor stays the output file's: it closes it once the library
    // has written the header, and says whether the drive kept it all.
    errno = 0;
    SNDFILE* file = sf_open_fd(out_.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        *why = failureText(errno, sf_strerror(nullptr));
        out_.discard();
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
    errno = 0;
    if (sf_write_float(handle(file_), samples.data(), count) != count) {
        *why = failureText(errno, sf_strerror(handle(file_)));
        return false;
    }
    return true;
}

bool WavWriter::commit(std::string* why) {
    if (!file_) {
        *why = "the file is not open";
        return false;
    }
    errno = 0;
    const int closed = sf_close(handle(file_));
    file_ = nullptr;
    if (closed != 0) {
        *why = failureText(errno, sf_error_number(closed));
        out_.discard();
        return false;
    }
    return out_.commit(why);
}

void WavWriter::discard() {
    if (file_) sf_close(handle(file_));
    file_ = nullptr;
    out_.discard();
}

}  // namespace fretlox
