// A console nobody looks at: for running the controller without a screen
// (the benchmark, the fuzz targets). It answers the song dialog with a fixed
// file and remembers the last status line.
#pragma once

#include <string>

#include "core/wire/Ports.h"

namespace fretlox {

class QuietConsole : public Console {
public:
    void warn(const std::string&, const std::string&) override {}
    void inform(const std::string&, const std::string&) override {}
    std::string chooseSongFile() override { return songPath; }
    void viewChanged(const ViewState& state) override { status = state.status; }

    std::string songPath;
    std::string status;
};

}  // namespace fretlox
