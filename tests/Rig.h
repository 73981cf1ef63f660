// The core on the test bench: recording ports, a virtual clock, and helpers
// that bring the controller into the state a test starts from.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <ostream>
#include <string>
#include <vector>

#include "core/Controller.h"
#include "core/Messages.h"
#include "core/View.h"
#include "core/motion/Homing.h"
#include "core/motion/MoveJoin.h"
#include "core/motion/Picker.h"
#include "core/wire/Wire.h"
#include "sim/Board.h"
#include "sim/SimulatedBoard.h"
#include "timeline/ManualTimers.h"
#include "timeline/VirtualRobot.h"

namespace fretlox::testing {

// Bytes as numbers, so a failing comparison prints "31, 5, 5, ..." and not characters.
using Bytes = std::vector<int>;

// ctest runs test processes side by side, so a file a test writes carries the
// test's name and process id: two tests writing "song.song" in the same
// directory read each other's songs.
// A parameterised test's name holds slashes, which are no part of a file name.
inline std::string scratchPath(const std::string& name) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(stem.begin(), stem.end(), '/', '_');
    return ::testing::TempDir() + "/fretlox-" + stem + "-" + std::to_string(getpid()) + "-" + name;
}

// Files a test writes for itself, gone when it ends.
class ScratchFiles {
public:
    ScratchFiles() = default;
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;
    ~ScratchFiles() {
        for (const auto& path : paths_) std::filesystem::remove_all(path);
    }
    // The path of a scratch file holding these bytes.
    std::string write(const std::string& name, const std::string& bytes) {
        return keep(scratchPath(name), bytes);
    }
    std::string keep(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        return keep(path);
    }
    // A path the test makes something at itself, removed with the rest.
    std::string keep(const std::string& path) {
        paths_.push_back(path);
        return path;
    }

private:
    std::vector<std::string> paths_;
};

inline Bytes bytesOf(const CommandFrame& frame) { return Bytes(frame.begin(), frame.end()); }

struct Sent {
    int64_t atMs;
    Bytes bytes;
    bool operator==(const Sent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
    os << "@" << s.atMs << "ms {";
    for (size_t i = 0; i < s.bytes.size(); ++i) os << (i ? ", " : "") << s.bytes[i];
    return os << "}";
}

// The bytes of each frame, for a console whose clock is the event loop's.
class BytesSink : public FrameSink {
public:
    void write(const CommandFrame& frame) override { frames.push_back(bytesOf(frame)); }
    std::vector<Bytes> frames;
};

class RecordingSink : public FrameSink {
public:
    explicit RecordingSink(const ManualTimers& clock) : clock_(clock) {}
    void write(const CommandFrame& frame) override { sent.push_back({clock_.nowMs(), bytesOf(frame)}); }
    std::vector<Bytes> bytes() const {
        std::vector<Bytes> out;
        for (const Sent& s : sent) out.push_back(s.bytes);
        return out;
    }
    std::vector<Sent> sent;

private:
    const ManualTimers& clock_;
};

struct Box {
    std::string kind, text, title;
    bool operator==(const Box&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << b.kind << " \"" << b.text << "\" / \"" << b.title << "\"";
}

// The operator's side, as the core tells it: each box in order, the answer
// to the file question, and the view state's parts as last published, with
// every status text in order (not only the view state's last few).
class RecordingConsole : public Console {
public:
    void warn(const std::string& text, const std::string& title) override {
        boxes.push_back({"warning", text, title});
        if (whileWarnOpen) whileWarnOpen();
    }
    void inform(const std::string& text, const std::string& title) override {
        boxes.push_back({"information", text, title});
        // What happens while the box is open (its nested event loop).
        if (whileInformOpen) whileInformOpen();
    }
    std::string chooseSongFile() override { return chosenFile; }
    void viewChanged(const ViewState& s) override {
        ++shows;
        state = s;
        mode = s.mode;
        enableMotors = s.enableMotors;
        modeOptionsEnabled = s.modeOptionsEnabled;
        songButtonsEnabled = s.songButtonsEnabled;
        title = s.title;
        listing = s.listing;
        markedNote = s.markedNote;
        note = s.note;
        lyric = s.lyric;
        player = s.player;
        status = s.status;
        for (std::string& text : NewStatusTexts(s, statusesSeen_)) statusHistory.push_back(std::move(text));
        for (int motor = 1; motor <= 4; ++motor)
            if (!s.counters[static_cast<size_t>(motor - 1)].empty())
                counters[motor] = s.counters[static_cast<size_t>(motor - 1)];
        manualPosition = {s.manualPosition.fret, s.manualPosition.string};
        if (onShow) onShow(s);
    }

