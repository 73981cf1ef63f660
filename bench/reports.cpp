// Reports in bulk: floods through the report handler and through the line,
// and what one report costs at the line's full rate.
#include "parts.h"

#include <poll.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "bench.h"
#include "qt/TrafficMonitor.h"

namespace fretlox::bench {

namespace {

struct FloodFigures {
    double longestGapMs;
    double usPerReport;
};

// 100,000 reports handed on 4,096 at a time, as the serial port reads a busy
// pty; with the monitor, until it shows the last of them.
FloodFigures pourReports(bool withMonitor) {
    ConsoleApp console;
    console.window().setBoxHandler([](const QString&, const QString&, const QString&) {});
    console.controller().startUp();
    TrafficMonitor* monitor = withMonitor ? &console.showTrafficMonitor() : nullptr;
    constexpr int kReports = 100000, kPerPass = 4096;
    int sent = 0;
    double handlingUs = 0;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const auto t0 = Clock::now();
        for (int i = 0; i < kPerPass && sent < kReports; ++i, ++sent)
            console.controller().onReport(uint8_t(sent % 5));
        handlingUs += elapsedUs(t0);
    });
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    sinceTick.start();
    tick.start(5);
    feeder.start(0);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool drawn = !monitor || (monitor->shownLines().size() == TrafficMonitor::kMaxLines &&
                                        monitor->shownLines().back().endsWith("tick motor 4"));
        if (sent == kReports && drawn) loop.quit();
    });
    poll.start(50);
    loop.exec();
    return {double(longestGapMs), handlingUs / kReports};
}

// 100,000 tick reports of the four motors poured into the console's pty as
// fast as the line takes them, through the serial port's reads, in
// automatic mode, until the motor counters have counted them all; with the
// monitor, until it shows the last of them.
// The processor time is the event thread's.
FloodFigures pourReportsOnPty(bool withMonitor, bool* allCounted) {
    ConsoleOnPty on(withMonitor);
    PseudoTerminal& pty = on.pty;
    ConsoleApp& console = on.console;
    constexpr int kReports = 100000;
    std::atomic<bool> written{false};
    std::thread board([&] {
        std::vector<uint8_t> codes(kReports);
        for (int i = 0; i < kReports; ++i) codes[i] = uint8_t(1 + i % 4);
        size_t at = 0;
        while (at < codes.size()) {
            pollfd p{pty.boardFd(), POLLOUT, 0};
            if (poll(&p, 1, 2000) <= 0) break;
            const ssize_t n = write(pty.boardFd(), codes.data() + at, std::min<size_t>(4096, codes.size() - at));
            if (n > 0) at += size_t(n);
        }
        written = true;
    });
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    TrafficMonitor* monitor = withMonitor ? &console.showTrafficMonitor() : nullptr;
    const auto counted = [&] { return console.controller().view().counters[3] == " " + std::to_string(kReports / 4); };
    QEventLoop loop;
    QTimer look;
    const QDeadlineTimer giveUp(60000);
    QObject::connect(&look, &QTimer::timeout, [&] {
        const bool drawn = !monitor || monitor->shownLines().back().endsWith("tick motor 4");
        if ((written && counted() && drawn) || giveUp.hasExpired()) loop.quit();
    });
    const double cpu0 = cpuMs(RUSAGE_THREAD);
    sinceTick.start();
    tick.start(5);
    look.start(20);
    loop.exec();
    const double cpu = cpuMs(RUSAGE_THREAD) - cpu0;
    board.join();
    *allCounted = counted();
    return {double(longestGapMs), cpu * 1000 / kReports};
}

