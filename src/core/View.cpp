#include "core/View.h"

namespace fretlox {

void View::say(const std::string& text) {
    said_ = text;
    waiting_.clear();
    state_.statusDetail.clear();  // it told of the text said before
    drawStatus();
}

void View::clear() {
    if (said_.empty() && waiting_.empty() && state_.statusDetail.empty()) return;
    say("");
}

void View::sayWaiting(const std::string& text) {
    waiting_ = text;
    drawStatus();
}

void View::sayWithDetail(const std::string& text, const std::string& detail) {
    say(text);
    state_.statusDetail = detail;
}

void View::note(Note which, const std::string& text) {
    std::string& note = notes_[static_cast<int>(which)];
    if (note == text) return;
    note = text;
    drawStatus();
}

// The text said (or the wait over it) first, the notes after it.
void View::drawStatus() {
    std::string line = waiting_.empty() ? said_ : waiting_;
    for (const std::string& note : notes_) {
        if (note.empty()) continue;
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
    publish();
    console_.warn(text, title);
}

void View::inform(const std::string& text, const std::string& title) {
    publish();
    console_.inform(text, title);
}

std::string View::chooseSongFile() {
    publish();
    return console_.chooseSongFile();
}

void View::publish() {
    if (!changed_) return;
    changed_ = false;
    console_.show(state_);
}

}  // namespace fretlox
