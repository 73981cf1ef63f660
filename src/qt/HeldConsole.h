// The core's screen while the window is still to be built: start-up sends its
// frames first, and what it shows meanwhile is held and handed to the window
// once it is there. From then on every call goes straight through.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "core/wire/Ports.h"

namespace fretlox {

class HeldConsole : public Console {
public:
    // Builds the window when a box or a dialog is wanted before it is there.
    explicit HeldConsole(std::function<Console&()> buildWindow) : buildWindow_(std::move(buildWindow)) {}

    // Hands over what was held; the window then shows the controller's state.
    void attach(Console& window);
    bool attached() const { return window_ != nullptr; }

    void warn(const std::string& text, const std::string& title) override { window().warn(text, title); }
    void inform(const std::string& text, const std::string& title) override { window().inform(text, title); }
    std::string chooseSongFile() override { return window().chooseSongFile(); }

    void showMode(Mode mode) override;
    void showEnableMotors(bool checked) override;
    void setModeOptionsEnabled(bool enabled) override;
    void showTitle(const std::string& title) override;
    void showListing(const std::string& text) override;
    void markListingNote(int note) override;
    void setSongButtonsEnabled(bool enabled) override;
    void showPlayer(PlayerState state) override;
    void showNote(const std::string& text) override;
    void showLyric(const std::string& text) override;
    void showStatus(const std::string& text) override;
    void showCounter(int motor, const std::string& text) override;
    void showManualPosition(int fret, int string) override;

private:
    Console& window();

    // The last of each thing shown, while there is no window.
    struct Held {
        std::optional<Mode> mode;
        std::optional<bool> enableMotors, modeOptionsEnabled, songButtonsEnabled;
        std::optional<std::string> title, listing, note, lyric, status;
        std::optional<int> listingNote;
        std::optional<PlayerState> player;
        std::array<std::optional<std::string>, 5> counters;  // by motor, 1..4
        std::optional<std::pair<int, int>> manualPosition;
    };

    std::function<Console&()> buildWindow_;
    Console* window_ = nullptr;
    Held held_;
};

}  // namespace fretlox
