#include "sim/BoardServer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace fretlox {
namespace {

std::string describe(const CommandFrame& f) {
    std::ostringstream os;
    os << "frame ";
    for (size_t i = 0; i < f.size(); ++i) os << (i ? " " : "") << int(f[i]);
    return os.str();
}

}  // namespace

BoardServer::BoardServer(Options options) : options_(std::move(options)), board_(options_.rates) {
    if (options_.speed <= 0) options_.speed = 1;
}

BoardServer::~BoardServer() {
    if (master_ >= 0) ::close(master_);
}

bool BoardServer::open(std::string* whyNot) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        if (whyNot) *whyNot = std::strerror(errno);
        return false;
    }
    const char* name = ptsname(master_);
    if (!name) {
        if (whyNot) *whyNot = std::strerror(errno);
        return false;
    }
    device_ = name;
    termios raw{};
    if (tcgetattr(master_, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(master_, TCSANOW, &raw);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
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
    int waitMs = maxWaitMs;
    if (const auto due = board_.nextReportUs()) {
        const double realUs = std::max<double>(0, double(*due - boardUs()) / options_.speed);
        waitMs = std::min(waitMs, static_cast<int>(std::ceil(realUs / 1000.0)));
    }
    if (!out_.empty()) waitMs = std::min(waitMs, 1);

    pollfd fd{master_, POLLIN, 0};
    const int ready = poll(&fd, 1, waitMs);
    if (ready > 0 && (fd.revents & POLLIN)) {
        uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            heardFromConsole_ = true;
            for (ssize_t i = 0; i < n; ++i) {
                frameBytes_.push_back(buffer[i]);
                if (frameBytes_.size() < 8) continue;
                CommandFrame frame;
                std::copy(frameBytes_.begin(), frameBytes_.end(), frame.begin());
                frameBytes_.clear();
                const int64_t now = boardUs();
                if (options_.log) options_.log(now / 1000.0, describe(frame));
                board_.receive(frame, now);
            }
        }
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

void BoardServer::flushOut() {
    while (!out_.empty()) {
        const ssize_t n = ::write(master_, out_.data(), out_.size());
        if (n <= 0) return;  // the line is full for now; the next round goes on
        out_.erase(out_.begin(), out_.begin() + n);
    }
}

}  // namespace fretlox
