// Serves the simulated board on a pseudo-terminal in real time, so that the
// console's real serial code can talk to it (fretlox-board, and the tests).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/PseudoTerminal.h"
#include "sim/SimulatedBoard.h"

namespace fretlox {

class BoardServer {
public:
    struct Options {
        double speed = 1.0;  // board time runs this many times faster than real time
        SimulatedBoard::Rates rates;
        // Each frame in, bytes dropped, and report out, with the board's time in ms.
        std::function<void(double atMs, const std::string& what)> log;
    };

    explicit BoardServer(Options options);
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    // Opens the pseudo-terminal; the device path is what the console opens.
    bool open(std::string* whyNot);
    const std::string& devicePath() const { return pty_.devicePath(); }

    // Serves until stop is set or, once the console has written, it closes its end.
    void serve(const std::atomic<bool>& stop);
    // One round: waits up to maxWaitMs for bytes or a due report. False once
    // the other side has gone.
    bool pump(int maxWaitMs);

private:
    int64_t boardUs() const;
    int waitMs(int maxWaitMs) const;
    void readFrames();
    void flushOut();

    Options options_;
    SimulatedBoard board_;
    PseudoTerminal pty_;
    std::chrono::steady_clock::time_point start_;
    std::vector<uint8_t> out_;
    bool heardFromConsole_ = false;
};

}  // namespace fretlox
