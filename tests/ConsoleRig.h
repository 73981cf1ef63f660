// The whole console offscreen on a stepped clock: the window, the controller,
// and a board that takes every frame (kept as bytes) and answers a homing at
// once. Boxes are answered and noted instead of shown.
#pragma once

#include <vector>

#include "QtHelpers.h"
#include "Rig.h"
#include "qt/ConsoleApp.h"

namespace fretlox::testing {

struct ConsoleRig {
    ConsoleRig() {
        app.links().sink.use(&wire);
        window.setBoxHandler([this](const QString& kind, const QString& text, const QString& title) {
            boxes.push_back({kind.toStdString(), text.toStdString(), title.toStdString()});
        });
    }
    // Homed by a board that answers each frame at once, the first stage's
    // wait passed on the clock; nothing on the wire or in the boxes after it.
    void home() {
        app.controller().startHoming();
        clock.advanceMs(kHomingStartDelayMs);
        for (int code : kHomingAnswers) app.controller().onReport(static_cast<uint8_t>(code));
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
    ConsoleApp app{clock};
    MainWindow& window = app.window();
    std::vector<Box> boxes;
};

}  // namespace fretlox::testing
