// The console's MIDI ports: "Fretlox", the input a keyboard or a sequencer
// plays the robot through, and "Fretlox out", where what the robot played
// goes out as notes. On the ALSA sequencer where the machine has one, else
// on a running JACK server. The input's messages reach the event thread in
// the order they came.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/live/PlayedNotes.h"
#include "sim/SimulatedBoard.h"

class RtMidi;
class RtMidiIn;
class RtMidiOut;

namespace fretlox {

inline constexpr const char* kMidiInName = "Fretlox";
inline constexpr const char* kMidiOutName = "Fretlox out";

// The first of `midi`'s ports whose name holds `holds` and not `without`
// (when given), in any case: a source is named as the operator remembers it.
std::optional<unsigned> MidiPortNamed(RtMidi& midi, const QString& holds, const QString& without = {});

class LiveMidi : public QObject {
    Q_OBJECT
public:
    explicit LiveMidi(QObject* parent = nullptr);
    ~LiveMidi() override;

    // Opens "Fretlox" and, with a source named (any part of a port's name),
    // connects that source to it. False, with the reason, when no MIDI
    // system would take the port; a source not found is said by
    // connectionText() and the port opens all the same.
    bool openInput(const QString& source, QString* why);
    void closeInput();
    bool inputOpen() const { return in_ != nullptr; }
    // Opens "Fretlox out" once; it stays open.
    bool openOutput(QString* why);
    bool outputOpen() const { return out_ != nullptr; }
    // The MIDI system the input is on: "JACK" or "the ALSA sequencer"; empty while closed.
    QString inputSystem() const { return in_ ? inSystem_ : QString(); }

    // One note-on or note-off on channel 1 of "Fretlox out"; nothing when it is closed.
    void sendNote(int pitch, bool on);
    // What the robot played, on "Fretlox out": the simulated strings' own
    // plucks and damps, a pluck stopping the string's note before it ...
    void sendStrings(const std::vector<StringEvent>& events);
    // ... or, a real robot reporting no plucks, as foretold from each frame
    // sent; a pick's notes go out when the string sounds, pluckAfterMs later.
    void sendPlayed(const CommandFrame& frame, const RobotBelief& belief, int pluckAfterMs);

    // When the last message reached the console's process (the MIDI system's
    // thread), on the steady clock: where the console's own part of a
    // note's way begins.
    std::chrono::steady_clock::time_point lastArrival() const {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(arrivedTicks_.load()));
    }

    // What is open and connected, for the manual panel's MIDI line.
    QString connectionText() const;

signals:
    void message(const std::vector<uint8_t>& bytes);

private:
    static void delivered(double, std::vector<unsigned char>* bytes, void* self);

    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<RtMidiOut> out_;
    QString inSystem_;
    QString outSystem_;
    QString source_;       // connected to it, by its full name
    QString missing_;      // asked for and not found
    int heard_ = 0;
    PlayedNotes played_;
    std::array<int, 7> outSounding_{};  // by string, the key each simulated string sounds
    std::atomic<std::chrono::steady_clock::rep> arrivedTicks_{0};
    std::string error_;  // what RtMidi said while a port opened; empty: nothing went wrong
    int lastChannel_ = 0;
};

}  // namespace fretlox
