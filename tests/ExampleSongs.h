// The example songs shipped in songs/, as the tests read them.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace fretlox::testing {

// The file's bytes as they stand; empty when it cannot be read.
inline std::string ExampleSongText(const std::string& name) {
    std::ifstream in(std::string(FRETLOX_SOURCE_DIR "/songs/") + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace fretlox::testing
