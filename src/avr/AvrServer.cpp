#include "avr/AvrServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace fretlox {

AvrServer::AvrServer(std::unique_ptr<AvrBoard> board, Options options)
    : board_(std::move(board)), options_(std::move(options)) {
    if (options_.speed <= 0) options_.speed = 1;
    for (int m = 1; m <= 4; ++m) positions_[m] = board_->position(m);
}

bool AvrServer::open(std::string* whyNot) {
    if (!pty_.open(whyNot)) return false;
    // Only the console holds the device end, so its closing the line reads
    // as a hang-up here.
    pty_.closeDeviceSide();
    start_ = std::chrono::steady_clock::now();
    return true;
}

std::array<int, 5> AvrServer::positions() const {
    std::array<int, 5> out{};
    for (int m = 1; m <= 4; ++m) out[m] = positions_[m];
    return out;
}

uint64_t AvrServer::targetCycle() const {
    const auto real = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start_);
    return AvrBoard::cyclesOfUs(real.count() * options_.speed);
}

void AvrServer::serve(const std::atomic<bool>& stop) {
    while (!stop && pump(1)) {
    }
}

bool AvrServer::pump(int maxWaitMs) {
    if (crashed_) return false;
    pollfd fd{pty_.boardFd(), POLLIN, 0};
    const int ready = poll(&fd, 1, out_.empty() ? maxWaitMs : 0);
    if (ready > 0 && (fd.revents & POLLIN)) {
        readLine();
    } else if (ready > 0 && (fd.revents & (POLLHUP | POLLERR))) {
        // Before the console opens its end the line reads as hung up too.
        if (heardFromConsole_) return false;
        poll(nullptr, 0, std::min(maxWaitMs, 20));
    }
    // The emulator catches up with the clock; the firmware sleeps most of
    // the time, so this takes a small part of the wait.
    const uint64_t target = targetCycle();
    if (target > board_->cycle())
        worstLagMs_ = std::max<double>(worstLagMs_, AvrBoard::usOfCycles(target - board_->cycle()) / 1000);
    if (!board_->runTo(target)) {
        crashed_ = true;
        if (options_.log) options_.log(AvrBoard::usOfCycles(board_->cycle()) / 1000, "the firmware crashed");
        return false;
    }
    firmwareMs_ = AvrBoard::usOfCycles(board_->cycle()) / 1000;
    for (const AvrBoard::Step& s : board_->takeSteps()) {
        positions_[s.motor] = s.position;
        lastStepCycle_ = s.cycle;
        stepsUnlogged_ = true;
    }
    for (const AvrBoard::Report& r : board_->takeReports()) {
        if (options_.log) options_.log(AvrBoard::usOfCycles(r.cycle) / 1000, "report " + std::to_string(r.code));
        out_.push_back(r.code);
    }
    // The motors have stood still for 50 ms: where the pins took them.
    if (stepsUnlogged_ && board_->cycle() > lastStepCycle_ + AvrBoard::cyclesOfUs(50'000)) {
        stepsUnlogged_ = false;
        logPositions(AvrBoard::usOfCycles(lastStepCycle_) / 1000);
    }
    while (!out_.empty()) {
        const ssize_t n = ::write(pty_.boardFd(), out_.data(), out_.size());
        if (n <= 0) break;  // the line is full for now; the next round goes on
        out_.erase(out_.begin(), out_.begin() + n);
    }
    return true;
}

void AvrServer::logPositions(double atMs) {
    if (!options_.log) return;
    std::ostringstream os;
    os << "positions";
    for (int m = 1; m <= 4; ++m) os << " " << positions_[m];
    options_.log(atMs, os.str());
}

void AvrServer::readLine() {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pty_.boardFd(), buffer, sizeof buffer);
        if (n <= 0) return;
        heardFromConsole_ = true;
        for (ssize_t i = 0; i < n; ++i) {
            board_->send(buffer[i]);
            frameBytes_.push_back(buffer[i]);
            if (frameBytes_.size() < 8) continue;
            if (options_.log) {
                std::ostringstream os;
                os << "frame";
                for (uint8_t b : frameBytes_) os << " " << int(b);
                options_.log(AvrBoard::usOfCycles(board_->cycle()) / 1000, os.str());
            }
            frameBytes_.clear();
        }
    }
}

}  // namespace fretlox
