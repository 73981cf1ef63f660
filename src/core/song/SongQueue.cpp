/*
 * Reads song files into entries, plays them one by one through the player and writes the list and
 * its status to the view. play() picks a ready entry and start() loads and starts it; songEnded()
 * then chooses the next one and leaves the queue homing or waiting, and homed() leads back to
 * start() through goOn(). state_ gates these steps, so a report that arrives in another state
 * changes nothing. place_ and placeIsNext_ together say where the queue stands while the list is
 * edited under a running song.
 */
#include "core/song/SongQueue.h"

#include <algorithm>
#include <map>

#include "core/Messages.h"
#include "core/View.h"
#include "core/song/SongLoader.h"
#include "core/song/SongPlayer.h"

namespace fretlox {

// The entries come back without an id; add() and restore() number them when they join the list. A
// refused file yields exactly one entry, with a refusal and no song.
std::vector<SongQueue::Entry> SongQueue::read(const std::string& path) const {
    const SongReading reading = ReadSongs(path, importer_);
    if (!reading.refusal.empty()) {
        Entry refused;
        refused.file = {path, 0};
        refused.title = FileName(path);
        refused.refusal = reading.refusal;
        return {refused};
    }
    std::vector<Entry> out;
    const size_t parts = reading.songs.size();
    for (size_t i = 0; i < parts; ++i) {
        const Song& song = reading.songs[i];
        Entry entry;
        // Parts count from 1 and a file with one song gets part 0: three songs give parts 1, 2, 3
        // with parts = 3, one song gives 0 and 0. restore() matches on this number.
        entry.file = {path, parts > 1 ? static_cast<int>(i) + 1 : 0};
        entry.parts = parts > 1 ? static_cast<int>(parts) : 0;
        entry.title = song.title && !song.title->empty() ? *song.title : FileName(path);
        entry.song = song;
        // The predictor and settings are used as they stand now: an entry read before a predictor
        // is set keeps no prediction, so its length stays unknown.
        if (predictor_) entry.prediction = predictor_(song, settings_);
        out.push_back(std::move(entry));
    }
    return out;
}

void SongQueue::add(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        for (Entry& entry : read(path)) {
            entry.id = nextId_++;
            entries_.push_back(std::move(entry));
        }
    refreshProgress();
    show();
}

// Each kept file gives exactly one entry, refused or not, so the kept place still names the same
// row.
void SongQueue::restore(const std::vector<QueuedFile>& files, int place, bool homeBetween) {
    entries_.clear();
    // A tune in parts is read once for all of its parts.
    std::map<std::string, std::vector<Entry>> readings;
    for (const QueuedFile& file : files) {
        auto at = readings.find(file.path);
        if (at == readings.end()) at = readings.emplace(file.path, read(file.path)).first;
        const std::vector<Entry>& read = at->second;
        // Path and part must both match: a file queued as one song (part 0) that now reads as
        // parts 1 to 3 finds no match and is refused below.
        const auto same = std::find_if(read.begin(), read.end(), [&](const Entry& e) { return e.file == file; });
        Entry entry;
        if (same != read.end()) {
            // Copied, not moved, because the same reading may serve another row, such as a song
            // queued twice.
            entry = *same;
        } else {
            entry.file = file;
            entry.title = FileName(file.path);
            // The file changed since it was queued: its parts are not the ones kept.
            const std::string now = read.size() > 1 ? std::to_string(read.size()) + " parts" : "one song";
            entry.refusal = !read.front().refusal.empty()
                                ? read.front().refusal
                                : "\"" + VisibleText(FileName(file.path)) + "\" has changed since it was queued: it is " +
                                      now + " now. Remove it and add it again.";
            if (file.part > 0) entry.title += " (part " + std::to_string(file.part) + ")";
        }
        entry.id = nextId_++;
        entries_.push_back(std::move(entry));
    }
    place_ = place >= 0 && place < static_cast<int>(entries_.size()) ? place : 0;
    placeIsNext_ = false;
    homeBetween_ = homeBetween;
    show();
}

// Removing a row before the place shifts the place with its song: place 3 becomes 2 when row 1
// goes. If the row at the place goes while the queue is homing or waiting, the place names the row
// that moved up, and goOn() searches from there.
void SongQueue::remove(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    if (index < place_)
        --place_;
    else if (index == place_ && state_ == QueueState::Playing)
        placeIsNext_ = true;  // the song under way plays on; the entry after it is next
    entries_.erase(entries_.begin() + index);
    // A running queue may keep a place one past the end: the search for the next song finds
    // nothing there and the queue finishes. An idle one goes back to the top so that play() has a
    // row to start from.
    if (state_ == QueueState::Idle && place_ >= static_cast<int>(entries_.size())) place_ = 0;
    refreshProgress();
    show();
}

void SongQueue::move(int from, int to) {
    const int size = static_cast<int>(entries_.size());
    if (from < 0 || from >= size || to < 0 || from == to) return;
    to = std::min(to, size - 1);
    // The place follows its entry wherever the entries go.
    const int placeId = place_ < size ? entries_[static_cast<size_t>(place_)].id : 0;
    Entry entry = std::move(entries_[static_cast<size_t>(from)]);
    entries_.erase(entries_.begin() + from);
    // With the entry already taken out, `to` is its final index: moving 0 to 2 in A, B, C leaves
    // B, C, then gives B, C, A.
    entries_.insert(entries_.begin() + to, std::move(entry));
    const auto at = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == placeId; });
    place_ = static_cast<int>(at - entries_.begin());
    refreshProgress();
    show();
}

