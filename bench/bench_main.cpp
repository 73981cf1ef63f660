// fretlox-bench: measures the console against side-by-side baselines in the
// same run and prints one table. Run with ./dev bench.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Controller.h"
#include "core/Messages.h"
#include "core/song/SongFile.h"
#include "corpus/Corpus.h"
#include "import/Fingering.h"
#include "import/Melody.h"
#include "import/MelodyImport.h"
#include "import/MidiFile.h"
#include "qt/ConsoleApp.h"
#include "qt/CommandLine.h"
#include "qt/QtTimers.h"
#include "qt/RobotView.h"
#include "qt/SerialPortLink.h"
#include "qt/SimulatedLink.h"
#include "qt/SoundOutput.h"
#include "qt/TrafficMonitor.h"
#include "sim/PseudoTerminal.h"
#include "sound/SongSound.h"
#include "sound/StringRender.h"
#include "timeline/QuietConsole.h"
#include "timeline/SongTimeline.h"

using namespace fretlox;
using Clock = std::chrono::steady_clock;

namespace {

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}
double median(const std::vector<double>& v) { return percentile(v, 0.5); }

double elapsedUs(Clock::time_point since) {
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}
double elapsedMs(Clock::time_point since) { return elapsedUs(since) / 1000.0; }

struct Row {
    std::string what, measured, baseline, target;
    bool met;
};
std::vector<Row> rows;

void addRow(std::string what, std::string measured, std::string baseline, std::string target, bool met) {
    rows.push_back({std::move(what), std::move(measured), std::move(baseline), std::move(target), met});
    std::fprintf(stderr, "  measured: %s\n", rows.back().what.c_str());
}

std::string formatFigures(const char* f, double a, double b = 0, double c = 0, double d = 0) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, f, a, b, c, d);
    return buffer;
}

