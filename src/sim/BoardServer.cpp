#include "sim/BoardServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace fretlox {
namespace {

std::string describeFrame(const CommandFrame& f) {
    std::ostringstream os;
    os << "frame ";
    for (size_t i = 0; i < f.size(); ++i) os << (i ? " " : "") << int(f[i]);
    return os.str();
}

}  // namespace

BoardServer::BoardServer(Options options) : options_(std::move(options)), board_(options_.rates) {
    if (options_.speed <= 0) options_.speed = 1;
}

bool BoardServer::open(std::string* whyNot) {
    if (!pty_.open(whyNot)) return false;
    // Only the console holds the device end, so its closing the line reads as
    // a hang-up here.
    pty_.closeDeviceSide();
    start_ = std::chrono::steady_clock::now();
    return true;
}

int64_t BoardServer::boardUs() const {
    const auto real = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start_);
    return static_cast<int64_t>(real.count() * options_.speed);
}

void BoardServer::serve(const std::atomic<bool>& stop) {
    while (!stop && pump(50)) {
    }
}

bool BoardServer::pump(int maxWaitMs) {
    pollfd fd{pty_.boardFd(), POLLIN, 0};
    const int ready = poll(&fd, 1, waitMs(maxWaitMs));
    if (ready > 0 && (fd.revents & POLLIN)) {
        readFrames();
    } else if (ready > 0 && (fd.revents & (POLLHUP | POLLERR))) {
        // Before the console opens its end the line reads as hung up too.
        if (heardFromConsole_) return false;
        poll(nullptr, 0, std::min(maxWaitMs, 20));
    }
    for (const BoardReport& r : board_.advanceTo(boardUs())) {
        if (options_.log) options_.log(r.atUs / 1000.0, "report " + std::to_string(r.code));
        out_.push_back(r.code);
    }
    flushOut();
    return true;
}

// Until the board's next event, in real time, or sooner while reports wait
// for room on the line.
int BoardServer::waitMs(int maxWaitMs) const {
    int wait = maxWaitMs;
    if (const auto due = board_.nextReportUs()) {
        const double realUs = std::max<double>(0, double(*due - boardUs()) / options_.speed);
        wait = std::min(wait, static_cast<int>(std::ceil(realUs / 1000.0)));
    }
    if (!out_.empty()) wait = std::min(wait, 1);
    return wait;
}

void BoardServer::readFrames() {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pty_.boardFd(), buffer, sizeof buffer);
        if (n <= 0) return;
        heardFromConsole_ = true;
        for (ssize_t i = 0; i < n; ++i) {
            frameBytes_.push_back(buffer[i]);
            if (frameBytes_.size() < 8) continue;
            CommandFrame frame;
            std::copy(frameBytes_.begin(), frameBytes_.end(), frame.begin());
            frameBytes_.clear();
            const int64_t now = boardUs();
            if (options_.log) options_.log(now / 1000.0, describeFrame(frame));
            board_.receive(frame, now);
        }
    }
}

void BoardServer::flushOut() {
    while (!out_.empty()) {
        const ssize_t n = ::write(pty_.boardFd(), out_.data(), out_.size());
        if (n <= 0) return;  // the line is full for now; the next round goes on
        out_.erase(out_.begin(), out_.begin() + n);
    }
}

}  // namespace fretlox
