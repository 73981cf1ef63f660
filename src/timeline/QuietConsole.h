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
    void showMode(Mode) override {}
    void showEnableMotors(bool) override {}
    void setModeOptionsEnabled(bool) override {}
    void showTitle(const std::string&) override {}
    void showListing(const std::string&) override {}
    void markListingNote(int) override {}
    void setSongButtonsEnabled(bool) override {}
    void showPlayer(PlayerState) override {}
    void showNote(const std::string&) override {}
    void showLyric(const std::string&) override {}
    void showStatus(const std::string& text) override { status = text; }
    void showCounter(int, const std::string&) override {}
    void showManualPosition(int, int) override {}

    std::string songPath;
    std::string status;
};

}  // namespace fretlox
