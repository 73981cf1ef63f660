// A queue of songs played in a row: the entries (song files, and each part
// of a tune the importer gave in parts), their place, and the steps between
// two songs. Every song end leaves the robot to be homed again: the queue
// homes it by itself or waits for the operator's Initialize, then loads and
// plays the next entry as "Load Song" and "Play Song" would.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ViewState.h"
#include "core/motion/RobotSettings.h"
#include "core/song/SongFile.h"
#include "core/song/SongImporter.h"
#include "core/song/TimeLeft.h"

namespace fretlox {

class SongPlayer;
class View;

class SongQueue {
public:
    // What the queue asks of the rest of the console.
    struct Actions {
        std::function<bool()> initialised;
        // Homes the robot; its end shows no box (homingBetween()) and calls homed().
        std::function<void()> home;
        // The song is in the player: its time left is foretold as for any load.
        std::function<void()> loaded;
    };
    SongQueue(View& view, SongPlayer& player) : view_(view), player_(player) {}
    Actions actions;

    void setImporter(SongImporter* importer) { importer_ = importer; }
    void setPredictor(SongPredictor predictor, const RobotSettings& settings) {
        predictor_ = std::move(predictor);
        settings_ = settings;
    }

    // Each file at the end, a tune in parts as its parts; a file that cannot
    // be read is an entry too, with its reason, skipped when the queue plays.
    void add(const std::vector<std::string>& paths);
    // The entries of an earlier run, read again, and its place.
    void restore(const std::vector<QueuedFile>& files, int place, bool homeBetween);
    void remove(int index);
    // The entry at `from` goes to stand at `to` (both indexes of the list as it is).
    void move(int from, int to);
    void setHomeBetweenSongs(bool on);
    // The console's tempo: the lengths and the time left follow it.
    void setTempo(int percent);

    // "Play queue": from the place on. False when nothing was started.
    bool play();
    // Stop Song, a mode change, a lost line: the queue plays no further.
    void stop();
    // The song under way ended (played or cancelled).
    void songEnded(bool cancelled);
    // A homing completed; the waiting queue goes on. True when it asked for the homing.
    bool homed();
    // Homing between two songs, by itself: no box stops the music.
    bool homingBetween() const { return state_ == QueueState::Homing; }
    bool running() const { return state_ != QueueState::Idle; }
    // The homing between two songs ended without its switch: the operator homes.
    void homingFailed();

private:
    struct Entry {
        int id = 0;
        QueuedFile file;
        int parts = 0;
        std::string title;
        std::optional<Song> song;
        std::string refusal;
        std::optional<SongPrediction> prediction;
    };
    std::vector<Entry> read(const std::string& path) const;
    int64_t lengthMs(const Entry& entry) const;
    // The first entry from `from` on that is ready, saying why each one before it is skipped.
    std::optional<int> readyFrom(int from);
    void start(int index);
    void goOn();
    void playedThrough();
    std::string numbered(int index) const;
    // "Part 2 of 3 (song 2 of 5)", "Song 2 of 5": what the progress opens with.
    std::string heading(int index) const;
    std::optional<int64_t> afterMs(int index) const;
    void refreshProgress();
    void show();

    View& view_;
    SongPlayer& player_;
    SongImporter* importer_ = nullptr;
    SongPredictor predictor_;
    RobotSettings settings_;
    std::vector<Entry> entries_;
    int place_ = 0;
    // The entry under way was removed: the place already names the next one.
    bool placeIsNext_ = false;
    std::string heading_;  // of the song under way
    QueueState state_ = QueueState::Idle;
    bool homeBetween_ = false;
    int tempo_ = 100;
    int nextId_ = 1;
};

}  // namespace fretlox
