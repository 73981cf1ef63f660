// The timers against a bare C loop on a timer descriptor, and the idle console.
#include "parts.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QEventLoop>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "bench.h"
#include "qt/QtTimers.h"

namespace fretlox::bench {

namespace {

struct TimerFigures {
    std::vector<double> errorsMs;
    double cpuPerExpiryMs;
};

// One timer armed again at each expiry, `count` times, in the program's event
// loop: how far from its delay each fired, and the processor time each cost.
TimerFigures measureTimer(int delayMs, int count) {
    TimerFigures figures;
    QEventLoop loop;
    WakeTimer::Clock::time_point armedAt;
    std::unique_ptr<QtTimers> timers;
    timers = std::make_unique<QtTimers>([&](TimerId) {
        const double lateMs = std::chrono::duration<double, std::milli>(WakeTimer::Clock::now() - armedAt).count();
        figures.errorsMs.push_back(std::abs(lateMs - delayMs));
        if (int(figures.errorsMs.size()) == count) return loop.quit();
        armedAt = WakeTimer::Clock::now();
        timers->arm(TimerId::NextNote, delayMs);
    });
    const double cpu0 = cpuMs(RUSAGE_THREAD);
    armedAt = WakeTimer::Clock::now();
    timers->arm(TimerId::NextNote, delayMs);
    loop.exec();
    figures.cpuPerExpiryMs = (cpuMs(RUSAGE_THREAD) - cpu0) / count;
    return figures;
}

// The baseline: a C loop that sleeps in poll() on a timer descriptor set to
// the same absolute times, with no event loop around it. What it pays is
// what the machine charges for a wake-up.
TimerFigures measureBareTimerFd(int delayMs, int count) {
    TimerFigures figures;
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const double cpu0 = cpuMs(RUSAGE_THREAD);
    for (int i = 0; i < count; ++i) {
        const auto due = Clock::now() + std::chrono::milliseconds(delayMs);
        const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
        itimerspec setting{};
        setting.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        setting.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        timerfd_settime(fd, TFD_TIMER_ABSTIME, &setting, nullptr);
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
        uint64_t expirations;
        (void)!read(fd, &expirations, sizeof expirations);
        figures.errorsMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
    }
    figures.cpuPerExpiryMs = (cpuMs(RUSAGE_THREAD) - cpu0) / count;
    close(fd);
    return figures;
}

void benchTimers(bool sleepsOnTimerFd) {
    constexpr int kSamples = 50, kBareSamples = 20;
    std::vector<double> errors, bareErrors;
    double worstCpuMs = 0, worstBareCpuMs = 0;
    std::string perDelay;
    for (int delayMs : {1, 100, 400, 600}) {
        const TimerFigures f = measureTimer(delayMs, kSamples);
        errors.insert(errors.end(), f.errorsMs.begin(), f.errorsMs.end());
        worstCpuMs = std::max(worstCpuMs, f.cpuPerExpiryMs);
        if (!perDelay.empty()) perDelay += ", ";
        perDelay += formatFigures("%.0f ms %.3f", delayMs, f.cpuPerExpiryMs);
        const TimerFigures bare = measureBareTimerFd(delayMs, kBareSamples);
        bareErrors.insert(bareErrors.end(), bare.errorsMs.begin(), bare.errorsMs.end());
        worstBareCpuMs = std::max(worstBareCpuMs, bare.cpuPerExpiryMs);
    }
    const double med = median(errors), p99 = percentile(errors, 0.99);
    addRow("Timer error, 1/100/400/600 ms, 50 each (median / p99 ms; CPU per expiry ms, worst delay)",
           formatFigures("%.3f / %.3f; %.3f", med, p99, worstCpuMs),
           std::string(sleepsOnTimerFd ? "on a timer descriptor" : "on Qt's precise timer") + " (CPU by delay: " +
               perDelay + "); bare C poll() on a timer descriptor, one sleep, 20 each: " +
               formatFigures("%.3f / %.3f; %.3f", median(bareErrors), percentile(bareErrors, 0.99), worstBareCpuMs),
           "<= 0.05 / <= 0.5; < 0.05", med <= 0.05 && p99 <= 0.5 && worstCpuMs < 0.05);
}

// Processor time of a process so far in ms, its threads that have ended
// included, counted in the kernel's ticks (10 ms here).
double processCpuTicksMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
        if (i == 14 || i == 15) ticks += std::stod(f);
    return ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

long readPeakResidentKiB(pid_t pid) {
    long peakKiB = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) peakKiB = std::stol(line.substr(6));
    return peakKiB;
}

// The console on a port with nothing to do, watched for a minute while the
// bench measures other things that mostly sleep.
class IdleWatch {
public:
    static constexpr int kSeconds = 60;

    explicit IdleWatch(const std::string& fretlox) {
        pty_.open();
        pid_ = spawnOffscreen({fretlox, "--port", pty_.devicePath()});
        readExactly(pty_.boardFd(), 56, 10000);
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the window is up
        cpu0_ = processCpuTicksMs(pid_);
        t0_ = Clock::now();
    }

    void finish() {
        std::this_thread::sleep_until(t0_ + std::chrono::seconds(kSeconds));
        const double cpu = processCpuTicksMs(pid_) - cpu0_;
        const double wallMs = elapsedMs(t0_);
        const long peakKiB = readPeakResidentKiB(pid_);
        stopProcess(pid_);
        const double percent = 100.0 * cpu / wallMs;
        addRow("Idle CPU over 60 s / peak resident memory",
               formatFigures("%.3f %% / %.1f MB", percent, peakKiB / 1024.0), "-", "<= 0.1 % / < 80 MB",
               percent <= 0.1 && peakKiB < 80 * 1024);
    }

private:
    PseudoTerminal pty_;
    pid_t pid_ = -1;
    double cpu0_ = 0;
    Clock::time_point t0_;
};
}  // namespace

void benchTimersAndIdle(const std::string& fretlox) {
    IdleWatch idle(fretlox);
    benchTimers(QtTimers([](TimerId) {}).sleepsOnTimerFd());
    idle.finish();
}
}  // namespace fretlox::bench
