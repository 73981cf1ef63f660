// fretlox-bench: measures the console against side-by-side baselines in the
// same run and prints one table. Run with ./dev bench.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Controller.h"
#include "qt/ConsoleApp.h"
#include "qt/QtTimers.h"
#include "qt/TrafficMonitor.h"
#include "timeline/QuietConsole.h"
#include "qt/SerialPortLink.h"
#include "qt/SimulatedLink.h"
#include "core/Messages.h"
#include "core/song/SongFile.h"
#include "sim/PseudoTerminal.h"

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

struct Row {
    std::string what, measured, baseline, target;
    bool met;
};
std::vector<Row> rows;

void row(std::string what, std::string measured, std::string baseline, std::string target, bool met) {
    rows.push_back({std::move(what), std::move(measured), std::move(baseline), std::move(target), met});
    std::fprintf(stderr, "  measured: %s\n", rows.back().what.c_str());
}

std::string fmt(const char* f, double a, double b = 0, double c = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, f, a, b, c);
    return buffer;
}

bool readExactly(int fd, size_t n, int timeoutMs) {
    uint8_t buffer[256];
    size_t got = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0 || poll(&p, 1, left) <= 0) return false;
        const ssize_t r = read(fd, buffer, std::min(sizeof buffer, n - got));
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Write one report byte on the board's end and time the 16 bytes of answer.
std::vector<double> roundTrips(int master, int count) {
    std::vector<double> us;
    for (int i = 0; i < count; ++i) {
        const uint8_t code = 100;
        const auto t0 = Clock::now();
        if (write(master, &code, 1) != 1) break;
        if (!readExactly(master, 16, 2000)) break;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return us;
}

void benchLatency() {
    constexpr int kRounds = 400;
    // The console: real serial link, controller not initialised, so every 100
    // answers with the two frames of homing stage 2.
    PseudoTerminal console;
    console.open();
    QuietConsole screen;
    SerialPortLink link;
    std::unique_ptr<Controller> controller;
    QtTimers timers([&](TimerId id) { controller->onTimer(id); });
    controller = std::make_unique<Controller>(link, timers, screen);
    link.setReportHandler([&](uint8_t code) { controller->onReport(code); });
    link.open(QString::fromStdString(console.devicePath()));
    std::vector<double> ours;
    std::atomic<bool> done{false};
    std::thread driver([&] {
        ours = roundTrips(console.boardFd(), kRounds);
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    driver.join();
    link.close();

    // The baseline: a bare C reflector on a pty that answers each byte with 16.
    PseudoTerminal bare;
    bare.open();
    std::atomic<bool> stop{false};
    std::thread reflector([&] {
        uint8_t byte, answer[16] = {};
        while (!stop) {
            pollfd p{bare.deviceFd(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            if (read(bare.deviceFd(), &byte, 1) == 1) (void)!write(bare.deviceFd(), answer, sizeof answer);
        }
    });
    const std::vector<double> theirs = roundTrips(bare.boardFd(), kRounds);
    stop = true;
    reflector.join();

    const double ratio = median(ours) / std::max(1.0, median(theirs));
    row("Report to frames on a pty (median / p99 us)", fmt("%.0f / %.0f", median(ours), percentile(ours, 0.99)),
        fmt("C reflector %.0f / %.0f, ratio %.2f", median(theirs), percentile(theirs, 0.99), ratio),
        "ratio <= 2 (goal 1.5)", ratio <= 2 && ours.size() == kRounds);
}

void benchTimers() {
    std::vector<double> errors;
    for (const auto& [delayMs, count] : {std::pair{1, 60}, {100, 12}, {400, 5}, {600, 5}}) {
        for (int i = 0; i < count; ++i) {
            QElapsedTimer clock;
            bool fired = false;
            qint64 firedNs = 0;
            QtTimers timers([&](TimerId) {
                firedNs = clock.nsecsElapsed();
                fired = true;
            });
            clock.start();
            timers.arm(TimerId::NextNote, delayMs);
            while (!fired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            errors.push_back(std::abs(firedNs / 1e6 - delayMs));
        }
    }
    const double med = median(errors), p99 = percentile(errors, 0.99);
    row("Timer error, 1/100/400/600 ms (median / p99 ms)", fmt("%.3f / %.3f", med, p99), "requested delay",
        "<= 0.5 / <= 2", med <= 0.5 && p99 <= 2);
}

// Delays the chain is told to wait: the timers that lead from note to note.
class ChainTimers : public Timers {
public:
    explicit ChainTimers(QtTimers& real) : real_(real) {}
    void arm(TimerId id, int ms) override { remember(id, ms); real_.arm(id, ms); }
    void stop(TimerId id) override { real_.stop(id); }
    void enableWithLastDelay(TimerId id) override { real_.enableWithLastDelay(id); }
    void fired(TimerId id) {
        if (id == TimerId::NextNote || id == TimerId::NoteLength || id == TimerId::SongMoveAfterLift) waitedMs += last_[int(id)];
    }
    double waitedMs = 0;

private:
    void remember(TimerId id, int ms) { last_[int(id)] = ms; }
    QtTimers& real_;
    int last_[7] = {10, 0, 0, 0, 0, 0, 0};
};

void benchNoteOverhead(const std::string& songPath) {
    SimulatedBoard::Rates instant{1e9, 1e9, 1e9, 1e9};  // the board answers at once
    SimulatedLink link(instant);
    QuietConsole screen;
    screen.songPath = songPath;
    std::unique_ptr<Controller> controller;
    ChainTimers* chain = nullptr;
    QtTimers timers([&](TimerId id) {
        chain->fired(id);
        controller->onTimer(id);
    });
    ChainTimers counted(timers);
    chain = &counted;
    controller = std::make_unique<Controller>(link, counted, screen);
    link.setReportHandler([&](uint8_t code) { controller->onReport(code); });
    controller->startUp();
    controller->startHoming();
    while (!controller->snapshot().initialised) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    controller->loadSong();
    const int notes = controller->snapshot().noteCount;
    counted.waitedMs = 0;
    QElapsedTimer clock;
    clock.start();
    controller->playSong();
    while (screen.status != kSongPlayedText) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double wallMs = clock.nsecsElapsed() / 1e6;
    const double perNote = (wallMs - counted.waitedMs) / std::max(1, notes);
    row("Per-note overhead, " + std::to_string(notes) + "-note song (ms)", fmt("%.3f", perNote),
        fmt("%.0f ms of delays in %.0f ms wall", counted.waitedMs, wallMs), "< 1", perNote < 1);
}

pid_t spawn(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void benchStartup(const std::string& fretlox, const std::string& self) {
    std::vector<double> ours, bare, labelled;
    for (int i = 0; i < 7; ++i) {
        PseudoTerminal pty;
        pty.open();
        const auto t0 = Clock::now();
        const pid_t pid = spawn({fretlox, "--port", pty.devicePath()});
        const bool ok = readExactly(pty.boardFd(), 56, 10000);
        if (ok) ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);

        for (auto [mode, into] : {std::pair{"--bare-window", &bare}, {"--labelled-window", &labelled}}) {
            const auto t1 = Clock::now();
            const pid_t other = spawn({self, mode});
            waitpid(other, nullptr, 0);
            into->push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
        }
    }
    const double ratio = median(ours) / std::max(0.001, median(bare));
    row("Start-up to the 7th frame (median ms)", fmt("%.1f", median(ours)),
        fmt("bare Qt window %.1f, ratio %.2f; with one label %.1f", median(bare), ratio, median(labelled)),
        "<= 1.3x bare", ratio <= 1.3 && ours.size() == 7);
}

void benchIdle(const std::string& fretlox) {
    PseudoTerminal pty;
    pty.open();
    const pid_t pid = spawn({fretlox, "--port", pty.devicePath()});
    readExactly(pty.boardFd(), 56, 10000);
    auto cpuTicks = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string f;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stoll(f);
            if (i == 15) stime = std::stoll(f);
        }
        return utime + stime;
    };
    const long long before = cpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long long after = cpuTicks();
    long peakKiB = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) peakKiB = std::stol(line.substr(6));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    const double cpuPercent = 100.0 * double(after - before) / (10.0 * sysconf(_SC_CLK_TCK));
    row("Idle CPU over 10 s / peak resident memory", fmt("%.2f %% / %.1f MB", cpuPercent, peakKiB / 1024.0), "-",
        "< 0.2 % / < 80 MB", cpuPercent < 0.2 && peakKiB < 80 * 1024);
}

void benchParse() {
    std::string text = "Title: Five hundred notes\r\n\r\n\r\n";
    for (int i = 0; i < 500; ++i)
        text += std::to_string(i % 13) + "\t" + std::to_string(1 + i % 6) + "\t" + std::to_string(100 + i) + "\tla la;\r\n";
    std::vector<double> us;
    for (int i = 0; i < 300; ++i) {
        const auto t0 = Clock::now();
        const SongParseResult result = ParseSong(text);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (!std::holds_alternative<Song>(result)) std::abort();
    }
    row("Parsing a 500-note song (median / p99 us)", fmt("%.0f / %.0f", median(us), percentile(us, 0.99)), "-",
        "< 1000", median(us) < 1000);
}

// 100,000 reports handed on 4,096 at a time, as the serial port reads a busy
// pty, with the traffic monitor closed and then open: how long the event thread
// was away at most, and what one report costs.
void benchMonitorFlood() {
    auto pour = [](bool withMonitor) {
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
            for (int i = 0; i < kPerPass && sent < kReports; ++i, ++sent) console.controller().onReport(uint8_t(sent % 5));
            handlingUs += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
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
        return std::pair{double(longestGapMs), handlingUs / kReports};
    };
    const auto [closedGap, closedUs] = pour(false);
    const auto [openGap, openUs] = pour(true);
    row("Flood of 100,000 reports, traffic monitor open (longest event-loop gap ms / us per report)",
        fmt("%.0f / %.2f", openGap, openUs), fmt("monitor closed: %.0f / %.2f", closedGap, closedUs), "< 100 ms gap",
        openGap < 100);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && (std::string(argv[1]) == "--bare-window" || std::string(argv[1]) == "--labelled-window")) {
        QApplication app(argc, argv);
        QWidget window;
        window.resize(682, 552);
        // One line of text: what any window with text pays for the font database.
        if (std::string(argv[1]) == "--labelled-window") new QLabel("Fretlox", &window);
        window.show();
        QTimer::singleShot(0, &app, &QApplication::quit);
        return app.exec();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string dir = QCoreApplication::applicationDirPath().toStdString();
    const std::string fretlox = dir + "/fretlox";
    const std::string song = argc > 1 ? argv[1] : dir + "/twinkle-twinkle.song";

    std::fprintf(stderr, "fretlox-bench: about a minute...\n");
    benchLatency();
    benchTimers();
    benchParse();
    benchMonitorFlood();
    benchStartup(fretlox, QCoreApplication::applicationFilePath().toStdString());
    benchIdle(fretlox);
    benchNoteOverhead(song);

    std::printf("| Figure | Fretlox | Side by side | Target | Met |\n|---|---|---|---|---|\n");
    bool all = true;
    for (const Row& r : rows) {
        std::printf("| %s | %s | %s | %s | %s |\n", r.what.c_str(), r.measured.c_str(), r.baseline.c_str(),
                    r.target.c_str(), r.met ? "yes" : "no");
        all = all && r.met;
    }
    return all ? 0 : 1;
}
