// Serves a board on a pseudo-terminal in real time, so that the console's
// real serial code can talk to it: the model (fretlox-board) or the
// firmware in the emulator (fretlox-avr), and the tests.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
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
    };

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
    int64_t wallUs() const;
    int waitMs(int maxWaitMs) const;
    void readLine();
    void notePositions(int64_t atUs);
    void flushOut();

    std::unique_ptr<Board> board_;
    Options options_;
    PseudoTerminal pty_;
    std::chrono::steady_clock::time_point start_;
    std::vector<uint8_t> out_;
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
