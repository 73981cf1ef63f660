#include "sim/BoardServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    startUs_ = realUs();
    return true;
}

std::array<int, 5> BoardServer::positions() const {
    std::array<int, 5> out{};
    for (int m = 1; m <= 4; ++m) out[m] = positions_[m];
    return out;
}

int64_t BoardServer::realUs() const {
    if (options_.realUs) return options_.realUs();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The wall clock since the line opened, in the board's time scale.
int64_t BoardServer::wallUs() const {
    return static_cast<int64_t>(static_cast<double>(realUs() - startUs_) * options_.speed);
}

void BoardServer::serve(const std::atomic<bool>& stop) {
    while (!stop && pump(50)) {
    }
}

bool BoardServer::pump(int maxWaitMs) {
    if (stopped_) return false;
    pollfd fd{pty_.boardFd(), POLLIN, 0};
    const int64_t waitUs = this->waitUs(maxWaitMs);
    const timespec wait{static_cast<time_t>(waitUs / 1'000'000), static_cast<long>(waitUs % 1'000'000 * 1000)};
    const int ready = ppoll(&fd, 1, &wait, nullptr);
    if (ready > 0 && (fd.revents & POLLIN)) {
        readLine();
    } else if (ready > 0 && (fd.revents & (POLLHUP | POLLERR))) {
        // Before the console opens its end the line reads as hung up too.
        if (heardFromConsole_) return false;
        poll(nullptr, 0, std::min(maxWaitMs, 20));
    }
    // The board runs on to the wall clock in short steps, and the round ends
    // after a millisecond of real time however far it got: a board behind
    // the wall clock, catching up, does not hold the line idle meanwhile.
    std::vector<BoardReport> reports;
    const int64_t roundStartUs = realUs();
    for (;;) {
        const int64_t wall = wallUs();
        const int64_t toUs = std::min(wall, board_->nowUs() + kStepUs);
        for (const BoardReport& r : board_->advanceTo(toUs)) reports.push_back(r);
        if (toUs == wall || board_->stopped() || realUs() - roundStartUs >= kRoundUs) break;
    }
    const int64_t nowUs = board_->nowUs();
    const int64_t afterUs = wallUs();
    lagUs_ = std::max<int64_t>(0, afterUs - nowUs);
    boardMs_ = nowUs / 1000.0;
    worstLagMs_ = std::max<double>(worstLagMs_, lagUs_ / 1000.0);
    noteLag(afterUs, nowUs);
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

// Until the board's next report may be due, or the line has room for the
// next byte waiting, in real microseconds.
int64_t BoardServer::waitUs(int maxWaitMs) const {
    double wait = maxWaitMs * 1000.0;
    const double now = static_cast<double>(wallUs());
    if (const auto due = board_->nextReportUs()) wait = std::min(wait, (static_cast<double>(*due) - now) / options_.speed);
    if (!out_.empty()) wait = std::min(wait, (nextByteUs_ - now) / options_.speed);
    return static_cast<int64_t>(std::ceil(std::max(0.0, wait)));
}

void BoardServer::readLine() {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pty_.boardFd(), buffer, sizeof buffer);
        if (n <= 0) return;
        heardFromConsole_ = true;
        // On the board's own time: behind the wall clock, a frame lands as
        // long after the board's last answer as it did on the wall clock.
        const int64_t now = std::max(board_->nowUs(), wallUs() - lagUs_);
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

// A byte at a time, each a byte's time on the line after the one before:
// reports the board made in a burst (an emulator catching up) leave at the
// line's rate, as a UART sends them. A round that came late (the machine
// busy) makes up the few bytes the line would have carried meanwhile.
void BoardServer::flushOut() {
    while (!out_.empty()) {
        const double now = static_cast<double>(wallUs());
        if (now < nextByteUs_) return;
        const uint8_t byte = out_.front();
        if (::write(pty_.boardFd(), &byte, 1) != 1) return;  // the line is full for now; the next round goes on
        out_.pop_front();
        nextByteUs_ = std::max(nextByteUs_, now - kCatchUpBytes * kByteUs) + kByteUs;
    }
}

// Said once a second of real time while the board is behind, and once when
// it has caught up; the second measured from the last round that was not.
void BoardServer::noteLag(int64_t wallUs, int64_t boardUs) {
    const double behindMs = static_cast<double>(wallUs - boardUs) / 1000.0;
    if (!saidBehind_ && behindMs <= kBehindToSayMs) {
        lastSaidWallUs_ = wallUs;
        lastSaidBoardUs_ = boardUs;
        return;
    }
    if (static_cast<double>(wallUs - lastSaidWallUs_) < 1e6 * options_.speed) return;
    // Real time, whatever speed was asked: 1 keeps up at --speed 1.
    const double pace = options_.speed * static_cast<double>(boardUs - lastSaidBoardUs_) /
                        static_cast<double>(wallUs - lastSaidWallUs_);
    lastSaidWallUs_ = wallUs;
    lastSaidBoardUs_ = boardUs;
    const bool behind = behindMs > kBehindToSayMs;
    if (!behind && !saidBehind_) return;
    saidBehind_ = behind;
    const double said = behind ? behindMs : 0;
    if (options_.behind) options_.behind(boardUs / 1000.0, said, pace);
    if (!options_.log) return;
    char text[120];
    if (behind)
        std::snprintf(text, sizeof text, "behind real time by %.0f ms, running at %.2f x real time", said, pace);
    else
        std::snprintf(text, sizeof text, "caught up with real time");
    options_.log(boardUs / 1000.0, text);
}

}  // namespace fretlox