// True once all n bytes have come, false when the time is up first.
bool readExactly(int fd, size_t n, int timeoutMs) {
    uint8_t buffer[256];
    size_t got = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        const ssize_t r = read(fd, buffer, std::min(sizeof buffer, n - got));
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Whatever is waiting on the board end, read and dropped.
void drain(int fd) {
    uint8_t buffer[256];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Every process the bench starts keeps its settings in a folder of its own,
// so the operator's remembered port and places stay as they were.
std::string scratchConfig() {
    static const std::string dir = [] {
        const auto path = std::filesystem::temp_directory_path() / ("fretlox-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);  // as a runtime folder must be
        return path.string();
    }();
    return dir;
}

// Where a started program draws: offscreen, or on the display server
// `display` with the xcb platform.
struct Screen {
    std::string display;  // empty: offscreen
};
const Screen kOffscreen{};

// Started from exec as a user would start it, with its settings in the
// scratch folder; its standard output (or with `errToo`, its standard error
// as well) on a pipe when `out` is given.
pid_t spawnOn(const Screen& screen, const std::vector<std::string>& args, int* out = nullptr,
              const std::vector<std::pair<std::string, std::string>>& env = {}, bool errToo = false) {
    int pipeFds[2] = {-1, -1};
    if (out && pipe(pipeFds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        if (out) {
            dup2(pipeFds[1], STDOUT_FILENO);
            if (errToo) dup2(pipeFds[1], STDERR_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (screen.display.empty()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        } else {
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            setenv("DISPLAY", screen.display.c_str(), 1);
        }
        setenv("XDG_CONFIG_HOME", scratchConfig().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", scratchConfig().c_str(), 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (out) {
        close(pipeFds[1]);
        *out = pipeFds[0];
    }
    return pid;
}

pid_t spawnOffscreen(const std::vector<std::string>& args, int* out = nullptr) { return spawnOn(kOffscreen, args, out); }

void stopProcess(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The console as `fretlox --port` starts it, on a pty, in the bench's
// process, offscreen, its window shown, the start-up frames taken off the
// line; boxes are answered at once.
struct ConsoleOnPty {
    PseudoTerminal pty;
    ConsoleApp console;

    explicit ConsoleOnPty(bool monitor = false) {
        pty.open();
        console.window().setBoxHandler([](const QString&, const QString&, const QString&) {});
        StartOptions options;
        options.port = QString::fromStdString(pty.devicePath());
        options.portGiven = true;
        options.monitor = monitor;
        console.start(options, {});
        console.show();
        runFor(500);
        drain(pty.boardFd());
    }
};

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

// Processor time of this process, or of the calling thread alone, in ms.
double cpuMs(int who = RUSAGE_SELF) {
    rusage use{};
    getrusage(who, &use);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(use.ru_utime) + ms(use.ru_stime);
}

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

// Runs the program's event loop, blocking between events, until done() or
// the time is up; true when done() came first.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QTimer stopper;  // the event that ends the wait when nothing else comes
    stopper.setSingleShot(true);
    stopper.start(timeoutMs);
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Adds up the delays the chain is told to wait: the timers that lead from
// note to note.
class ChainTimers : public Timers {
public:
    explicit ChainTimers(QtTimers& real) : real_(real) {}
    void arm(TimerId id, int ms) override {
        lastMs_[int(id)] = ms;
        real_.arm(id, ms);
    }
    void stop(TimerId id) override { real_.stop(id); }
    void enableWithLastDelay(TimerId id) override { real_.enableWithLastDelay(id); }
    int64_t nowMs() const override { return real_.nowMs(); }
    void countWait(TimerId id) {
        if (id == TimerId::NextNote || id == TimerId::NoteLength || id == TimerId::SongMoveAfterLift)
            waitedMs += lastMs_[int(id)];
    }
    double waitedMs = 0;

private:
    QtTimers& real_;
    int lastMs_[kTimerCount] = {10};
};

void benchNoteOverhead(const std::string& songPath) {
    // The board and the line answer at once, so what is left is the console's;
    // the presser is a little slower than the rest, as on the robot, so that a
    // press made during a move still ends after it (22 us for the longest).
    SimulatedBoard::Rates instant{1e9, 1e9, 1e9, 1e7, 0};
    SimulatedLink link(instant);
    QuietConsole screen;
    screen.songPath = songPath;
    std::unique_ptr<Controller> controller;
    ChainTimers* chain = nullptr;
    QtTimers timers([&](TimerId id) {
        chain->countWait(id);
        controller->onTimer(id);
    });
    ChainTimers counted(timers);
    chain = &counted;
    controller = std::make_unique<Controller>(link, counted, screen);
    link.setListener(controller.get());
    controller->startUp();
    controller->applyEnableMotors(true);  // the board's drivers ignore the motors while off
    controller->startHoming();
    const bool homed = runUntil([&] { return controller->snapshot().initialised; }, 30000);
    controller->loadSong();
    const int notes = controller->snapshot().noteCount;
    counted.waitedMs = 0;
    const auto t0 = Clock::now();
    controller->playSong();
    const bool played = homed && runUntil([&] { return screen.status == kSongPlayedText; }, 60000);
    const double wallMs = elapsedMs(t0);
    const double perNote = (wallMs - counted.waitedMs) / std::max(1, notes);
    addRow("Per-note overhead, " + std::to_string(notes) + "-note song (ms)", formatFigures("%.3f", perNote),
           played ? formatFigures("%.0f ms of delays in %.0f ms wall", counted.waitedMs, wallMs)
                  : "did not finish: " + screen.status,
           "< 1", played && perNote < 1);
}

// A display server for the figures that need one: the one in DISPLAY, else
// an Xvfb of the bench's own, stopped with the bench.
class DisplayServer {
public:
    DisplayServer() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            screen_.display = d;
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (number.size() < 8) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0 || read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) screen_.display = ":" + number;
    }
    ~DisplayServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Empty display when there is none and Xvfb would not start.
    const Screen& screen() const { return screen_; }
    std::string what() const { return pid_ > 0 ? "on Xvfb with xcb" : "on the display " + screen_.display + " with xcb"; }

private:
    Screen screen_;
    pid_t pid_ = -1;
};

// From exec to the 56 bytes of the seven start-up frames on the board end,
// for a program given the pty's device; 0 when they do not all come.
double timeToStartUpFramesMs(std::vector<std::string> args) {
    PseudoTerminal pty;
    pty.open();
    args.push_back(pty.devicePath());
    const auto t0 = Clock::now();
    const pid_t pid = spawnOffscreen(args);
    const bool ok = readExactly(pty.boardFd(), 56, 10000);
    const double ms = ok ? elapsedMs(t0) : 0;
    stopProcess(pid);
    return ms;
}

// True once `line` has come on `fd`, a line at a time; false when the time is up first.
bool awaitLine(int fd, const std::string& line, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string seen;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        const ssize_t r = read(fd, buffer, sizeof buffer);
        if (r <= 0) return false;
        seen.append(buffer, static_cast<size_t>(r));
        if (seen.find(line) != std::string::npos) return true;
        if (seen.size() > 2 * line.size()) seen.erase(0, seen.size() - line.size());
    }
}

// From exec to the first flush of a top-level window to the display server:
// Qt's own painting log says it, in the console and in the baseline alike,
// so neither program carries anything for the bench.
double timeToFirstPaintMs(const Screen& screen, std::vector<std::string> args, bool withPort) {
    PseudoTerminal pty;
    pty.open();
    if (withPort) args.push_back(pty.devicePath());
    int out = -1;
    const auto t0 = Clock::now();
    const pid_t pid = spawnOn(screen, args, &out, {{"QT_LOGGING_RULES", "qt.widgets.painting=true"}}, true);
    const bool ok = awaitLine(out, "Flushing top level", 10000);
    const double ms = ok ? elapsedMs(t0) : 0;
    close(out);
    stopProcess(pid);
    return ms;
}

void benchStartup(const std::string& dir, const DisplayServer& display) {
    const std::string fretlox = dir + "/fretlox", frames = dir + "/fretlox-bench-frames",
                      label = dir + "/fretlox-bench-label";
    constexpr int kRuns = 15;
    std::vector<double> ours, minimal, paint, bare;
    std::vector<double> frameRatios, paintRatios;
    const bool drawn = !display.screen().display.empty();
    // In turns, one of each, so that a busy spell of the machine falls on both.
    for (int i = 0; i < kRuns + 1; ++i) {
        const double a = timeToStartUpFramesMs({fretlox, "--port"});
        const double b = timeToStartUpFramesMs({frames});
        const double c = drawn ? timeToFirstPaintMs(display.screen(), {fretlox, "--port"}, true) : 0;
        const double d = drawn ? timeToFirstPaintMs(display.screen(), {label}, false) : 0;
        if (i == 0) continue;  // the warm-up: the files in the page cache
        if (a > 0 && b > 0) {
            ours.push_back(a);
            minimal.push_back(b);
            frameRatios.push_back(a / b);
        }
        if (c > 0 && d > 0) {
            paint.push_back(c);
            bare.push_back(d);
            paintRatios.push_back(c / d);
        }
    }
    const double frameRatio = median(frameRatios), paintRatio = median(paintRatios);
    addRow("Start-up to the 7th frame on the wire (whole processes from exec, offscreen; median ms)",
           formatFigures("%.1f", median(ours)),
           formatFigures("fretlox-bench-frames (Qt Widgets + SerialPort, writes seven frames) %.1f; ratio, pair by pair, "
                         "median %.2f (%.2f to %.2f)",
                         median(minimal), frameRatio, percentile(frameRatios, 0), percentile(frameRatios, 1)),
           "<= 1.3x minimal", frameRatio <= 1.3 && int(ours.size()) == kRuns);
    addRow("Start-up to the first paint (whole processes from exec, " + (drawn ? display.what() : std::string("no display")) +
               "; median ms)",
           formatFigures("%.1f", median(paint)),
           formatFigures("fretlox-bench-label (a bare window with one label) %.1f; ratio, pair by pair, median %.2f "
                         "(%.2f to %.2f)",
                         median(bare), paintRatio, percentile(paintRatios, 0), percentile(paintRatios, 1)),
           "<= 1.3x bare window", drawn && paintRatio <= 1.3 && int(paint.size()) == kRuns);
}

// Processor time of a process so far, all its threads, in ms.
double processCpuMs(pid_t pid) {
    double ns = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "schedstat");
        double runNs = 0;
        if (stat >> runNs) ns += runNs;
    }
    return ns / 1e6;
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

void benchParse() {
    std::string text = "Title: Five hundred notes\r\n\r\n\r\n";
    for (int i = 0; i < 500; ++i)
        text += std::to_string(i % 13) + "\t" + std::to_string(1 + i % 6) + "\t" + std::to_string(100 + i) +
                "\tla la;\r\n";
    std::vector<double> us;
    for (int i = 0; i < 300; ++i) {
        const auto t0 = Clock::now();
        const SongParseResult result = ParseSong(text);
        us.push_back(elapsedUs(t0));
        if (!std::holds_alternative<Song>(result)) std::abort();
    }
    addRow("Parsing a 500-note song (in process; median / p99 us)",
           formatFigures("%.0f / %.0f", median(us), percentile(us, 0.99)), "-", "< 1000", median(us) < 1000);
}

// A Standard MIDI File of two tracks, 480 ticks a quarter at 120 beats a
// minute: a 500-note tune in eighths over a 250-note bass line in quarters,
// written here byte by byte.
std::string twoTrackTune() {
    const auto bigEndian = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
        return out;
    };
    const auto track = [&](int channel, int notes, int ticks, int low) {
        static constexpr int kSteps[] = {0, 2, 4, 5, 7, 5, 4, 2};
        std::string body;
        for (int i = 0; i < notes; ++i) {
            const char pitch = static_cast<char>(low + kSteps[i % 8] + 12 * ((i / 8) % 2));
            body += std::string{0, static_cast<char>(0x90 | (channel - 1)), pitch, 100};
            body += static_cast<char>(0x80 | ticks >> 7);
            body += static_cast<char>(ticks & 0x7F);
            body += std::string{static_cast<char>(0x80 | (channel - 1)), pitch, 64};
        }
        body += std::string("\x00\xFF\x2F\x00", 4);
        return "MTrk" + bigEndian(static_cast<uint32_t>(body.size()), 4) + body;
    };
    return "MThd" + bigEndian(6, 4) + bigEndian(1, 2) + bigEndian(2, 2) + bigEndian(480, 2) + track(1, 500, 240, 55) +
           track(2, 250, 480, 36);
}

// From exec to exit of a program run to its end, its output thrown away (ms).
double timeProcessMs(const std::vector<std::string>& args) {
    int out = -1;
    const auto t0 = Clock::now();
    const pid_t pid = spawnOffscreen(args, &out);
    char buffer[4096];
    while (read(out, buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = elapsedMs(t0);
    close(out);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : 0;
}

// Importing plays the planned song once in virtual time to measure each
// line; that play alone is measured beside the whole, and the fingering
// search beside both.
void benchImport(const std::string& dir) {
    const std::string file = twoTrackTune();
    std::vector<double> importMs, searchMs, playMs;
    Song song;
    for (int i = 0; i < 30; ++i) {
        const auto t0 = Clock::now();
        const ImportResult result = ImportMidi(file, "two-tracks.mid");
        importMs.push_back(elapsedMs(t0));
        const auto* imported = std::get_if<ImportedSongs>(&result);
        if (!imported || imported->report.notes != 500) std::abort();
        song = imported->songs.front();
    }
    const Melody melody = std::get<Melody>(ExtractMelody(std::get<MidiFile>(ReadMidiFile(file))));
    std::vector<int> pitches;
    std::vector<double> onsets;
    for (const MelodyNote& note : melody.notes) {
        pitches.push_back(note.pitch);
        onsets.push_back(note.onsetMs);
    }
    for (int i = 0; i < 100; ++i) {
        const auto t0 = Clock::now();
        const RobotTimes robot;
        const FingeringPlan plan = PlanFingering(pitches, onsets, robot);
        searchMs.push_back(elapsedMs(t0));
        if (plan.notes.size() != pitches.size()) std::abort();
    }
    for (int i = 0; i < 30; ++i) {
        const auto t0 = Clock::now();
        if (PlayInVirtualTime(song).plucks.size() != song.notes.size()) std::abort();
        playMs.push_back(elapsedMs(t0));
    }
    // The same file through fretlox-import, as a whole process.
    const auto scratch = std::filesystem::path(scratchConfig());
    const std::string midi = (scratch / "two-tracks.mid").string(), out = (scratch / "two-tracks.song").string();
    {
        std::ofstream write(midi, std::ios::binary);
        write << file;
    }
    std::vector<double> wholeMs;
    for (int i = 0; i < 11; ++i)
        if (const double ms = timeProcessMs({dir + "/fretlox-import", midi, "-o", out}); ms > 0 && i > 0)
            wholeMs.push_back(ms);
    addRow("Importing a 500-note two-track MIDI file (fretlox-import, whole process from exec to exit, importer's "
           "defaults; median ms)",
           wholeMs.size() == 10 ? formatFigures("%.1f", median(wholeMs)) : "failed",
           formatFigures("in process: %.1f (p99 %.1f); of it one play of its song in virtual time %.1f, ", median(importMs),
                         percentile(importMs, 0.99), median(playMs)) +
               formatFigures("the fingering search alone %.2f", median(searchMs)),
           "< 20", wholeMs.size() == 10 && median(wholeMs) < 20);
    addRow("Fingering search for a 500-note tune (in process; median / p99 ms)",
           formatFigures("%.2f / %.2f", median(searchMs), percentile(searchMs, 0.99)), "-", "< 20",
           percentile(searchMs, 0.99) < 20);
}

// The arranger on the benchmark corpus, at the importer's defaults: the
// tempo it writes, how much of the tune is plucked within 50 ms of its time
// there (as planned with the robot's times, and as played in virtual time
// by this build's console), against the mechanism's own limit at that tempo:
// the same search keeping as many notes as land within 50 ms, with nothing
// weighed but the count.
constexpr double kHeardWithinMs = 50;

std::vector<double> retimed(const Melody& melody, int tempoPercent) {
    std::vector<double> out;
    double shift = 0;
    for (const MelodyNote& note : melody.notes) {
        const double at = note.onsetMs * 100.0 / tempoPercent - shift;
        if (!out.empty() && at - out.back() > kMaxLengthMs) shift += at - out.back() - kMaxLengthMs;
        out.push_back(note.onsetMs * 100.0 / tempoPercent - shift);
    }
    return out;
}

struct Shares {
    double plain = 0, byDuration = 0;
};

// Of the tune's notes, those whose pluck lands within 50 ms; `plucksMs[k]`
// belongs to the tune's note kept[k], both from the first kept note.
Shares heardShare(const Melody& tune, const std::vector<double>& timesMs, const std::vector<size_t>& kept,
                  const std::vector<double>& plucksMs) {
    double all = 0, heard = 0;
    for (const MelodyNote& note : tune.notes) all += note.durationMs;
    size_t count = 0;
    for (size_t k = 0; k < kept.size() && k < plucksMs.size(); ++k) {
        const double target = timesMs[kept[k]] - timesMs[kept.front()];
        if (std::abs(plucksMs[k] - target) > kHeardWithinMs) continue;
        ++count;
        heard += tune.notes[kept[k]].durationMs;
    }
    return {static_cast<double>(count) / static_cast<double>(tune.notes.size()), all > 0 ? heard / all : 0};
}

void benchArrange(const std::string& songPath) {
    std::vector<double> tempos, planned, plannedDur, measured, measuredDur, limits, limitsDur, reached;
    int voicesRight = 0;
    const std::vector<corpus::Tune> tunes = corpus::MakeCorpus();
    for (const corpus::Tune& tune : tunes) {
        const ImportResult result = ImportMidi(tune.bytes, tune.name);
        const auto* imported = std::get_if<ImportedSongs>(&result);
        if (!imported) {
            addRow("Arranged " + tune.name, "refused: " + std::get<ImportError>(result).message, tune.what, "-", false);
            continue;
        }
        const ImportReport& report = imported->report;
        const MidiFile file = std::get<MidiFile>(ReadMidiFile(tune.bytes));
        MelodyOptions theTune;
        theTune.trackNumber = tune.tuneTrack;
        theTune.channelNumber = tune.tuneChannel;
        theTune.karaoke = tune.name.size() > 4 && tune.name.substr(tune.name.size() - 4) == ".kar";
        const Melody melody = std::get<Melody>(ExtractMelody(file, theTune));
        const bool rightVoice = report.trackNumber == tune.tuneTrack && report.channelNumber == tune.tuneChannel;
        voicesRight += rightVoice;

        const std::vector<double> times = retimed(melody, report.tempoPercent);
        std::vector<size_t> kept;
        size_t d = 0;
        for (size_t i = 0; i < melody.notes.size(); ++i) {
            if (d < report.dropped.size() && report.dropped[d].note == static_cast<int>(i) + 1) {
                ++d;
                continue;
            }
            kept.push_back(i);
        }
        std::vector<double> plannedPlucks, heardPlucks;
        for (const PlannedNote& note : imported->plans.front().notes) plannedPlucks.push_back(note.pluckMs);
        const SongTimeline timeline = PlayInVirtualTime(imported->songs.front());
        for (const SoundedPluck& pluck : timeline.plucks) heardPlucks.push_back(pluck.atMs - timeline.plucks.front().atMs);
        Shares plan, heard;
        if (rightVoice && kept.size() == imported->plans.front().notes.size()) {
            plan = heardShare(melody, times, kept, plannedPlucks);
            heard = heardShare(melody, times, kept, heardPlucks);
        }

        // The limit: as many notes as the mechanism lands within 50 ms, and as much of the sounding time.
        const RobotTimes robot({}, StrokeMode::Quick);
        std::vector<int> pitches;
        std::vector<double> ones, durations;
        for (const MelodyNote& note : melody.notes) {
            pitches.push_back(note.pitch);
            ones.push_back(1);
            durations.push_back(std::max(note.durationMs, 1.0));
        }
        const auto limitOf = [&](const std::vector<double>& weights) {
            const ArrangedPlan best = ArrangeFingering(pitches, times, weights, robot, kHeardWithinMs);
            std::vector<double> plucks;
            for (const PlannedNote& note : best.plan.notes) plucks.push_back(note.pluckMs);
            return heardShare(melody, times, best.kept, plucks);
        };
        const Shares limit{limitOf(ones).plain, limitOf(durations).byDuration};
        const double share = limit.plain > 0 ? plan.plain / limit.plain : 0;

        tempos.push_back(report.tempoPercent);
        planned.push_back(100 * plan.plain);
        plannedDur.push_back(100 * plan.byDuration);
        measured.push_back(100 * heard.plain);
        measuredDur.push_back(100 * heard.byDuration);
        limits.push_back(100 * limit.plain);
        limitsDur.push_back(100 * limit.byDuration);
        reached.push_back(100 * share);
        addRow("Arranged " + tune.name + ": tempo %, within 50 ms planned (by duration), played here, limit, reached",
               formatFigures("%.0f %%: %.0f %% (%.0f %%)", report.tempoPercent, 100 * plan.plain, 100 * plan.byDuration) +
                   formatFigures("; %.0f %% (%.0f %%)", 100 * heard.plain, 100 * heard.byDuration) +
                   formatFigures("; limit %.0f %% (%.0f %%); %.0f %% of it", 100 * limit.plain, 100 * limit.byDuration,
                                 100 * share) +
                   (rightVoice ? "" : "; WRONG VOICE track " + std::to_string(report.trackNumber)),
               tune.what + formatFigures(", %.0f notes", static_cast<double>(melody.notes.size())), "-", rightVoice);
    }
    addRow("Arranged corpus: tempo written (median %)", formatFigures("%.0f", median(tempos)),
           formatFigures("%.0f tunes", static_cast<double>(tunes.size())), ">= 50", median(tempos) >= 50);
    addRow("Arranged corpus: tune's notes within 50 ms, planned (median %, by duration)",
           formatFigures("%.0f (%.0f)", median(planned), median(plannedDur)),
           formatFigures("played in virtual time by this build's console %.0f (%.0f)", median(measured),
                         median(measuredDur)) +
               formatFigures("; the limit %.0f (%.0f)", median(limits), median(limitsDur)),
           "-", true);
    addRow("Arranged corpus: share of the limit reached (median %)", formatFigures("%.0f", median(reached)),
           formatFigures("lowest %.0f", reached.empty() ? 0 : *std::min_element(reached.begin(), reached.end())),
           ">= 90", median(reached) >= 90);
    addRow("Arranged corpus: the tune's voice chosen", formatFigures("%.0f of %.0f", voicesRight, static_cast<double>(tunes.size())),
           "-", "every time", voicesRight == static_cast<int>(tunes.size()));

    // The example song marked for quick strokes against itself unmarked, both
    // played by the console in virtual time, to the last pluck.
    const auto text = [&] {
        std::ifstream in(songPath, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    const SongParseResult parsed = ParseSong(text);
    if (!std::holds_alternative<Song>(parsed)) return;
    Song fixed = std::get<Song>(parsed);
    fixed.strokes = StrokeMode::Fixed;
    Song quick = fixed;
    quick.strokes = StrokeMode::Quick;
    const auto lastPluckMs = [](const Song& song) {
        const SongTimeline timeline = PlayInVirtualTime(song);
        return timeline.plucks.empty() ? 0.0 : timeline.plucks.back().atMs;
    };
    const double fixedMs = lastPluckMs(fixed), quickMs = lastPluckMs(quick);
    addRow("twinkle-twinkle.song with quick strokes (in process, virtual time, to the last pluck, share of today's)",
           formatFigures("%.2f", quickMs / fixedMs), formatFigures("quick %.0f ms, today %.0f ms", quickMs, fixedMs),
           "<= 0.6", fixedMs > 0 && quickMs / fixedMs <= 0.6);
}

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

// Stands in for an audio sink: it holds 40 ms, plays them out at 44.1 kHz
// (its clock stalls when it runs dry, as a sink's does) and notes when each
// write came, in the link's time, and which samples it carried.
class PacedSink : public QIODevice {
public:
    explicit PacedSink(const SimulatedLink& link) : link_(link) { open(QIODevice::WriteOnly); }
    qint64 room() {
        const int64_t now = link_.nowUs();
        if (written_ > played_) played_ = std::min(written_, played_ + (now - lastUs_) * kSampleRate / 1000000);
        lastUs_ = now;
        return (kHeldSamples - (written_ - played_)) * 2;
    }
    int64_t samplesWritten() const { return written_; }
    // When the write that carried this sample came, in the link's microseconds.
    int64_t handedUs(int64_t sample) const {
        for (const auto& [upTo, atUs] : writes_)
            if (sample < upTo) return atUs;
        return -1;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 bytes) override {
        room();
        written_ += bytes / 2;
        writes_.push_back({written_, link_.nowUs()});
        return bytes;
    }

private:
    static constexpr int64_t kHeldSamples = kSampleRate * 40 / 1000;
    const SimulatedLink& link_;
    int64_t written_ = 0, played_ = 0, lastUs_ = 0;
    std::vector<std::pair<int64_t, int64_t>> writes_;  // samples written after it, when
};

// The picker swings across the string again and again on the in-process
// board, in real time, with the sound on: from the pluck (and from the pick
// frame) to the write that hands its first samples to the sink.
void benchLiveSound() {
    SimulatedLink link;
    PacedSink sink(link);
    SoundOutput sound(sink, [&] { return sink.room(); }, WakeClock::system());
    sound.setSoundOn(true);
    struct Pluck {
        int64_t frameUs, atUs, firstSample;
        bool rightwards;
    };
    std::vector<Pluck> plucks;
    int64_t lastFrameUs = 0;
    bool rightwards = false;
    link.setStringHandler([&](const std::vector<StringEvent>& events) {
        for (const StringEvent& e : events)
            if (e.kind == StringEvent::Kind::Pluck)
                plucks.push_back({lastFrameUs, e.atUs, sink.samplesWritten(), rightwards});
        sound.hear(events);
    });
    link.write({1, 6, 1, 1, 1, 1, 1, 0});  // drivers on
    constexpr int kSwings = 120;
    int swings = 0;
    QTimer swing;
    QEventLoop loop;
    QObject::connect(&swing, &QTimer::timeout, [&] {
        if (swings == kSwings) return loop.quit();
        lastFrameUs = link.nowUs();
        rightwards = swings % 2 == 0;
        // 29 steps right across the string, then back: a pluck each way.
        link.write({63, 6, 9, 1, 30, uint8_t(rightwards ? 8 : 1), 1, 0});
        ++swings;
    });
    swing.start(170);
    loop.exec();
    std::vector<double> fromPluck, fromFrame;
    for (const Pluck& p : plucks) {
        const int64_t handed = sink.handedUs(p.firstSample);
        if (handed < 0) continue;
        fromPluck.push_back((handed - p.atUs) / 1000.0);
        // Swinging right, the picker meets the string 3 steps out; back, 27.
        if (p.rightwards) fromFrame.push_back((handed - p.frameUs) / 1000.0);
    }
    const double p99 = percentile(fromPluck, 0.99);
    addRow("Live sound: pluck to samples handed to the sink (median / p99 ms)",
           formatFigures("%.2f / %.2f", median(fromPluck), p99),
           formatFigures("from the pick frame: %.1f / %.1f, of which the line and the swing to the string take 18.3",
                         median(fromFrame), percentile(fromFrame, 0.99)),
           "< 30", p99 < 30 && fromPluck.size() + 2 >= kSwings);
}

// About three minutes of music: notes across the neck, 400 ms each.
std::string threeMinuteText() {
    std::string text = "Title: Three minutes\r\nfree\r\nfree\r\n";
    for (int i = 0; i < 75; ++i)
        text += std::to_string((i * 5) % 13) + "\t" + std::to_string(1 + (i * 7) % 6) + "\t400\tla;\r\n";
    return text;
}
Song threeMinuteSong() { return std::get<Song>(ParseSong(threeMinuteText())); }

// fretlox-render's work on a three-minute song: play it in virtual time,
// render the strings and write the WAV file.
void benchRenderSpeed(const std::string& dir) {
    const Song song = threeMinuteSong();
    const std::string path = (std::filesystem::temp_directory_path() / "fretlox-bench-render.wav").string();
    std::vector<double> wallMs, playMs;
    SongSound sound;
    for (int run = 0; run < 3; ++run) {
        auto t0 = Clock::now();
        sound = WriteSongSound(song, path);
        wallMs.push_back(elapsedMs(t0));
        t0 = Clock::now();
        PlayInVirtualTime(song);
        playMs.push_back(elapsedMs(t0));
    }
    std::filesystem::remove(path);
    const double speed = sound.soundMs / median(wallMs);
    // fretlox-render on the same song, as a whole process.
    const auto scratch = std::filesystem::path(scratchConfig());
    const std::string songFile = (scratch / "three-minutes.song").string(), wav = (scratch / "three-minutes.wav").string();
    {
        std::ofstream write(songFile, std::ios::binary);
        write << threeMinuteText();
    }
    std::vector<double> wholeMs;
    for (int i = 0; i < 4; ++i)
        if (const double ms = timeProcessMs({dir + "/fretlox-render", songFile, "-o", wav}); ms > 0 && i > 0)
            wholeMs.push_back(ms);
    const double wholeSpeed = wholeMs.size() == 3 ? sound.soundMs / median(wholeMs) : 0;
    addRow("Rendering a " + FormatMinutes(sound.soundMs) +
               " song to WAV (fretlox-render, whole process from exec to exit; x real time)",
           formatFigures("%.0f", wholeSpeed),
           formatFigures("in process %.0f x: %.0f ms in all, of which %.0f ms playing it in virtual time", speed,
                         median(wallMs), median(playMs)),
           ">= 50", sound.written && wholeSpeed >= 50);
}


// Counts a widget's paints, by the second.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const auto second = static_cast<size_t>(elapsedMs(start_) / 1000);
            if (perSecond.size() <= second) perSecond.resize(second + 1);
            ++perSecond[second];
        }
        return QObject::eventFilter(watched, event);
    }
    void restart() {
        perSecond.clear();
        start_ = Clock::now();
    }
    // The busiest whole second.
    int peak() const {
        const size_t whole = perSecond.empty() ? 0 : perSecond.size() - 1;
        return whole ? *std::max_element(perSecond.begin(), perSecond.begin() + whole) : 0;
    }
    std::vector<int> perSecond;

private:
    Clock::time_point start_ = Clock::now();
};

struct PlayFigures {
    bool played = false;
    double cpuPercent = 0;
    double busiestSecondPercent = 0;
    double switchesPerSecond = 0;
    double wallMs = 0;
    int peakPaintsPerSecond = 0;
};

long contextSwitches() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_nvcsw + use.ru_nivcsw;
}

// The console started on `options` plays the song as the operator would:
// motors on, Initialize, Load Song, Play Song. The processor time counted is
// the whole process's, from Play Song to the end of the song, and by the
// second for the busiest one.
PlayFigures playSong(const StartOptions& options, const std::string& songPath) {
    ConsoleApp console;
    MainWindow& window = console.window();
    window.setBoxHandler([](const QString&, const QString&, const QString&) {});
    window.setSongChooser([songPath] { return QString::fromStdString(songPath); });
    console.start(options, {});
    console.show();
    PaintCounter paints;
    if (console.robotView()) console.robotView()->installEventFilter(&paints);
    Controller& controller = console.controller();
    controller.applyEnableMotors(true);
    controller.startHoming();
    PlayFigures figures;
    if (!runUntil([&] { return controller.snapshot().initialised; }, 30000)) return figures;
    controller.loadSong();
    runFor(500);  // the load's redraws are over
    paints.restart();
    const double cpu0 = cpuMs();
    const long switches0 = contextSwitches();
    double lastSecondCpu = cpu0, busiest = 0;
    QTimer perSecond;
    QObject::connect(&perSecond, &QTimer::timeout, [&] {
        const double now = cpuMs();
        busiest = std::max(busiest, now - lastSecondCpu);
        lastSecondCpu = now;
    });
    perSecond.start(1000);
    const auto t0 = Clock::now();
    controller.playSong();
    figures.played =
        runUntil([&] { return window.statusLine->text().startsWith(kSongPlayedText); }, 120000);
    figures.wallMs = elapsedMs(t0);
    figures.cpuPercent = 100.0 * (cpuMs() - cpu0) / figures.wallMs;
    figures.busiestSecondPercent = busiest / 10.0;
    figures.switchesPerSecond = (contextSwitches() - switches0) * 1000.0 / figures.wallMs;
    figures.peakPaintsPerSecond = paints.peak();
    return figures;
}

// fretlox-bench --play-here SONG: the console on --simulate in this process,
// on whatever platform it was started with; the figures on one line.
int playHere(int argc, char* argv[]) {
    QApplication app(argc, argv);
    StartOptions simulated;
    simulated.simulate = true;
    const PlayFigures f = playSong(simulated, argv[2]);
    std::printf("%d %f %f %f %f %d\n", f.played ? 1 : 0, f.cpuPercent, f.busiestSecondPercent, f.switchesPerSecond,
                f.wallMs, f.peakPaintsPerSecond);
    return 0;
}

// The console playing `song` in a process of its own on the display server.
PlayFigures playOnDisplay(const std::string& self, const Screen& screen, const std::string& song) {
    int out = -1;
    const pid_t pid = spawnOn(screen, {self, "--play-here", song}, &out);
    std::string line;
    char c;
    while (line.size() < 400) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, 150000) <= 0 || read(out, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    close(out);
    waitpid(pid, nullptr, 0);
    PlayFigures f;
    int played = 0;
    std::istringstream in(line);
    in >> played >> f.cpuPercent >> f.busiestSecondPercent >> f.switchesPerSecond >> f.wallMs >> f.peakPaintsPerSecond;
    f.played = in && played == 1;
    return f;
}

// The device path fretlox-board prints on its first line.
std::string readBoardDevice(int out) {
    std::string line;
    char c;
    while (line.size() < 200) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0 || read(out, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    const auto at = line.find("/dev/");
    return at == std::string::npos ? "" : line.substr(at);
}

void benchPlayingCpu(const std::string& self, const std::string& dir, const std::string& songPath,
                     const DisplayServer& display) {
    const std::string boardServer = dir + "/fretlox-board";
    const bool drawn = !display.screen().display.empty();
    const std::string where = drawn ? display.what() : std::string("offscreen, no display server");
    struct Tune {
        std::string path, what, target;
        double most;
    };
    const Tune tunes[] = {{songPath, "twinkle-twinkle (14 notes)", "< 2", 2},
                          {dir + "/across-the-neck.song", "across-the-neck (26 notes, frets 1 to 12 and back)", "< 3", 3}};
    PlayFigures first;
    for (const Tune& tune : tunes) {
        const PlayFigures sim = playOnDisplay(self, display.screen(), tune.path);
        if (&tune == &tunes[0]) first = sim;
        addRow("CPU while " + tune.what + " plays on --simulate, robot view shown (the console in a process of its own, " +
                   where + "; % of a core)",
               formatFigures("%.2f", sim.cpuPercent),
               formatFigures("busiest second %.1f %%; %.0f context switches a second; song of %.0f ms",
                             sim.busiestSecondPercent, sim.switchesPerSecond, sim.wallMs),
               tune.target, drawn && sim.played && sim.cpuPercent < tune.most);
    }
    addRow("Robot view repaints while twinkle-twinkle plays (busiest second, " + where + ")",
           formatFigures("%.0f", first.peakPaintsPerSecond), "-", "<= 60",
           first.played && first.peakPaintsPerSecond <= 60 && first.peakPaintsPerSecond > 0);

    int out = -1;
    const pid_t board = spawnOffscreen({boardServer}, &out);
    StartOptions overPty;
    overPty.port = QString::fromStdString(readBoardDevice(out));
    overPty.portGiven = true;
    const double boardCpu0 = processCpuMs(board);
    const PlayFigures pty = playSong(overPty, songPath);
    const double boardPercent = 100.0 * (processCpuMs(board) - boardCpu0) / std::max(1.0, pty.wallMs);
    stopProcess(board);
    close(out);
    addRow("CPU while the song plays on fretlox-board over a pty (the console in the bench process, offscreen; % of a core)",
           formatFigures("%.2f", pty.cpuPercent),
           formatFigures("fretlox-board itself %.2f %% (from homing on)", boardPercent), "< 1",
           pty.played && pty.cpuPercent < 1);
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

// The in-process board's wakes: two motors on test moves that tick every
// step, as during a song, more reports than the line carries. Each report's
// hand-over is set against the time the line brings it, from a twin of the
// board run in virtual time on the same frames at the same moments.
void benchLinkBatches() {
    struct Listener : LinkListener {
        SimulatedLink* link = nullptr;
        std::vector<std::pair<int64_t, uint8_t>> got;
        ReportRoute onReport(uint8_t code) override {
            got.push_back({link->nowUs(), code});
            return ReportRoute::Tick;
        }
        void linkChanged(const LinkState&) override {}
    } listener;
    SimulatedLink link;
    listener.link = &link;
    link.setListener(&listener);
    int changes = 0;
    QObject::connect(&link, &SimulatedLink::changed, [&] { ++changes; });
    std::vector<std::pair<int64_t, CommandFrame>> sent;
    const auto send = [&](const CommandFrame& frame) {
        sent.push_back({link.nowUs(), frame});
        link.write(frame);
    };
    send({1, 6, 1, 1, 1, 1, 1, 0});  // drivers on
    constexpr int kRounds = 40;
    int round = 0;
    QEventLoop loop;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (round == kRounds) return loop.quit();
        const bool back = round % 2;
        send({31, 6, 5, 1, 41, uint8_t(back ? 1 : 4), 1, 0});  // the carriage, 40 steps
        send({31, 6, 3, 1, 21, uint8_t(back ? 1 : 2), 1, 0});  // the selector, 20 steps
        ++round;
    });
    pace.start(150);
    const double cpu0 = cpuMs(RUSAGE_THREAD);
    const auto t0 = Clock::now();
    loop.exec();
    runFor(300);
    const double seconds = elapsedMs(t0) / 1000;
    const double cpu = cpuMs(RUSAGE_THREAD) - cpu0;

    SimulatedBoard twin;
    std::vector<BoardReport> due;
    for (const auto& [at, frame] : sent) {
        for (const BoardReport& r : twin.advanceTo(at)) due.push_back(r);
        twin.receive(frame, at);
    }
    for (const BoardReport& r : twin.advanceTo(sent.back().first + 10'000'000)) due.push_back(r);
    std::vector<double> awaitedLate;
    double tickLateMs = 0;
    int awaited = 0;
    bool same = due.size() == listener.got.size();
    for (size_t i = 0; same && i < due.size(); ++i) {
        same = due[i].code == listener.got[i].second;
        const double late = (listener.got[i].first - due[i].atUs) / 1000.0;
        if (due[i].code >= 1 && due[i].code <= 4) {
            tickLateMs = std::max(tickLateMs, late);
        } else {
            awaitedLate.push_back(late);
            ++awaited;
        }
    }
    const int wakes = changes - int(sent.size());
    addRow("In-process board, two motors ticking every step (in process, real time; wakes a second / reports per wake)",
           formatFigures("%.0f / %.1f", wakes / seconds, double(listener.got.size()) / std::max(1, wakes)),
           formatFigures("%.0f reports a second, %.0f of them awaited (move ends); latest awaited report %.2f ms after the "
                         "line brings it (p99 %.2f), ",
                         listener.got.size() / seconds, awaited, percentile(awaitedLate, 1), percentile(awaitedLate, 0.99)) +
               formatFigures("latest tick %.1f ms; ", tickLateMs) +
               formatFigures("event thread %.2f %% of a core", 100 * cpu / (seconds * 1000)),
           "awaited p99 <= 1 ms late; > 1 report a wake",
           same && !awaitedLate.empty() && percentile(awaitedLate, 0.99) <= 1 && wakes < int(listener.got.size()));
}

// True when every figure met its target.
bool printTable() {
    std::printf("| Figure | Fretlox | Side by side | Target | Met |\n|---|---|---|---|---|\n");
    bool all = true;
    for (const Row& r : rows) {
        std::printf("| %s | %s | %s | %s | %s |\n", r.what.c_str(), r.measured.c_str(), r.baseline.c_str(),
                    r.target.c_str(), r.met ? "yes" : "no");
        all = all && r.met;
    }
    return all;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--play-here" && argc > 2) return playHere(argc, argv);
    if (mode == "--write-corpus" && argc > 2) {
        // The arranger's corpus as files, for fretlox-import.
        for (const corpus::Tune& tune : corpus::MakeCorpus()) {
            const std::filesystem::path path = std::filesystem::path(argv[2]) / tune.name;
            std::ofstream file(path, std::ios::binary);
            file << tune.bytes;
            if (!file.flush()) {
                std::fprintf(stderr, "fretlox-bench: %s could not be written\n", path.string().c_str());
                return 1;
            }
            std::printf("%s: %s\n", tune.name.c_str(), tune.what.c_str());
        }
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(scratchConfig()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(scratchConfig()));
    QApplication app(argc, argv);
    const std::string dir = QCoreApplication::applicationDirPath().toStdString();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    // Started at the first figure that needs it.
    std::unique_ptr<DisplayServer> displayServer;
    const auto display = [&]() -> const DisplayServer& {
        if (!displayServer) displayServer = std::make_unique<DisplayServer>();
        return *displayServer;
    };
    const std::string fretlox = dir + "/fretlox";
    // fretlox-bench [--only PART] [SONG]: PART picks the figures whose part
    // name contains it (latency, startup, timers, parse, import, arrange, flood,
    // reports, playing, batches, notes, sound, render).
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string only;
    if (args.size() >= 2 && args[0] == "--only") {
        only = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    const std::string song = !args.empty() ? args[0] : dir + "/songs/twinkle-twinkle.song";
    const std::pair<const char*, std::function<void()>> parts[] = {
        {"latency", [&] { benchLatency(dir + "/fretlox-bench-reflector"); }},
        {"startup", [&] { benchStartup(dir, display()); }},
        {"timers idle",
         [&] {
             // The idle console and the timers both mostly sleep: they share the minute.
             IdleWatch idle(fretlox);
             benchTimers(QtTimers([](TimerId) {}).sleepsOnTimerFd());
             idle.finish();
         }},
        {"parse", [] { benchParse(); }},
        {"import", [&] { benchImport(dir); }},
        {"arrange", [&] { benchArrange(song); }},
        {"flood", [] { benchMonitorFlood(); }},
        {"reports", [&] { benchReportCost(dir + "/fretlox-bench-reflector"); }},
        {"playing", [&] { benchPlayingCpu(self, dir, song, display()); }},
        {"batches", [] { benchLinkBatches(); }},
        {"notes", [&] { benchNoteOverhead(song); }},
        {"sound", [] { benchLiveSound(); }},
        {"render", [&] { benchRenderSpeed(dir); }},
    };
    std::fprintf(stderr, "fretlox-bench: about four minutes...\n");
    for (const auto& [name, run] : parts)
        if (only.empty() || std::string(name).find(only) != std::string::npos) run();
    std::error_code ignored;
    std::filesystem::remove_all(scratchConfig(), ignored);
    return printTable() ? 0 : 1;
}
