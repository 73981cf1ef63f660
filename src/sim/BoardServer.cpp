#include "sim/BoardServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace fretlox {
namespace {

std::string bytesOf(const std::vector<uint8_t>& bytes) {
    std::ostringstream os;
    for (size_t i = 0; i < bytes.size(); ++i) os << (i ? " " : "") << int(bytes[i]);
    return os.str();
}

// A frame as the board counted it, or the bytes it dropped and why.
std::string describe(const FramedBytes& read) {
    const std::string count = std::to_string(read.bytes.size()) + (read.bytes.size() == 1 ? " byte" : " bytes");
    switch (read.kind) {
        case FramedBytes::Kind::Frame: return "frame " + bytesOf(read.bytes);
        case FramedBytes::Kind::LostCount: return "dropped " + count + ", no 0 in 8th place: " + bytesOf(read.bytes);
        case FramedBytes::Kind::Skipped:
            return "dropped " + count + (read.bytes.back() == 0 ? " up to the next 0: " : " looking for a 0: ") +
                   bytesOf(read.bytes);
    }
    return {};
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
        const int64_t now = boardUs();
        const auto read = board_.receiveBytes({buffer, static_cast<size_t>(n)}, now);
        if (options_.log)
            for (const FramedBytes& r : read) options_.log(now / 1000.0, describe(r));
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
