// A file written where the operator asked. The bytes go to a part file
// beside the target, which takes the target's name only once all of them
// are on the drive, so a failed or cancelled write never leaves half a
// file, nor spoils one that was there. Only a regular file is ever
// replaced: a symbolic link is followed to the regular file it leads to,
// and anything else where the file would go (a device, a named pipe, a
// folder, a link to nothing) is refused before a byte is made.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fretlox {

// Where a file written to `path` ends up: `path` itself when nothing or a
// regular file is there, the regular file a symbolic link there leads to;
// nothing for anything else, with what it is in `why` ("it is a named pipe
// (FIFO), not a file").
std::optional<std::string> OutputFilePlace(const std::string& path, std::string* why);

// Why a file could not be written, from the system's error number, in words
// an operator reads without knowing the system ("the drive is full").
std::string WriteFailureText(int errorNumber);
// Writes every byte to the descriptor, however many writes it takes; false
// with the drive's reason when one fails.
bool WriteAll(int fd, std::string_view bytes, std::string* why);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // a file not put in place is thrown away
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;

    // False, with the reason in `why`, when the file cannot go to `path`.
    bool open(const std::string& path, std::string* why);
    // The part file's descriptor while open, for a writer of its own (which
    // must not close it); -1 otherwise.
    int descriptor() const { return fd_; }
    bool write(std::string_view bytes, std::string* why);
    // Every byte on the drive and the part file closed, not yet in place;
    // a write that fails only now (a full drive that said so late) says so.
    bool finish(std::string* why);
    // Finishes, then puts the file in place under its name.
    bool commit(std::string* why);
    // Throws the part file away; the target stays as it was.
    void discard();

    // Where the file goes, past any symbolic link; empty until opened.
    const std::string& place() const { return path_; }

private:
    std::string path_;
    std::string partPath_;  // beside it until committed
    int fd_ = -1;
};

}  // namespace fretlox
