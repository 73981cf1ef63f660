// The controller against the simulated board, both on one virtual clock, with
// a recording console and the frames kept as bytes with their times.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Rig.h"
#include "timeline/VirtualRobot.h"

namespace fretlox::testing {

struct SimRig {
    explicit SimRig(SimulatedBoard::Rates rates = {}) : robot(console, rates) {
        robot.onFrame = [this](const CommandFrame& frame) {
            sink.sent.push_back({timers.nowMs(), bytesOf(frame)});
            if (sink.onFrame) sink.onFrame(frame);
        };
    }

    bool runUntil(int64_t limitMs, const std::function<bool()>& done = nullptr) {
        return robot.runUntil(limitMs, done);
    }
    bool runFor(int64_t ms, const std::function<bool()>& done = nullptr) { return robot.runFor(ms, done); }
    void home() {
        controller.startHoming();
        runFor(20000, [&] { return controller.snapshot().initialised; });
    }
    // Started, motors enabled, in this mode and homed by the board.
    void homedIn(Mode mode) {
        controller.startUp();
        controller.applyEnableMotors(true);
        controller.selectMode(mode);
        home();
    }
    // Started, motors enabled, homed, and a song of these note lines loaded
    // from a scratch file, as an operator gets to "Play Song".
    void homeAndLoad(const std::string& noteLines) {
        const std::string path = scratchPath("loaded.song");
        std::ofstream(path, std::ios::binary) << "Title: t\r\n\r\n\r\n" << noteLines;
        homedIn(Mode::Automatic);
        console.chosenFile = path;
        controller.loadSong();
        std::filesystem::remove(path);
    }
    std::vector<Sent> framesFrom(int64_t ms) const {
        std::vector<Sent> out;
        for (const Sent& s : sink.sent)
            if (s.atMs >= ms) out.push_back(s);
        return out;
    }
    ControllerSnapshot state() const { return controller.snapshot(); }

    struct Frames {
        std::vector<Sent> sent;
        // Sees each frame as it goes out, with the board as it stands then.
        std::function<void(const CommandFrame&)> onFrame;
    };
    RecordingConsole console;
    VirtualRobot robot;
    ManualTimers& timers = robot.timers;
    SimulatedBoard& board = robot.model();
    Controller& controller = robot.controller;
    Frames sink;
};

}  // namespace fretlox::testing