void SongQueue::setHomeBetweenSongs(bool on) {
    homeBetween_ = on;
    if (on && state_ == QueueState::Waiting) {
        // Ticked while the queue waits: it needs the operator no more.
        state_ = QueueState::Homing;
        view_.say("Homing before " + numbered(place_));
        if (actions.home) actions.home();
    }
    show();
}

void SongQueue::setTempo(int percent) {
    percent = std::clamp(percent, kMinTempoPercent, kMaxTempoPercent);
    // Rounds down to a whole step, so 97 becomes 95. Both limits are multiples of the step, so the
    // result stays within them.
    tempo_ = percent - percent % kTempoStepPercent;
    refreshProgress();
    show();
}

// Returns -1 when the entry has no prediction or no song. The TimeLeft is made afresh for each
// call, so what the robot did in earlier songs does not correct this length.
int64_t SongQueue::lengthMs(const Entry& entry) const {
    if (!entry.prediction || !entry.song) return -1;
    std::vector<int> lengths;
    for (const SongNote& note : entry.song->notes) lengths.push_back(note.lengthMs);
    return TimeLeft(*entry.prediction, lengths).fromNoteStart(1, tempo_);
}

// The ready songs after this entry, or nothing when one of them cannot be foretold.
std::optional<int64_t> SongQueue::afterMs(int index) const {
    int64_t total = 0;
    // Once the playing entry is removed, the row at the index is itself still to come and must be
    // counted. With the place at 1, the sum starts at row 1 then, otherwise at row 2.
    for (size_t i = static_cast<size_t>(placeIsNext_ ? index : index + 1); i < entries_.size(); ++i) {
        if (!entries_[i].refusal.empty()) continue;
        const int64_t ms = lengthMs(entries_[i]);
        // One unknown length makes the whole sum unknown, while an empty rest gives 0, a known
        // time.
        if (ms < 0) return std::nullopt;
        total += ms;
    }
    return total;
}

// The list changed under the song: its number and the songs after it, as
// the next second of the progress shows them.
void SongQueue::refreshProgress() {
    if (state_ != QueueState::Playing) return;
    // After the playing entry is removed the place names another song, so the heading last made
    // for the playing one is kept.
    if (!placeIsNext_) heading_ = heading(place_);
    player_.setQueueProgress(heading_, afterMs(place_));
}

std::string SongQueue::heading(int index) const {
    const Entry& entry = entries_[static_cast<size_t>(index)];
    const std::string of = std::to_string(index + 1) + " of " + std::to_string(entries_.size());
    if (entry.parts > 1)
        return "Part " + std::to_string(entry.file.part) + " of " + std::to_string(entry.parts) + " (song " + of + ")";
    return "Song " + of;
}

std::string SongQueue::numbered(int index) const {
    // The place can lie one past the end after a removal, so this check keeps the lookup below
    // within the list.
    if (index < 0 || index >= static_cast<int>(entries_.size())) return "";
    return entries_[static_cast<size_t>(index)].title + " (" + std::to_string(index + 1) + " of " +
           std::to_string(entries_.size()) + ")";
}

// Searches to the end of the list without wrapping and gives nothing when no ready entry is left.
// Each call posts the skipped entries again.
std::optional<int> SongQueue::readyFrom(int from) {
    for (int i = std::max(0, from); i < static_cast<int>(entries_.size()); ++i) {
        const Entry& entry = entries_[static_cast<size_t>(i)];
        if (entry.refusal.empty()) return i;
        view_.post("Skipped " + numbered(i) + ": " + entry.refusal);
    }
    return std::nullopt;
}

bool SongQueue::play() {
    if (state_ != QueueState::Idle) return false;
    if (entries_.empty()) {
        view_.warn("The queue has no songs yet: add songs or MIDI files in the Songs window (Ctrl+J).",
                   "No songs queued");
        return false;
    }
    // An unset callback counts as not initialised, so nothing starts without a positive answer.
    if (!actions.initialised || !actions.initialised()) {
        view_.warn(kInitialiseFirstText, kInitialiseFirstTitle);
        return false;
    }
    const int from = place_;
    const std::optional<int> first = readyFrom(from);
    if (!first) {
        view_.warn("No song of the queue from " + numbered(from) +
                       " on can be played: each was refused for the reason the Songs window shows.",
                   "Nothing to play");
        show();
        return false;
    }
    start(*first);
    return true;
}

