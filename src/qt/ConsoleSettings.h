// What the console remembers between runs: the port that opened last, the
// folder a song was last picked from, how MIDI files are arranged, the song
// queue, and where the windows stood. None of
// it changes a byte on the wire. The store is the application's QSettings
// (organisation and name are set by main, or by the tests to a store of
// their own). Each change is written at once; a store that cannot be
// written is told once to whoever listens, and the run goes on without it.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/ViewState.h"
#include "core/motion/RobotSettings.h"

namespace fretlox {

// What "Load Song" keeps of a MIDI file the robot cannot play whole at its
// own tempo: the tempo (the arranger's choice of notes) or every note.
enum class MidiKeep { Tempo, EveryNote };

class ConsoleSettings {
public:
    std::optional<QString> lastPort() const;
    void setLastPort(const QString& device);

    // The folder the song dialog opens on: the one a song was last picked
    // from while it still exists, else the example songs, else the home folder.
    QString songFolder() const;
    void setSongFolder(const QString& folder);

    // The operator's answer, asked once ("import/midiKeeps"); nothing while
    // unasked. Nothing given forgets it, so the next MIDI file asks again.
    std::optional<MidiKeep> midiKeep() const;
    void setMidiKeep(std::optional<MidiKeep> keep);

    // The builder's settings for quick strokes ("robot/swingMs",
    // "robot/quickLiftSteps"), each the default while unset or out of range.
    RobotSettings robot() const;

    // The song queue, its place and "Home between songs" ("queue/...").
    struct Queue {
        std::vector<QueuedFile> files;
        int place = 0;
        bool homeBetweenSongs = false;
        bool operator==(const Queue&) const = default;
    };
    Queue queue() const;
    void setQueue(const Queue& queue);

    // Window places by name ("console", "robot", "traffic", "songs").
    void saveWindow(const QString& name, const QWidget& window);
    // Puts the window where it stood, if that place is still wholly on a
    // screen; false when there is nothing to restore or it would not fit.
    bool restoreWindow(const QString& name, QWidget& window) const;

    // --reset-settings
    void forgetAll();
    QString fileName() const;

    // Called with a sentence the first time the store turns out not to be
    // writable after `listen` (and at once if that was known before); nullptr
    // stops listening.
    using NotKept = std::function<void(const QString& text)>;
    static void listen(NotKept notKept);
    // Tells the listener now if the store cannot be written.
    void checkWritable() const;
    // Rewrites the store with this program's own keys only, dropping
    // whatever else a damaged or foreign file held.
    void keepOnlyOurs();
};

}  // namespace fretlox