// Tick reports of motor 2 at the line's full rate, 960 a second, 4,800 of
// them, one byte a write, from a thread of the bench onto `boardFd`.
constexpr int kTicksAt960 = 4800;
void writeTicksAt960(int boardFd) {
    const uint8_t tick = 2;
    auto next = Clock::now();
    for (int i = 0; i < kTicksAt960; ++i) {
        next += std::chrono::nanoseconds(1'000'000'000 / 960);
        std::this_thread::sleep_until(next);
        (void)!write(boardFd, &tick, 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The ticks on a pty into the console in automatic mode: the event thread's
// processor time per report, wake-ups and redraws included.
double usPerReportAt960(bool monitor, bool* allCounted) {
    ConsoleOnPty on(monitor);
    PseudoTerminal& pty = on.pty;
    ConsoleApp& console = on.console;

    QEventLoop loop;
    std::thread board([&] {
        writeTicksAt960(pty.boardFd());
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    const double cpu0 = cpuMs(RUSAGE_THREAD);
    loop.exec();
    const double cpu = cpuMs(RUSAGE_THREAD) - cpu0;
    board.join();
    console.controller().selectMode(Mode::MotorTesting);
    *allCounted = console.window().motorPanel->motor(2).counter->text() == " " + QString::number(kTicksAt960);
    return cpu * 1000 / kTicksAt960;
}

// The same ticks into the C reflector answering nothing: what this machine
// charges a process that does no more than wake in poll() and read the byte.
// Its start-up is weighed alone first and taken off.
double reflectorUsPerByteAt960(const std::string& reflector) {
    const auto processCpuMs = [&](bool ticks) {
        PseudoTerminal pty;
        pty.open();
        const pid_t pid = spawnOffscreen({reflector, pty.devicePath(), "0"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (ticks) writeTicksAt960(pty.boardFd());
        kill(pid, SIGTERM);
        rusage use{};
        wait4(pid, nullptr, 0, &use);
        const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        return ms(use.ru_utime) + ms(use.ru_stime);
    };
    const double idle = processCpuMs(false);
    return (processCpuMs(true) - idle) * 1000 / kTicksAt960;
}
}  // namespace

// With the traffic monitor closed and then open: how long the event thread
// was away at most, and what one report costs.
void benchMonitorFlood() {
    const FloodFigures closed = pourReports(false);
    const FloodFigures open = pourReports(true);
    addRow("Flood of 100,000 reports handed to the controller's report handler alone, 4,096 a pass, no line (in process, "
           "offscreen; traffic monitor open: longest event-loop gap ms / us per report)",
           formatFigures("%.0f / %.2f", open.longestGapMs, open.usPerReport),
           formatFigures("monitor closed: %.0f / %.2f", closed.longestGapMs, closed.usPerReport), "< 100 ms gap",
           open.longestGapMs < 100);
    bool closedCounted = false, openCounted = false;
    const FloodFigures lineClosed = pourReportsOnPty(false, &closedCounted);
    const FloodFigures lineOpen = pourReportsOnPty(true, &openCounted);
    addRow("Flood of 100,000 reports poured into the console's pty as fast as it takes them, through the serial port "
           "(the console in the bench's process, offscreen, automatic mode; traffic monitor open: longest "
           "event-loop gap ms / event thread's CPU us per report)",
           formatFigures("%.0f / %.2f", lineOpen.longestGapMs, lineOpen.usPerReport),
           formatFigures("monitor closed: %.0f / %.2f", lineClosed.longestGapMs, lineClosed.usPerReport),
           "< 100 ms gap", closedCounted && openCounted && lineOpen.longestGapMs < 100 && lineClosed.longestGapMs < 100);
}

void benchReportCost(const std::string& reflector) {
    bool closedCounted = false, openCounted = false;
    const double closed = usPerReportAt960(false, &closedCounted);
    const double bare = reflectorUsPerByteAt960(reflector);
    const double open = usPerReportAt960(true, &openCounted);
    addRow("CPU per report at 960 reports/s on a pty, monitor closed / open (the console in the bench's process, "
           "offscreen; its event thread; us)",
           formatFigures("%.1f / %.1f", closed, open),
           formatFigures("C reflector process reading each byte and answering nothing: %.1f; ratio, monitor closed, "
                         "%.2f",
                         bare, closed / std::max(0.1, bare)),
           "< 20 / < 40", closedCounted && openCounted && closed < 20 && open < 40);
}
}  // namespace fretlox::bench
