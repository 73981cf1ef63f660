#include "output/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "output/OutputFile.h"

namespace fretlox {

AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const std::string& path, std::string* why) {
    close();
    const std::optional<std::string> place = OutputFilePlace(path, why);
    if (!place) return false;
    // Not blocking: a named pipe put there since the check would hold the
    // open until a reader came. Not through a link made there since either.
    const int fd = ::open(place->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666);
    if (fd < 0) {
        *why = errno == ELOOP ? "it became a symbolic link while it was opened" : WriteFailureText(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = "it is not a regular file";
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    place_ = *place;
    return true;
}

bool AppendFile::append(std::string_view bytes, std::string* why) {
    if (fd_ < 0) {
        *why = "the file is not open";
        return false;
    }
    return WriteAll(fd_, bytes, why);
}

void AppendFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    place_.clear();
}

}  // namespace fretlox
