// Reads a file the operator picked, whole, without ever blocking: a FIFO, a
// device or a folder is refused before anything waits on it.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace fretlox {

struct ReadFailure {
    std::string why;  // "the file could not be opened (No such file or directory)"
};

std::variant<std::string, ReadFailure> ReadWholeFile(const std::string& path, size_t maxBytes);

}  // namespace fretlox
