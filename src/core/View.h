// The core's side of the view state: the behaviours change it, and it goes
// to the console once an event is handled, or before a box opens, so a box
// never stands over an older picture.
#pragma once

#include <string>

#include "core/wire/Ports.h"

namespace fretlox {

class View {
public:
    explicit View(Console& console) : console_(console) {}

    const ViewState& state() const { return state_; }
    // Anything but the status line, which say() and the notes make.
    ViewState& edit() {
        changed_ = true;
        return state_;
    }

    // The status line's text. A waiting text over it ends: the line says the
    // news until the wait speaks again.
    void say(const std::string& text);
    // A song's progress: said as say() does, and one message in the history
    // while nothing else is said, updated as the song goes on.
    void sayProgress(const std::string& text);
    // The wait for the robot, shown instead of the text said; empty: over.
    void sayWaiting(const std::string& text);
    // What was said is no news any more: the line keeps only its notes.
    void clear();
    // The text said and its detail (an import's report) together.
    void sayWithDetail(const std::string& text, const std::string& detail);
    // What the status line adds after the text said, in this order. The
    // link's note is no message: the connection events are (post).
    enum class Note { PendingSong, Link, Settings };
    void note(Note which, const std::string& text);
    // A message for the message area alone: a connection event, or the
    // reason a box gives, to be read again once the box is gone.
    void post(const std::string& text);

    void warn(const std::string& text, const std::string& title);
    void inform(const std::string& text, const std::string& title);
    std::string chooseSongFile();

    // Tells the console the state, if it changed since it was last told; held
    // while a batch of reports is handled, and told once it ends. A box or
    // the file dialog is always opened over the state as it is.
    void publish();
    // Batches nest: a box's event loop may read the next batch inside one.
    void hold(bool held);

private:
    void drawStatus();
    void shortenHistory();

    Console& console_;
    ViewState state_;
    bool changed_ = true;  // a console has not seen the first state yet
    int held_ = 0;
    void tell();
    std::string said_;
    std::string waiting_;
    // The message the area showed when the wait began, shown again when it ends.
    std::string beforeWait_;
    bool progressShown_ = false;  // the latest message is a progress, updated in place
    std::string notes_[3];
};

}  // namespace fretlox
