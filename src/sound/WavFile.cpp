#include "sound/WavFile.h"

#include <sndfile.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "sound/GuitarStrings.h"

namespace fretlox {
namespace {

namespace fs = std::filesystem;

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

// What a thing that is not a regular file is, for a refusal.
std::string describe(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory: return "a folder";
        case fs::file_type::character:
        case fs::file_type::block: return "a device";
        case fs::file_type::fifo: return "a named pipe (FIFO)";
        case fs::file_type::socket: return "a socket";
        default: return "not a regular file";
    }
}

// Nothing, or a regular file, is what the part file may take the place of.
bool replaceable(fs::file_type type) { return type == fs::file_type::not_found || type == fs::file_type::regular; }

// What is at `path` now, without following a symbolic link.
fs::file_type typeAt(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type();
}

// The part file made fresh: whatever had its name is ours from an earlier
// write that did not finish, and a symbolic link there is removed, not
// written through. Anything else in the way is left alone.
SNDFILE* openPart(const std::string& partPath, SF_INFO* info, std::string* why) {
    const fs::file_type there = typeAt(partPath);
    if (there == fs::file_type::regular || there == fs::file_type::symlink) {
        std::remove(partPath.c_str());
    } else if (there != fs::file_type::not_found) {
        *why = partPath + " is in the way: it is " + describe(there);
        return nullptr;
    }
#if defined(__unix__) || defined(__APPLE__)
    const int fd = ::open(partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = WriteFailureText(errno);
        return nullptr;
    }
    errno = 0;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, info, SF_TRUE);
    if (!file) {
        *why = failureText(errno, sf_strerror(nullptr));
        ::close(fd);
        std::remove(partPath.c_str());
    }
    return file;
#else
    errno = 0;
    SNDFILE* file = sf_open(partPath.c_str(), SFM_WRITE, info);
    if (!file) *why = failureText(errno, sf_strerror(nullptr));
    return file;
#endif
}

// The part file takes the target's name, and only while nothing or a
// regular file has it: a target that turned into something else since the
// write began is refused, and one that appeared meanwhile is not replaced.
bool putInPlace(const std::string& partPath, const std::string& path, std::string* why) {
    const fs::file_type there = typeAt(path);
    if (!replaceable(there)) {
        *why = "it is now " + describe(there);
        return false;
    }
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (there == fs::file_type::not_found) {
        if (::renameat2(AT_FDCWD, partPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) {
            *why = "something was made under its name meanwhile";
            return false;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            *why = WriteFailureText(errno);
            return false;
        }
        // A file system that cannot promise not to replace: the check above stands.
    }
#endif
    std::error_code error;
    fs::rename(partPath, path, error);
    if (error) {
        *why = WriteFailureText(error.value());
        return false;
    }
    return true;
}

}  // namespace

std::string WriteFailureText(int errorNumber) {
    switch (errorNumber) {
        case EROFS: return "the drive it goes on can only be read, not written (a read-only file system)";
        case ENOSPC: return "the drive is full";
#ifdef EDQUOT
        case EDQUOT: return "your share of the drive (your disk quota) is used up";
#endif
        case EFBIG: return "the file would be larger than this system lets a file grow";
        case EACCES:
        case EPERM: return "you may not write in that folder";
        case ENOENT: return "the folder does not exist";
        case ENOTDIR: return "a part of the path is a file, not a folder";
        case ENAMETOOLONG: return "the name is too long";
        case EIO: return "the drive could not be written (an input/output error)";
        default: break;
    }
    std::string text = std::strerror(errorNumber);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::optional<std::string> OutputFilePlace(const std::string& path, std::string* why) {
    const fs::file_type there = typeAt(path);
    if (replaceable(there)) return path;
    if (there != fs::file_type::symlink) {
        *why = "it is " + describe(there) + ", not a file";
        return std::nullopt;
    }
    std::error_code error;
    const fs::path leadsTo = fs::read_symlink(path, error);
    const fs::file_status target = fs::status(path, error);
    if (target.type() == fs::file_type::regular) {
        const fs::path real = fs::canonical(path, error);
        if (!error) return real.string();
    } else if (target.type() == fs::file_type::not_found) {
        *why = "it is a symbolic link to " + leadsTo.string() + ", which does not exist";
        return std::nullopt;
    } else if (target.type() != fs::file_type::none && target.type() != fs::file_type::unknown) {
        *why = "it is a symbolic link to " + leadsTo.string() + ", " + describe(target.type()) + ", not a file";
        return std::nullopt;
    }
    *why = error == std::errc::too_many_symbolic_link_levels
               ? "it is a symbolic link that loops and never reaches a file"
               : "it is a symbolic link that cannot be followed (" + error.message() + ")";
    return std::nullopt;
}

WavWriter::~WavWriter() { discard(); }

bool WavWriter::open(const std::string& path, std::string* why) {
    discard();
    const std::optional<std::string> place = OutputFilePlace(path, why);
    if (!place) return false;
    path_ = *place;
    partPath_ = path_ + ".part";
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = openPart(partPath_, &info, why);
    if (!file) return false;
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
    sf_write_sync(handle(file_));
    const int closed = sf_close(handle(file_));
    file_ = nullptr;
    if (closed != 0) {
        *why = failureText(errno, sf_error_number(closed));
        std::remove(partPath_.c_str());
        return false;
    }
    if (!putInPlace(partPath_, path_, why)) {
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