// Loaded as "Load Song" loads a file and played as "Play Song" plays it: the
// title, the listing and the karaoke bar show the song under way.
void SongQueue::start(int index) {
    // The index must come from readyFrom(): an entry without a refusal has its song, which is
    // dereferenced below.
    place_ = index;
    // Cleared before afterMs() reads it, or the song about to start would be counted among those
    // after it.
    placeIsNext_ = false;
    const Entry& entry = entries_[static_cast<size_t>(index)];
    ApplySong(view_, player_.song(), *entry.song);
    player_.song().path = entry.file.path;
    if (actions.loaded) actions.loaded();
    heading_ = heading(index);
    player_.setQueueProgress(heading_, afterMs(index));
    // Set before playSong(), because songEnded() ignores an end reported in any other state.
    state_ = QueueState::Playing;
    player_.playSong(true);
    // The player may decline to start; the queue then goes idle with the place on this entry.
    if (!player_.playing()) state_ = QueueState::Idle;
    show();
}

// The place is kept, so the next play() begins with the song that was stopped, or with the one
// after it if that song was removed.
void SongQueue::stop() {
    if (state_ == QueueState::Idle) return;
    state_ = QueueState::Idle;
    placeIsNext_ = false;
    player_.setQueueProgress("", std::nullopt);
    if (place_ >= static_cast<int>(entries_.size())) place_ = 0;
    show();
}

void SongQueue::songEnded(bool cancelled) {
    if (state_ != QueueState::Playing) return;
    player_.setQueueProgress("", std::nullopt);
    if (cancelled) {
        stop();
        return;
    }
    // If row 1 was playing, the next is row 2; if it was removed meanwhile, its follower has
    // already moved up to row 1.
    const int next = placeIsNext_ ? place_ : place_ + 1;
    placeIsNext_ = false;
    const std::optional<int> ready = readyFrom(next);
    if (!ready) {
        playedThrough();
        return;
    }
    place_ = *ready;
    if (homeBetween_) {
        // The state changes before the homing is asked for, so that homingBetween() and homed()
        // see it as the queue's own even if it completes within the call.
        state_ = QueueState::Homing;
        view_.say("Homing before " + numbered(place_));
        show();
        if (actions.home) actions.home();
        return;
    }
    state_ = QueueState::Waiting;
    view_.say("Next: " + numbered(place_) + ": press Initialize to go on");
    show();
}

bool SongQueue::homed() {
    if (state_ != QueueState::Homing && state_ != QueueState::Waiting) return false;
    // Read before goOn(), which moves the state on to playing or idle.
    const bool asked = state_ == QueueState::Homing;
    goOn();
    return asked;
}

// Waiting still accepts homed(), so a later homing by the operator continues the queue from the
// same place.
void SongQueue::homingFailed() {
    if (state_ != QueueState::Homing) return;
    state_ = QueueState::Waiting;
    show();
}

// The entry the place names may have been removed or refused meanwhile.
void SongQueue::goOn() {
    const std::optional<int> ready = readyFrom(place_);
    if (!ready) {
        playedThrough();
        return;
    }
    start(*ready);
}

// Played through: the next "Play queue" starts from the top.
void SongQueue::playedThrough() {
    state_ = QueueState::Idle;
    place_ = 0;
    view_.say("The queue has been played");
    show();
}

// Rebuilds all rows from the entries, so each change to the list, place, state or tempo ends by
// calling this.
void SongQueue::show() {
    ViewState& shown = view_.edit();
    shown.queue.clear();
    int64_t totalMs = 0;
    bool totalKnown = true;
    for (const Entry& entry : entries_) {
        QueueRow row;
        row.file = entry.file;
        row.parts = entry.parts;
        row.title = entry.title;
        row.refusal = entry.refusal;
        if (entry.refusal.empty()) {
            const int64_t ms = lengthMs(entry);
            if (ms >= 0) {
                row.length = FormatMinutes(ms);
                totalMs += ms;
            } else {
                // One ready entry of unknown length drops the total from the idle status; refused
                // entries do not, as they are never played.
                totalKnown = false;
            }
        }
        shown.queue.push_back(std::move(row));
    }
    shown.queuePlace = place_;
    shown.queueState = state_;
    shown.homeBetweenSongs = homeBetween_;
    const std::string total = totalKnown ? ", " + FormatMinutes(totalMs) + " at " + std::to_string(tempo_) + " %" : "";
    switch (state_) {
        case QueueState::Idle:
            shown.queueStatus = entries_.empty() ? "No songs queued"
                                                 : std::to_string(entries_.size()) + " in the queue" + total +
                                                       "; Play queue starts at " + numbered(place_);
            break;
        case QueueState::Playing: shown.queueStatus = "Playing " + numbered(place_); break;
        case QueueState::Homing: shown.queueStatus = "Homing before " + numbered(place_); break;
        case QueueState::Waiting:
            shown.queueStatus = "Next: " + numbered(place_) + ": press Initialize to go on";
            break;
    }
}

}  // namespace fretlox
