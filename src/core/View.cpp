/*
 * Builds the status line and the message history, and hands the state to the console once it has
 * changed. The texts said, waited for and noted are kept apart in said_, waiting_ and notes_, and
 * drawStatus() joins them anew after a change to one of them. New messages enter through post().
 * Changes only raise changed_: publish() passes them on unless a batch is held, while a box or the
 * file dialog calls tell() directly and so shows them even inside a batch.
 */
#include "core/View.h"

#include <algorithm>
#include <cstddef>

namespace fretlox {

void View::say(const std::string& text) {
    said_ = text;
    waiting_.clear();
    state_.statusDetail.clear();  // it told of the text said before
    if (text.empty())
        state_.message.clear();
    else
        post(text);
    drawStatus();
}

void View::sayProgress(const std::string& text) {
    // A progress replaces the last message only while that message is still the progress said
    // before. "Bar 1" then "Bar 2" leaves one entry; a connection event posted between them makes
    // "Bar 2" an entry of its own.
    const bool updating = progressShown_ && waiting_.empty() && !state_.messages.empty() &&
                          state_.message == state_.messages.back() && state_.message == said_;
    if (!updating) {
        say(text);
    } else {
        said_ = text;
        state_.statusDetail.clear();
        state_.message = text;
        state_.messages.back() = text;
        drawStatus();
    }
    // Set last, because say() goes through post(), which clears it.
    progressShown_ = true;
}

void View::clear() {
    // With nothing said there is no redraw, so statusCount stands still and a message posted on
    // its own stays in the area.
    if (said_.empty() && waiting_.empty() && state_.statusDetail.empty()) return;
    say("");
}

// A wait counting its seconds stays one message; when it ends, the area
// shows again what it showed before, unless something was said meanwhile.
void View::sayWaiting(const std::string& text) {
    // A message posted during the wait makes this false: the next wait text then becomes a new
    // entry, and the wait's end leaves the newer message alone.
    const bool counting = !waiting_.empty() && state_.message == waiting_;
    if (!text.empty() && counting) {
        state_.message = text;
        state_.messages.back() = text;
    } else if (!text.empty()) {
        beforeWait_ = state_.message;
        post(text);
    } else if (counting) {
        state_.message = beforeWait_;
    }
    waiting_ = text;
    drawStatus();
}

void View::sayWithDetail(const std::string& text, const std::string& detail) {
    said_ = text;
    waiting_.clear();
    state_.statusDetail = detail;
    post(detail.empty() ? text : text + "\n" + detail);
    drawStatus();
}

void View::note(Note which, const std::string& text) {
    std::string& note = notes_[static_cast<int>(which)];
    if (note == text) return;
    note = text;
    if (which != Note::Link && !text.empty()) post(text);
    drawStatus();
}

void View::post(const std::string& text) {
    progressShown_ = false;
    state_.message = text;
    state_.messages.push_back(text);
    shortenHistory();
    changed_ = true;
}

void View::shortenHistory() {
    // The oldest go first: with 51 messages one is erased. The newest must stay at the back, where
    // progress and waits update it.
    if (state_.messages.size() > kMessageHistory)
        state_.messages.erase(state_.messages.begin(),
                              state_.messages.end() - static_cast<std::ptrdiff_t>(kMessageHistory));
}

// The text said (or the wait over it) first, the notes after it; a note
// the text names already ("Not connected: DEVICE. ...") is not said twice.
void View::drawStatus() {
    const std::string& shown = waiting_.empty() ? said_ : waiting_;
    std::string line = shown;
    for (const std::string& note : notes_) {
        if (note.empty() || shown.find(note) != std::string::npos) continue;
        if (!line.empty()) line += " \u2014 ";
        line += note;
    }
    state_.status = line;
    state_.statusHistory.push_back(line);
    if (state_.statusHistory.size() > kStatusHistory) state_.statusHistory.erase(state_.statusHistory.begin());
    ++state_.statusCount;
    changed_ = true;
}

void View::warn(const std::string& text, const std::string& title) {
    tell();
    console_.warn(text, title);
}

void View::inform(const std::string& text, const std::string& title) {
    tell();
    console_.inform(text, title);
}

std::string View::chooseSongFile() {
    tell();
    return console_.chooseSongFile();
}

void View::publish() {
    if (held_ == 0) tell();
}

void View::hold(bool held) {
    // Two holds need two releases (2, 1, 0) before anything is told; a release too many stays at
    // 0.
    held_ = held ? held_ + 1 : std::max(0, held_ - 1);
    publish();
}

void View::tell() {
    if (!changed_) return;
    // Lowered before the call, so a change made while the console handles it is still told later.
    changed_ = false;
    console_.viewChanged(state_);
}

}  // namespace fretlox