    std::vector<Box> boxes;
    std::function<void()> whileInformOpen;
    std::function<void()> whileWarnOpen;
    std::function<void(const ViewState&)> onShow;
    std::string chosenFile;
    int shows = 0;
    ViewState state;
    Mode mode = Mode::MotorTesting;
    bool enableMotors = false;
    bool modeOptionsEnabled = true;
    bool songButtonsEnabled = true;
    int markedNote = 0;
    PlayerState player = PlayerState::Idle;
    std::string title, listing, note, lyric, status;
    std::vector<std::string> statusHistory;
    std::map<int, std::string> counters;  // the motors whose counter shows a number
    std::pair<int, int> manualPosition{-1, -1};

private:
    int64_t statusesSeen_ = 0;
};

// What a board answers to a homing, in order: the lift's 200, each stage's
// report, the one-step moves' 255 and 127, and the carriage's 127 at fret 1
// that ends it.
inline constexpr int kHomingAnswers[] = {200, 100, 255, 120, 127, 140, 127};

// A homing answered as a board that answers every frame at once: the press,
// the first stage's wait passed on the test's clock, and every answer. The
// core rig and the whole console offscreen home through this one.
inline void answerHoming(Controller& controller, const std::function<void(int64_t ms)>& passMs) {
    controller.startHoming();
    passMs(kHomingStartDelayMs);
    for (int code : kHomingAnswers) controller.onReport(static_cast<uint8_t>(code));
}

// The board of a rig whose test answers for it: it takes every frame and
// says nothing, the test sending each report itself (Rig::report).
class ScriptedBoard : public Board {
public:
    std::vector<FramedBytes> receiveBytes(std::span<const uint8_t> bytes, int64_t atUs) override {
        std::vector<FramedBytes> read;
        for (uint8_t byte : bytes) counter_.take(byte, atUs, read);
        return read;
    }
    std::vector<BoardReport> advanceTo(int64_t atUs) override {
        nowUs_ = std::max(nowUs_, atUs);
        return {};
    }
    std::optional<int64_t> nextReportUs() const override { return std::nullopt; }
    int64_t nowUs() const override { return nowUs_; }
    double position(int, int64_t) const override { return 0; }

private:
    FrameCounter counter_;
    int64_t nowUs_ = 0;
};

// Every frame the console sent, as bytes with the time it left; onFrame sees
// each as it goes out, with the board as it stands then.
struct RecordedFrames {
    std::vector<Bytes> bytes() const {
        std::vector<Bytes> out;
        for (const Sent& s : sent) out.push_back(s.bytes);
        return out;
    }
    std::vector<Sent> sent;
    std::function<void(const CommandFrame&)> onFrame;
};

// The simulated board's usual rates, for a rig on it.
inline const SimulatedBoard::Rates kSimulatedBoard{};
// The simulated board's rates, answering as `answers` says.
inline SimulatedBoard::Rates answering(SimulatedBoard::Answers answers) {
    SimulatedBoard::Rates rates;
    rates.answers = answers;
    return rates;
}

// The controller with a recording console, against a board on one virtual
// clock. The board is one of two kinds:
// - scripted (Rig()): the test answers by hand (report), and the clock moves
//   only when the test moves it (timers.advance); home() answers the homing
//   conversation itself;
// - a Board (Rig(rates) for the simulated board, Rig(board, rates) for any
//   other, such as the firmware in the emulator): the board answers, and
//   runFor/runUntil run timers and reports in time order; home() runs until
//   the robot is initialised.
struct Rig {
    // The test answers as the board.
    Rig() : scripted_(true), robot(console, scripted) { record(); }
    // The simulated board of these rates (kSimulatedBoard: the usual ones).
    explicit Rig(const SimulatedBoard::Rates& rates) : scripted_(false), robot(console, rates) { record(); }
    // Another board, which outlives the rig; rates: the steps per second it
    // moves at, for how slow the console lets a move be.
    explicit Rig(Board& other, const SimulatedBoard::Rates& rates = {})
        : scripted_(false), robot(console, other, rates) {
        record();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Start-up; against a scripted board, its frames are forgotten.
    void startUp() {
        controller.startUp();
        if (scripted_) sink.sent.clear();
    }
    void report(std::initializer_list<int> codes) {
        for (int code : codes) controller.onReport(static_cast<uint8_t>(code));
    }
    bool runUntil(int64_t limitMs, const std::function<bool()>& done = nullptr) {
        return robot.runUntil(limitMs, done);
    }
    bool runFor(int64_t ms, const std::function<bool()>& done = nullptr) { return robot.runFor(ms, done); }
    // Homed. A scripted board answers every frame of the homing at once, and
    // the wire and the boxes are empty after it; a Board homes the robot in
    // its own time (at most 20 s), and what it sent and said stays.
    void home() {
        if (scripted_) {
            answerHoming(controller, [this](int64_t ms) { timers.advance(ms); });
            sink.sent.clear();
            console.boxes.clear();
        } else {
            controller.startHoming();
            runFor(20000, [&] { return controller.snapshot().initialised; });
        }
    }
    // Started, in this mode, and homed: where most tests begin. A Board moves
    // only with its drivers on, so "Enable Motors" is ticked first there;
    // after a scripted homing nothing is on the wire or in the boxes yet.
    void homedIn(Mode mode) {
        if (scripted_) {
            startUp();
        } else {
            controller.startUp();
            controller.applyEnableMotors(true);
        }
        enter(mode);
        home();
    }
    // Homed in automatic mode, and a song of these note lines loaded from a
    // scratch file, as an operator gets to "Play Song".
    void homeAndLoad(const std::string& noteLines) {
        const std::string path = scratchPath("loaded.song");
        std::ofstream(path, std::ios::binary) << "Title: t\r\n\r\n\r\n" << noteLines;
        homedIn(Mode::Automatic);
        console.chosenFile = path;
        controller.loadSong();
        std::filesystem::remove(path);
    }
    void enter(Mode mode) { controller.selectMode(mode); }
    ControllerSnapshot state() const { return controller.snapshot(); }
    int64_t now() const { return timers.nowMs(); }
    std::vector<Bytes> takeBytes() {
        auto out = sink.bytes();
        sink.sent.clear();
        return out;
    }
    std::vector<Sent> framesFrom(int64_t ms) const {
        std::vector<Sent> out;
        for (const Sent& s : sink.sent)
            if (s.atMs >= ms) out.push_back(s);
        return out;
    }
    // The simulated board, for what only the model shows (faults, string
    // events, frames still on the line); a logic error against any other.
    SimulatedBoard& board() { return robot.model(); }

private:
    void record() {
        robot.onFrame = [this](const CommandFrame& frame) {
            sink.sent.push_back({timers.nowMs(), bytesOf(frame)});
            if (sink.onFrame) sink.onFrame(frame);
        };
    }
    const bool scripted_;

public:
    RecordingConsole console;
    ScriptedBoard scripted;
    VirtualRobot robot;
    ManualTimers& timers = robot.timers;
    Controller& controller = robot.controller;
    RecordedFrames sink;
};

// A robot allowed to take a second a step: nothing it owes falls due
// within a test, so a report may come whenever the test sends it.
inline RobotSettings patientRobot() {
    RobotSettings settings;
    settings.slowestStepsPerSecond = {0, 1, 1, 1, 1};
    return settings;
}

// The motion pieces on their own, with no controller around them: the frame
// fields as start-up leaves them (lead 1, control 5). Not a console, and so
// not a Rig: its tests are of the pieces.
struct Bench {
    Bench() {
        FrameFields& f = wire.fields;
        f.leadByte = 1;
        f.controlByte = 5;
        f.motorSelect = 16;
        f.stepsHigh = f.stepsLow = 1;
        f.directionByte = 1;
        f.spareByte = 1;
    }
    ManualTimers timers;
    RecordingSink sink{timers};
    RecordingConsole console;
    View view{console};
    Wire wire{sink, timers};
    Picker picker{wire, timers};
    MoveJoin join{wire};
};

// The frames each stroke sends with control byte 5 and, as after homing, lead byte 31.
inline Bytes pressFrame(int lead = 31, int control = 5) { return {lead, control, 17, 1, 220, 17, 1, 0}; }
inline Bytes liftFrame(int lead = 31, int control = 5) { return {lead, control, 17, 1, 200, 1, 1, 0}; }
inline Bytes pickRightFrame(int control = 5) { return {63, control, 9, 1, 30, 9, 1, 0}; }
inline Bytes pickLeftFrame(int control = 5) { return {63, control, 9, 100, 100, 1, 1, 0}; }

}  // namespace fretlox::testing
