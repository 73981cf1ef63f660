// Serves a board on a pseudo-terminal in real time, so that the console's
// real serial code can talk to it: the model (fretlox-board) or the
// firmware in the emulator (fretlox-avr), and the tests.
//
// The board's reports go on the pty as a 9600-baud line carries them, a
// byte at a time, never faster, whenever the board made them. A board that
// cannot keep up with the wall clock (an emulator on a busy machine) is
// served on its own time: bytes from the console land at the board's time
// of their arrival, so that a frame and its answer are as far apart as on a
// board that keeps up, and how far behind it runs is said.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/Board.h"
#include "sim/PseudoTerminal.h"

namespace fretlox {

class BoardServer {
public:
    struct Options {
        double speed = 1.0;  // board time runs this many times faster than real time
        // Each frame in, bytes dropped, and report out, with the board's time in ms.
        std::function<void(double atMs, const std::string& what)> log;
        // Also where the motors came to stand, once they have stood still
        // for 50 ms, at the time they were seen to stop.
        bool logPositions = false;
        // Told, at most once a second, while the board runs more than
        // kBehindToSayMs behind real time: how far, and how fast its time went
        // over the last second against real time (a board that keeps up
        // runs at `speed`); once more, 0 ms behind, when it has caught up.
        // Also logged.
        std::function<void(double atMs, double behindMs, double pace)> behind;
        // Real microseconds from any start, for a test that moves time itself;
        // the monotonic clock if none.
        std::function<int64_t()> realUs;
    };
    static constexpr double kBehindToSayMs = 10;
    // A round runs the board on in steps of its time, for at most about a
    // round of real time, before the line is looked at again.
    static constexpr int64_t kStepUs = 1000;
    static constexpr int64_t kRoundUs = 1000;
    // One byte on the line: a start bit, 8 data bits and a stop bit at 9600 baud.
    static constexpr double kByteUs = 10 * 1e6 / 9600;
    static constexpr int kCatchUpBytes = 4;

    BoardServer(std::unique_ptr<Board> board, Options options);
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    // Opens the pseudo-terminal; the device path is what the console opens.
    bool open(std::string* whyNot);
    const std::string& devicePath() const { return pty_.devicePath(); }

    // Serves until stop is set, the board stops or, once the console has
    // written, it closes its end.
    void serve(const std::atomic<bool>& stop);
    // One round: waits up to maxWaitMs for bytes or a due report. False once
    // the other side has gone or the board has stopped.
    bool pump(int maxWaitMs);
    // Why the board stopped for good, if it did (see Board::stopped).
    std::optional<std::string> stopped() const { return stopped_; }

    // Where the motors stand, the board's own time, and the furthest that
    // time has been behind the wall clock after a round (an emulator needs a
    // good part of a core to keep up); all safe from another thread.
    std::array<int, 5> positions() const;
    double boardMs() const { return boardMs_; }
    double worstLagMs() const { return worstLagMs_; }

private:
    int64_t realUs() const;
    int64_t wallUs() const;
    int64_t waitUs(int maxWaitMs) const;
    void readLine();
    void notePositions(int64_t atUs);
    void flushOut();
    void noteLag(int64_t wallUs, int64_t boardUs);

    std::unique_ptr<Board> board_;
    Options options_;
    PseudoTerminal pty_;
    int64_t startUs_ = 0;  // real time at open
    std::deque<uint8_t> out_;
    // When the next report byte may start on the line, in the wall clock's
    // time scale; up to kCatchUpBytes go at once after a late round.
    double nextByteUs_ = 0;
    // How far the board's time is behind the wall clock, after the last round.
    int64_t lagUs_ = 0;
    // The last second of lag and pace said, and whether the board is behind.
    int64_t lastSaidWallUs_ = 0;
    int64_t lastSaidBoardUs_ = 0;
    bool saidBehind_ = false;
    bool heardFromConsole_ = false;
    std::optional<std::string> stopped_;
    std::array<int, 5> seen_{};
    int64_t movedAtUs_ = 0;
    bool positionsUnlogged_ = false;
    std::array<std::atomic<int>, 5> positions_{};
    std::atomic<double> boardMs_{0};
    std::atomic<double> worstLagMs_{0};
};

}  // namespace fretlox
