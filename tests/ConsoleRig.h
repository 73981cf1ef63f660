// The whole console offscreen: the window, the controller, and by default a
// stepped clock and a stand-in board that takes every frame (kept as bytes)
// and answers a homing at once. Boxes are answered and noted instead of shown.
#pragma once

#include <QString>
#include <vector>

#include "QtHelpers.h"
#include "Rig.h"
#include "qt/ConsoleApp.h"

namespace fretlox::testing {

struct ConsoleRig {
    // Where the frames go: to the stand-in `wire`, or to the console's own
    // links, as start-up chooses among them (a pty's port, the simulated board).
    enum class Link { StandIn, Own };
    // Whose time the console's timers keep: `clock`, moved by the test, or
    // the wall clock, for a test whose subject is a real wait (a pty).
    enum class Time { Stepped, Wall };

    explicit ConsoleRig(Link link = Link::StandIn, Time time = Time::Stepped)
        : app(time == Time::Stepped ? static_cast<WakeClock&>(clock) : WakeClock::system()) {
        if (link == Link::StandIn) app.links().sink.use(&wire);
        window.setBoxHandler([this](const QString& kind, const QString& text, const QString& title) {
            boxes.push_back({kind.toStdString(), text.toStdString(), title.toStdString()});
        });
        window.setKeepChooser([this] {
            ++keepAsked;
            return keepAnswer;
        });
    }
    // Started on this port, as `fretlox --port` starts.
    void startOn(const QString& port) {
        StartOptions options;
        options.port = port;
        options.portGiven = true;
        app.start(options, nullptr);
    }
    // Homed by a board that answers each frame at once, the first stage's
    // wait passed on the stepped clock; nothing on the wire or in the boxes after it.
    void home() {
        answerHoming(app.controller(), [this](int64_t ms) { clock.advanceMs(ms); });
        wire.frames.clear();
        boxes.clear();
    }
    // Started, in this mode, and homed.
    void homedIn(Mode mode) {
        app.controller().startUp();
        app.controller().selectMode(mode);
        home();
    }

    SteppedClock clock;
    BytesSink wire;
    ConsoleApp app;
    MainWindow& window = app.window();
    std::vector<Box> boxes;
    // The first MIDI file's question: how often it was asked, and the answer given.
    int keepAsked = 0;
    std::optional<MidiKeep> keepAnswer = MidiKeep::Tempo;
};

}  // namespace fretlox::testing
