// A file that grows a line at a time: each line is appended whole and
// handed to the system as soon as it is complete, so a reader following the
// file sees it at once and a program that stops leaves every line it wrote.
// What was in the file stays. The place is checked as for any written file
// (OutputFilePlace): a regular file, or the one a symbolic link leads to;
// a device, a named pipe, a folder or a link to nothing is refused, and a
// place that turns into one of them while it is opened is refused too,
// before the open could wait on a pipe.
#pragma once

#include <string>
#include <string_view>

namespace fretlox {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Made when it is not there. False, with the reason in `why`, when the
    // file cannot be appended to at `path`.
    bool open(const std::string& path, std::string* why);
    bool isOpen() const { return fd_ >= 0; }
    // The bytes, appended after everything written before them.
    bool append(std::string_view bytes, std::string* why);
    void close();

    // Where the lines go, past any symbolic link; empty until opened.
    const std::string& place() const { return place_; }

private:
    std::string place_;
    int fd_ = -1;
};

}  // namespace fretlox
