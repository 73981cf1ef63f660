/*
 * Reads a regular file into a string, up to a size limit, or returns a sentence saying why not.
 * There are two versions of ReadWholeFile: on Unix systems the file is opened first and the open
 * descriptor examined, elsewhere the path is examined before a stream is opened. Both check the
 * size again while reading, so a file that grows cannot pass the limit.
 */
#include "core/song/ReadFile.h"

#include <cerrno>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <filesystem>
#include <fstream>
#endif

namespace fretlox {
namespace {

// Must be called straight after the failing call, before another one can change errno.
ReadFailure failed(const char* what) { return {std::string(what) + " (" + std::strerror(errno) + ")"}; }

ReadFailure tooLarge(size_t maxBytes) {
    return {"the file is larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MB, far too large for a song"};
}

constexpr const char* kNotRegular = "it is not a regular file";

}  // namespace

#if defined(__unix__) || defined(__APPLE__)

std::variant<std::string, ReadFailure> ReadWholeFile(const std::string& path, size_t maxBytes) {
    // Opening a FIFO for reading waits for a writer; O_NONBLOCK returns at
    // once, and fstat then tells what was opened, with no race on the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed("the file could not be opened");
    // Closes the descriptor on each way out below. A returned failure is built before this runs,
    // so close cannot disturb its errno text.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return failed("the file could not be opened");
    if (!S_ISREG(info.st_mode)) return ReadFailure{kNotRegular};
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) return tooLarge(maxBytes);

    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal may interrupt the read before any byte came; that is no failure, so it is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed("the file could not be read");
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > maxBytes) return tooLarge(maxBytes);  // it grew while we read
    }
    return bytes;
}

#else

std::variant<std::string, ReadFailure> ReadWholeFile(const std::string& path, size_t maxBytes) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) return ReadFailure{"the file could not be opened (" + ec.message() + ")"};
    if (!std::filesystem::is_regular_file(status)) return ReadFailure{kNotRegular};
    std::ifstream in(path, std::ios::binary);
    if (!in) return failed("the file could not be opened");
    std::string bytes;
    char buffer[65536];
    // The last block is usually short: read then fails, but gcount still tells how many bytes
    // arrived. The round after it gets 0 and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
        if (bytes.size() > maxBytes) return tooLarge(maxBytes);
    }
    // Reaching the end also sets the fail bit, so only bad() tells a real read error.
    if (in.bad()) return failed("the file could not be read");
    return bytes;
}

#endif

}  // namespace fretlox
