// Serves the firmware in the emulator on a pseudo-terminal in real time,
// as fretlox-board serves the model: the console opens the device end and
// talks to real firmware code through its UART.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avr/AvrBoard.h"
#include "sim/PseudoTerminal.h"

namespace fretlox {

class AvrServer {
public:
    struct Options {
        double speed = 1.0;  // emulated time runs this many times faster than real time
        // Each frame in, report out and where the motors came to stand,
        // with the firmware's time in ms.
        std::function<void(double atMs, const std::string& what)> log;
    };

    AvrServer(std::unique_ptr<AvrBoard> board, Options options);
    AvrServer(const AvrServer&) = delete;
    AvrServer& operator=(const AvrServer&) = delete;

    bool open(std::string* whyNot);
    const std::string& devicePath() const { return pty_.devicePath(); }
    // Serves until stop is set, the firmware crashes or, once the console
    // has written, it closes its end.
    void serve(const std::atomic<bool>& stop);
    bool pump(int maxWaitMs);

    // Where the motors stand; safe from another thread.
    std::array<int, 5> positions() const;
    // The firmware's own time, and the furthest it has fallen behind the
    // wall clock (the emulator needs a good part of a core to keep up);
    // both safe from another thread.
    double firmwareMs() const { return firmwareMs_; }
    double worstLagMs() const { return worstLagMs_; }
    const AvrBoard& board() const { return *board_; }

private:
    uint64_t targetCycle() const;
    void readLine();
    void logPositions(double atMs);

    std::unique_ptr<AvrBoard> board_;
    Options options_;
    PseudoTerminal pty_;
    std::chrono::steady_clock::time_point start_;
    std::vector<uint8_t> frameBytes_;
    std::vector<uint8_t> out_;
    bool heardFromConsole_ = false;
    bool crashed_ = false;
    uint64_t lastStepCycle_ = 0;
    bool stepsUnlogged_ = false;
    std::array<std::atomic<int>, 5> positions_{};
    std::atomic<double> firmwareMs_{0};
    std::atomic<double> worstLagMs_{0};
};

}  // namespace fretlox
