/*
 * Stands in for a Console that may not be built yet. While window_ is null, the show and set calls
 * overwrite slots in held_, so only the latest value of each survives; attach replays the filled
 * slots, and later calls are forwarded. Boxes and the file dialog need an answer at once, so they
 * go through window(), which builds and attaches on the spot. The window is pointed to, not owned,
 * so it must outlive the calls made here.
 */
#include "qt/HeldConsole.h"

namespace fretlox {

Console& HeldConsole::window() {
    // Attaching before returning means a box asked for early opens over a window that already
    // shows the held state.
    if (!window_) attach(buildWindow_());
    return *window_;
}

// In the order start-up shows them: the listing before the note marked in it.
void HeldConsole::attach(Console& window) {
    // Set before the replay, so a call that comes back into this object meanwhile is forwarded
    // instead of being held with nobody to replay it.
    window_ = &window;
    Held held = std::move(held_);
    // A moved-from optional still counts as filled, so the slots are emptied explicitly.
    held_ = {};
    // A slot that was never filled is skipped, which leaves the window's own initial state for it.
    if (held.mode) window.showMode(*held.mode);
    if (held.enableMotors) window.showEnableMotors(*held.enableMotors);
    if (held.modeOptionsEnabled) window.setModeOptionsEnabled(*held.modeOptionsEnabled);
    if (held.title) window.showTitle(*held.title);
    if (held.listing) window.showListing(*held.listing);
    if (held.listingNote) window.markListingNote(*held.listingNote);
    if (held.songButtonsEnabled) window.setSongButtonsEnabled(*held.songButtonsEnabled);
    if (held.player) window.showPlayer(*held.player);
    if (held.note) window.showNote(*held.note);
    if (held.lyric) window.showLyric(*held.lyric);
    if (held.status) window.showStatus(*held.status);
    for (int motor = 1; motor <= 4; ++motor)
        if (held.counters[static_cast<size_t>(motor)]) window.showCounter(motor, *held.counters[static_cast<size_t>(motor)]);
    if (held.manualPosition) window.showManualPosition(held.manualPosition->first, held.manualPosition->second);
}

void HeldConsole::showMode(Mode mode) {
    if (window_) return window_->showMode(mode);
    held_.mode = mode;
}

void HeldConsole::showEnableMotors(bool checked) {
    if (window_) return window_->showEnableMotors(checked);
    held_.enableMotors = checked;
}

void HeldConsole::setModeOptionsEnabled(bool enabled) {
    if (window_) return window_->setModeOptionsEnabled(enabled);
    held_.modeOptionsEnabled = enabled;
}

void HeldConsole::showTitle(const std::string& title) {
    if (window_) return window_->showTitle(title);
    held_.title = title;
}

void HeldConsole::showListing(const std::string& text) {
    if (window_) return window_->showListing(text);
    held_.listing = text;
    held_.listingNote.reset();  // a new listing has no note marked yet
}

void HeldConsole::markListingNote(int note) {
    if (window_) return window_->markListingNote(note);
    held_.listingNote = note;
}

void HeldConsole::setSongButtonsEnabled(bool enabled) {
    if (window_) return window_->setSongButtonsEnabled(enabled);
    held_.songButtonsEnabled = enabled;
}

void HeldConsole::showPlayer(PlayerState state) {
    if (window_) return window_->showPlayer(state);
    held_.player = state;
}

void HeldConsole::showNote(const std::string& text) {
    if (window_) return window_->showNote(text);
    held_.note = text;
}

void HeldConsole::showLyric(const std::string& text) {
    if (window_) return window_->showLyric(text);
    held_.lyric = text;
}

void HeldConsole::showStatus(const std::string& text) {
    if (window_) return window_->showStatus(text);
    held_.status = text;
}

void HeldConsole::showCounter(int motor, const std::string& text) {
    if (window_) return window_->showCounter(motor, text);
    // The array has five slots so that motor numbers index it directly, and slot 0 stays unused. A
    // number outside 1..4 is dropped here, since 5 would already be past the end; an attached
    // window gets the number unfiltered.
    if (motor >= 1 && motor <= 4) held_.counters[static_cast<size_t>(motor)] = text;
}

void HeldConsole::showManualPosition(int fret, int string) {
    if (window_) return window_->showManualPosition(fret, string);
    held_.manualPosition = std::pair{fret, string};
}

}  // namespace fretlox
