// What the operator's window shows, as one plain record the core keeps and
// publishes whenever it changes. Before there is a window the record is
// simply kept; a window built later draws the last one.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fretlox {

enum class Mode { Automatic, Manual, MotorTesting };

// Where the song player stands, for its Pause/Resume control.
enum class PlayerState {
    Idle,     // no song under way
    Playing,
    Pausing,  // asked to pause: the note under way finishes first
    Paused,
};

// One entry of the song queue: a song file, or one part of a tune the
// importer gave in parts.
// An entry as it is kept across starts: the file, and which of its parts.
struct QueuedFile {
    std::string path;
    int part = 0;  // 1..parts for a tune in parts; 0: the file is one song
    bool operator==(const QueuedFile&) const = default;
};

struct QueueRow {
    QueuedFile file;
    int parts = 0;
    std::string title;
    // At the console's tempo, "1:05"; empty when it cannot be foretold.
    std::string length;
    // Why the file is not ready to play; empty when it is.
    std::string refusal;
    bool operator==(const QueueRow&) const = default;
};

// Where the queue stands.
enum class QueueState {
    Idle,
    Playing,    // a song of the queue is under way
    Homing,     // between two songs, homing by itself
    Waiting,    // between two songs, for the operator's Initialize
};

// The status texts a view state keeps, newest last: enough for a test or a
// log to see what the line said within one event.
inline constexpr size_t kStatusHistory = 16;
// The messages the message area's history holds, newest last.
inline constexpr size_t kMessageHistory = 50;

struct ViewState {
    Mode mode = Mode::MotorTesting;
    bool enableMotors = false;
    // The manual and motor testing options: not while a song plays.
    bool modeOptionsEnabled = true;
    // "Load Song" and "Play Song": not while a song plays. A new song would
    // mix with it; Play again would start over from fret 1, string 1 while
    // the mechanism stands at the note under way.
    bool songButtonsEnabled = true;

    std::string title;
    // The whole listing of the loaded song, CR LF line ends.
    std::string listing;
    // One more for each song loaded: the same song loaded again shows from its top.
    int songsLoaded = 0;
    // The note (1..n) under way, marked in the listing; 0: none.
    int markedNote = 0;
    std::string note;
    std::string lyric;
    PlayerState player = PlayerState::Idle;
    // The tempo the song plays at, in percent: its note lengths × 100 / tempo.
    int tempoPercent = 100;
    // The loaded song is marked for quick strokes on its line 2.
    bool quickStrokes = false;

    // The status line: what the core said last, then what it knows of the
    // link and of a song waiting to load, joined by a dash.
    std::string status;
    // More about the status, for its tooltip: an import's whole report.
    std::string statusDetail;
    // The status line's last texts, oldest first, and how many it has had.
    std::vector<std::string> statusHistory;
    int64_t statusCount = 0;

    // The message area: the latest message whole (an import's summary with
    // its report under it), empty once it is no news; and the last
    // kMessageHistory messages, oldest first. A wait that counts its
    // seconds is one message, updated as it counts.
    std::string message;
    std::vector<std::string> messages;
    // The connection line: the robot's port and how it stands; empty until
    // the link has said anything of itself.
    std::string connection;

    // The song queue, its place (the entry under way, or the one that plays
    // next) and how it plays: what the "Songs" window shows.
    std::vector<QueueRow> queue;
    int queuePlace = 0;
    QueueState queueState = QueueState::Idle;
    bool homeBetweenSongs = false;
    // One line on the queue: the entry under way or next, and the time left.
    std::string queueStatus;

    // Each motor's step counter on the motor panel, [0] for motor 1.
    std::array<std::string, 4> counters;
    // Where the manual-mode mechanism is taken to stand (0, 0: nowhere known).
    struct Spot {
        int fret = 0;
        int string = 0;
        bool operator==(const Spot&) const = default;
    };
    Spot manualPosition;
    // Manual mode plays notes from a MIDI input ("Live MIDI"), and the live
    // line: the last note played (its place, note-on to pluck), or why one was not.
    bool liveMidi = false;
    std::string live;

    bool operator==(const ViewState&) const = default;
};

// The status texts a state holds beyond the first `seen` of its history;
// moves `seen` on. For whoever keeps a longer history than the state does.
inline std::vector<std::string> NewStatusTexts(const ViewState& state, int64_t& seen) {
    const int64_t first = state.statusCount - static_cast<int64_t>(state.statusHistory.size());
    std::vector<std::string> out;
    for (int64_t n = std::max(seen, first); n < state.statusCount; ++n)
        out.push_back(state.statusHistory[static_cast<size_t>(n - first)]);
    seen = state.statusCount;
    return out;
}

}  // namespace fretlox
