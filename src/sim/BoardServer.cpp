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

constexpr int64_t kStillUs = 50'000;

}  // namespace

BoardServer::BoardServer(std::unique_ptr<Board> board, Options options)
    : board_(std::move(board)), options_(std::move(options)) {
    if (!(options_.speed > 0)) options_.speed = 1;
    for (int m = 1; m <= 4; ++m) {
        seen_[m] = static_cast<int>(std::lround(board_->position(m, board_->nowUs())));
        positions_[m] = seen_[m];
    }
}

bool BoardServer::open(std::string* whyNot) {
    if (!pty_.open(whyNot)) return false;
    // Only the console holds the device end, so its closing the line reads as
    // a hang-up here.
    pty_.closeDeviceSide();
    start_ = std::chrono::steady_clock::now();
    return true;
}

std::array<int, 5> BoardServer::positions() const {
    std::array<int, 5> out{};
    for (int m = 1; m <= 4; ++m) out[m] = positions_[m];
    return out;
}

// The wall clock since the line opened, in the board's time.
int64_t BoardServer::wallUs() const {
    const auto real = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start_);
    return static_cast<int64_t>(real.count() * options_.speed);
}

void BoardServer::serve(const std::atomic<bool>& stop) {
    while (!stop && pump(50)) {
    }
}

bool BoardServer::pump(int maxWaitMs) {
    if (stopped_) return false;
    pollfd fd{pty_.boardFd(), POLLIN, 0};
    const int ready = poll(&fd, 1, waitMs(maxWaitMs));
    if (ready > 0 && (fd.revents & POLLIN)) {
        readLine();
    } else if (ready > 0 && (fd.revents & (POLLHUP | POLLERR))) {
        // Before the console opens its end the line reads as hung up too.
        if (heardFromConsole_) return false;
        poll(nullptr, 0, std::min(maxWaitMs, 20));
    }
    const std::vector<BoardReport> reports = board_->advanceTo(wallUs());
    const int64_t nowUs = board_->nowUs();
    boardMs_ = nowUs / 1000.0;
    worstLagMs_ = std::max<double>(worstLagMs_, std::max<int64_t>(0, wallUs() - nowUs) / 1000.0);
    for (const BoardReport& r : reports) {
        if (options_.log) options_.log(r.atUs / 1000.0, "report " + std::to_string(r.code));
        out_.push_back(r.code);
    }
    notePositions(nowUs);
    flushOut();
    if ((stopped_ = board_->stopped())) {
        if (options_.log) options_.log(nowUs / 1000.0, *stopped_);
        return false;
    }
    return true;
}

// Until the board's next report may be due, in real time, or sooner while
// reports wait for room on the line.
int BoardServer::waitMs(int maxWaitMs) const {
    int wait = maxWaitMs;
    if (const auto due = board_->nextReportUs()) {
        const double realUs = std::max<double>(0, double(*due - wallUs()) / options_.speed);
        wait = std::min(wait, static_cast<int>(std::ceil(realUs / 1000.0)));
    }
    if (!out_.empty()) wait = std::min(wait, 1);
    return wait;
}

void BoardServer::readLine() {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pty_.boardFd(), buffer, sizeof buffer);
        if (n <= 0) return;
        heardFromConsole_ = true;
        const int64_t now = wallUs();
        const auto read = board_->receiveBytes({buffer, static_cast<size_t>(n)}, now);
        if (options_.log)
            for (const FramedBytes& r : read) options_.log(now / 1000.0, describe(r));
    }
}

void BoardServer::notePositions(int64_t atUs) {
    std::array<int, 5> now{};
    for (int m = 1; m <= 4; ++m) {
        now[m] = static_cast<int>(std::lround(board_->position(m, atUs)));
        positions_[m] = now[m];
    }
    if (now != seen_) {
        seen_ = now;
        movedAtUs_ = atUs;
        positionsUnlogged_ = true;
        return;
    }
    if (!positionsUnlogged_ || atUs <= movedAtUs_ + kStillUs) return;
    positionsUnlogged_ = false;
    if (!options_.log || !options_.logPositions) return;
    std::ostringstream os;
    os << "positions";
    for (int m = 1; m <= 4; ++m) os << " " << now[m];
    options_.log(movedAtUs_ / 1000.0, os.str());
}

void BoardServer::flushOut() {
    while (!out_.empty()) {
        const ssize_t n = ::write(pty_.boardFd(), out_.data(), out_.size());
        if (n <= 0) return;  // the line is full for now; the next round goes on
        out_.erase(out_.begin(), out_.begin() + n);
    }
}

}  // namespace fretlox
