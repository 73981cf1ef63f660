// Report to frames: the console against the C reflector, on pseudo-terminals.
#include "parts.h"

#include <poll.h>
#include <unistd.h>

#include <QEventLoop>
#include <QObject>
#include <algorithm>
#include <thread>

#include "bench.h"

namespace fretlox::bench {

namespace {

// Report to frames, the console and the C reflector side by side: the
// console on a pty in the bench's process, homed again and again by a board
// that answers each homing in full (the lift's 200, the one-step moves' 255
// and 127, the 127 that ends it), so that one console serves every round;
// the reflector, a process of its own, on a pty of its own. Each of the
// reports 100, 120 and 140 is timed to the last byte of the frames that
// answer it (16, 16 and 24 bytes), and just before it the reflector's
// 16-byte answer to the same byte. Before every report the line is quiet for `pauseMs`,
// as it is on a robot, whose motors run far longer than that between two
// reports: both programs are woken from their sleep alike, and the console
// has drawn what the last report changed.
struct RoundTrips {
    std::vector<double> consoleUs, reflectorUs;
};
RoundTrips timeRoundTripsSideBySide(const std::string& reflector, int homings, int pauseMs) {
    PseudoTerminal reflectorPty;
    reflectorPty.open();
    const pid_t reflectorPid = spawnOffscreen({reflector, reflectorPty.devicePath()});
    ConsoleOnPty on;
    PseudoTerminal& pty = on.pty;
    ConsoleApp& console = on.console;
    console.controller().applyEnableMotors(true);
    runFor(50);
    drain(pty.boardFd());
    RoundTrips trips;
    QEventLoop loop;
    QObject here;
    std::thread board([&] {
        const int fd = pty.boardFd();
        const auto quiet = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            drain(fd);
        };
        const auto tell = [&](uint8_t code) {
            quiet();
            (void)!write(fd, &code, 1);
        };
        const auto roundTrip = [&](int lineFd, uint8_t code, size_t bytes, std::vector<double>& into) {
            quiet();
            const auto t0 = Clock::now();
            if (write(lineFd, &code, 1) != 1 || !readExactly(lineFd, bytes, 2000)) return false;
            into.push_back(elapsedUs(t0));
            return true;
        };
        const auto timed = [&](uint8_t code, size_t bytes) {
            return roundTrip(reflectorPty.boardFd(), code, 16, trips.reflectorUs) &&
                   roundTrip(fd, code, bytes, trips.consoleUs);
        };
        for (int i = 0; i < homings; ++i) {
            QMetaObject::invokeMethod(&here, [&] { console.controller().startHoming(); }, Qt::QueuedConnection);
            uint8_t frame[8];
            bool running = false;
            while (!running) {
                size_t got = 0;
                while (got < 8) {
                    pollfd p{fd, POLLIN, 0};
                    if (poll(&p, 1, 3000) <= 0) break;
                    const ssize_t r = read(fd, frame + got, 8 - got);
                    if (r <= 0) break;
                    got += size_t(r);
                }
                if (got < 8) break;
                running = frame[0] == 29;  // the selector runs to its switch
            }
            if (!running) break;
            tell(200);
            if (!timed(100, 16)) break;
            tell(255);
            if (!timed(120, 16)) break;
            tell(127);
            if (!timed(140, 24)) break;
            tell(127);
        }
        quiet();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    board.join();
    stopProcess(reflectorPid);
    return trips;
}
}  // namespace

void benchLatency(const std::string& reflector) {
    constexpr int kHomings = 24, kPauseMs = 20;
    const RoundTrips trips = timeRoundTripsSideBySide(reflector, kHomings, kPauseMs);
    const std::vector<double>& ours = trips.consoleUs;
    const std::vector<double>& theirs = trips.reflectorUs;
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) ratios.push_back(ours[i] / theirs[i]);
    const double ratio = median(ours) / std::max(1.0, median(theirs));
    addRow("Report to frames on a pty after 20 ms of quiet (the console in the bench's process, offscreen, against a C "
           "process; median / p99 us)",
           formatFigures("%.0f / %.0f", median(ours), percentile(ours, 0.99)),
           formatFigures("C reflector process %.0f / %.0f; ratio of medians %.2f, pair by pair %.2f", median(theirs),
                         percentile(theirs, 0.99), ratio, median(ratios)),
           "ratio <= 1.3", ratio <= 1.3 && ours.size() == size_t(3 * kHomings));
}
}  // namespace fretlox::bench
