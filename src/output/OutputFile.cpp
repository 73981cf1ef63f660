#include "output/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fretlox {
namespace {

namespace fs = std::filesystem;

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
int openPart(const std::string& partPath, std::string* why) {
    const fs::file_type there = typeAt(partPath);
    if (there == fs::file_type::regular || there == fs::file_type::symlink) {
        std::remove(partPath.c_str());
    } else if (there != fs::file_type::not_found) {
        *why = partPath + " is in the way: it is " + describe(there);
        return -1;
    }
    const int fd = ::open(partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) *why = WriteFailureText(errno);
    return fd;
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

OutputFile::~OutputFile() { discard(); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), partPath_(std::move(other.partPath_)), fd_(other.fd_) {
    other.partPath_.clear();
    other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        partPath_ = std::move(other.partPath_);
        fd_ = other.fd_;
        other.partPath_.clear();
        other.fd_ = -1;
    }
    return *this;
}

bool OutputFile::open(const std::string& path, std::string* why) {
    discard();
    const std::optional<std::string> place = OutputFilePlace(path, why);
    if (!place) return false;
    const std::string partPath = *place + ".part";
    const int fd = openPart(partPath, why);
    if (fd < 0) return false;
    path_ = *place;
    partPath_ = partPath;
    fd_ = fd;
    return true;
}

bool OutputFile::write(std::string_view bytes, std::string* why) {
    if (fd_ < 0) {
        *why = "the file is not open";
        return false;
    }
    return WriteAll(fd_, bytes, why);
}

// A drive that takes only some of the bytes says why on the next write.
bool WriteAll(int fd, std::string_view bytes, std::string* why) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = WriteFailureText(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool OutputFile::finish(std::string* why) {
    if (fd_ < 0) {
        if (partPath_.empty()) *why = "the file is not open";
        return !partPath_.empty();
    }
    // The drive may say it is full only once asked to keep the bytes, or
    // only on the close of a file on another machine.
    const int synced = ::fsync(fd_) == 0 ? 0 : errno;
    const int closed = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    const int failed = synced != 0 && synced != EINVAL ? synced : closed;
    if (failed != 0 && failed != EINTR) {
        *why = WriteFailureText(failed);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string* why) {
    if (!finish(why)) return false;
    const bool placed = putInPlace(partPath_, path_, why);
    if (!placed) std::remove(partPath_.c_str());
    partPath_.clear();
    return placed;
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!partPath_.empty()) std::remove(partPath_.c_str());
    partPath_.clear();
}

}  // namespace fretlox
