// fretlox-bench: measures the console against side-by-side baselines in the
// same run and prints one table. Run with ./dev bench.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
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
#include "qt/ConsoleApp.h"
#include "qt/QtTimers.h"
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

std::string formatFigures(const char* f, double a, double b = 0, double c = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, f, a, b, c);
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

// Writes one report byte on the board's end and times the 16 bytes of answer.
std::vector<double> timeRoundTrips(int boardFd, int count) {
    std::vector<double> us;
    for (int i = 0; i < count; ++i) {
        const uint8_t code = 100;
        const auto t0 = Clock::now();
        if (write(boardFd, &code, 1) != 1) break;
        if (!readExactly(boardFd, 16, 2000)) break;
        us.push_back(elapsedUs(t0));
    }
    return us;
}

// The console: real serial link, controller not initialised, so every 100
// answers with the two frames of homing stage 2.
std::vector<double> timeConsoleRoundTrips(int rounds) {
    PseudoTerminal pty;
    pty.open();
    QuietConsole screen;
    SerialPortLink link;
    std::unique_ptr<Controller> controller;
    QtTimers timers([&](TimerId id) { controller->onTimer(id); });
    controller = std::make_unique<Controller>(link, timers, screen);
    link.setReportHandler([&](uint8_t code) { controller->onReport(code); });
    link.open(QString::fromStdString(pty.devicePath()));
    std::vector<double> us;
    std::atomic<bool> done{false};
    std::thread driver([&] {
        us = timeRoundTrips(pty.boardFd(), rounds);
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    driver.join();
    link.close();
    return us;
}

// The baseline: a bare C reflector on a pty that answers each byte with 16.
std::vector<double> timeReflectorRoundTrips(int rounds) {
    PseudoTerminal pty;
    pty.open();
    std::atomic<bool> stop{false};
    std::thread reflector([&] {
        uint8_t byte, answer[16] = {};
        while (!stop) {
            pollfd p{pty.deviceFd(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            if (read(pty.deviceFd(), &byte, 1) == 1) (void)!write(pty.deviceFd(), answer, sizeof answer);
        }
    });
    const std::vector<double> us = timeRoundTrips(pty.boardFd(), rounds);
    stop = true;
    reflector.join();
    return us;
}

void benchLatency() {
    constexpr int kRounds = 400;
    const std::vector<double> ours = timeConsoleRoundTrips(kRounds);
    const std::vector<double> theirs = timeReflectorRoundTrips(kRounds);
    const double ratio = median(ours) / std::max(1.0, median(theirs));
    addRow("Report to frames on a pty (median / p99 us)",
           formatFigures("%.0f / %.0f", median(ours), percentile(ours, 0.99)),
           formatFigures("C reflector %.0f / %.0f, ratio %.2f", median(theirs), percentile(theirs, 0.99), ratio),
           "ratio <= 2 (goal 1.5)", ratio <= 2 && ours.size() == kRounds);
}

// How far from its delay one timer fires, in ms.
double measureTimerError(int delayMs) {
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
    return std::abs(firedNs / 1e6 - delayMs);
}

void benchTimers() {
    std::vector<double> errors;
    for (const auto& [delayMs, count] : {std::pair{1, 60}, {100, 12}, {400, 5}, {600, 5}})
        for (int i = 0; i < count; ++i) errors.push_back(measureTimerError(delayMs));
    const double med = median(errors), p99 = percentile(errors, 0.99);
    addRow("Timer error, 1/100/400/600 ms (median / p99 ms)", formatFigures("%.3f / %.3f", med, p99),
           "requested delay", "<= 0.5 / <= 2", med <= 0.5 && p99 <= 2);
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
    // The board and the line answer at once, so what is left is the console's.
    SimulatedBoard::Rates instant{1e9, 1e9, 1e9, 1e9, 0};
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
    link.setReportHandler([&](uint8_t code) { controller->onReport(code); });
    controller->startUp();
    controller->applyEnableMotors(true);  // the board's drivers ignore the motors while off
    controller->startHoming();
    while (!controller->snapshot().initialised) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    controller->loadSong();
    const int notes = controller->snapshot().noteCount;
    counted.waitedMs = 0;
    const auto t0 = Clock::now();
    controller->playSong();
    while (screen.status != kSongPlayedText) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double wallMs = elapsedMs(t0);
    const double perNote = (wallMs - counted.waitedMs) / std::max(1, notes);
    addRow("Per-note overhead, " + std::to_string(notes) + "-note song (ms)", formatFigures("%.3f", perNote),
           formatFigures("%.0f ms of delays in %.0f ms wall", counted.waitedMs, wallMs), "< 1", perNote < 1);
}

pid_t spawnOffscreen(const std::vector<std::string>& args) {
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

void stopProcess(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// From the start of the process to the seven start-up frames on the line; 0
// when they do not all come.
double timeStartUpMs(const std::string& fretlox) {
    PseudoTerminal pty;
    pty.open();
    const auto t0 = Clock::now();
    const pid_t pid = spawnOffscreen({fretlox, "--port", pty.devicePath()});
    const bool ok = readExactly(pty.boardFd(), 56, 10000);
    const double ms = ok ? elapsedMs(t0) : 0;
    stopProcess(pid);
    return ms;
}

double timeProcessMs(const std::vector<std::string>& args) {
    const auto t0 = Clock::now();
    waitpid(spawnOffscreen(args), nullptr, 0);
    return elapsedMs(t0);
}

void benchStartup(const std::string& fretlox, const std::string& self) {
    std::vector<double> ours, bare, labelled;
    for (int i = 0; i < 7; ++i) {
        if (const double ms = timeStartUpMs(fretlox); ms > 0) ours.push_back(ms);
        bare.push_back(timeProcessMs({self, "--bare-window"}));
        labelled.push_back(timeProcessMs({self, "--labelled-window"}));
    }
    const double ratio = median(ours) / std::max(0.001, median(bare));
    addRow("Start-up to the 7th frame (median ms)", formatFigures("%.1f", median(ours)),
           formatFigures("bare Qt window %.1f, ratio %.2f; with one label %.1f", median(bare), ratio,
                         median(labelled)),
           "<= 1.3x bare", ratio <= 1.3 && ours.size() == 7);
}

// User and system time of a process so far, in clock ticks.
long long readCpuTicks(pid_t pid) {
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
}

long readPeakResidentKiB(pid_t pid) {
    long peakKiB = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) peakKiB = std::stol(line.substr(6));
    return peakKiB;
}

void benchIdle(const std::string& fretlox) {
    PseudoTerminal pty;
    pty.open();
    const pid_t pid = spawnOffscreen({fretlox, "--port", pty.devicePath()});
    readExactly(pty.boardFd(), 56, 10000);
    const long long before = readCpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long long after = readCpuTicks(pid);
    const long peakKiB = readPeakResidentKiB(pid);
    stopProcess(pid);
    const double cpuPercent = 100.0 * double(after - before) / (10.0 * sysconf(_SC_CLK_TCK));
    addRow("Idle CPU over 10 s / peak resident memory",
           formatFigures("%.2f %% / %.1f MB", cpuPercent, peakKiB / 1024.0), "-", "< 0.2 % / < 80 MB",
           cpuPercent < 0.2 && peakKiB < 80 * 1024);
}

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
    addRow("Parsing a 500-note song (median / p99 us)",
           formatFigures("%.0f / %.0f", median(us), percentile(us, 0.99)), "-", "< 1000", median(us) < 1000);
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

// With the traffic monitor closed and then open: how long the event thread
// was away at most, and what one report costs.
void benchMonitorFlood() {
    const FloodFigures closed = pourReports(false);
    const FloodFigures open = pourReports(true);
    addRow("Flood of 100,000 reports, traffic monitor open (longest event-loop gap ms / us per report)",
           formatFigures("%.0f / %.2f", open.longestGapMs, open.usPerReport),
           formatFigures("monitor closed: %.0f / %.2f", closed.longestGapMs, closed.usPerReport), "< 100 ms gap",
           open.longestGapMs < 100);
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
    SoundOutput sound(sink, [&] { return sink.room(); });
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
Song threeMinuteSong() {
    std::string text = "Title: Three minutes\r\nfree\r\nfree\r\n";
    for (int i = 0; i < 75; ++i)
        text += std::to_string((i * 5) % 13) + "\t" + std::to_string(1 + (i * 7) % 6) + "\t400\tla;\r\n";
    return std::get<Song>(ParseSong(text));
}

// fretlox-render's work on a three-minute song: play it in virtual time,
// render the strings and write the WAV file.
void benchRenderSpeed() {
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
    addRow("Rendering a " + FormatMinutes(sound.soundMs) + " song to WAV (x real time)",
           formatFigures("%.0f", speed),
           formatFigures("%.0f ms in all, of which %.0f ms playing it in virtual time", median(wallMs), median(playMs)),
           ">= 50", sound.written && speed >= 50);
}

// The start-up baselines: a bare window, and one with a line of text, which
// is what any window with text pays for the font database.
int showBaselineWindow(int argc, char* argv[], bool labelled) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(682, 552);
    if (labelled) new QLabel("Fretlox", &window);
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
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
    if (mode == "--bare-window" || mode == "--labelled-window")
        return showBaselineWindow(argc, argv, mode == "--labelled-window");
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
    benchLiveSound();
    benchRenderSpeed();
    return printTable() ? 0 : 1;
}
