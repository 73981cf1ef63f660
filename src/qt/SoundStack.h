// The simulated robot's sound, loaded only when sound is first wanted: the
// audio output, the string voices and the WAV writer live in a plugin of
// their own, so a console that drives a real robot never loads Qt
// Multimedia, the audio servers' libraries nor the codecs.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/song/SongFile.h"
#include "qt/WakeClock.h"
#include "sim/SimulatedBoard.h"

class QWidget;

namespace fretlox {

// The strings heard live (SoundOutput behind it).
class LiveSound {
public:
    virtual ~LiveSound() = default;
    // Switched on, the device is opened; when there is none the stack's
    // `noDevice` is called, once.
    virtual void setSoundOn(bool on) = 0;
    virtual void hear(const std::vector<StringEvent>& events) = 0;
};

// What "Save sound..." saves: the console's song at its tempo; nothing when no song is loaded.
struct TuneToSave {
    Song song;
    int tempoPercent = 100;
    QString songFile;  // where it was loaded from; the file dialog opens beside it
};
using TuneSource = std::function<std::optional<TuneToSave>()>;

class SoundStack {
public:
    virtual ~SoundStack() = default;
    // The sink is topped up on `clock`, the console's.
    virtual std::unique_ptr<LiveSound> liveSound(WakeClock& clock, std::function<void()> noDevice) = 0;
    // "Save sound...": asks for a file and renders the song into it; the
    // saver lives as long as `parent` and looks at a save under way on
    // `clock`, the console's. Returns what the button calls.
    virtual std::function<void()> soundSaver(QWidget& parent, WakeClock& clock, TuneSource tune) = 0;
};

// The plugin's one entry point, as the plugin exports it.
using SoundStackEntry = SoundStack* (*)();
inline constexpr const char* kSoundStackEntry = "fretlox_sound_stack";

// Where the plugin is: beside the program in a build tree, in
// lib/.../fretlox beside bin/ once installed; empty when neither holds it.
QString soundPluginPath();
// Opens the plugin the first time (later calls give the same); nothing,
// with the reason in `why`, when it is missing or will not load.
SoundStack* loadSoundStack(QString* why = nullptr);

}  // namespace fretlox
