// Start-up: to the seven frames on the wire, and to the first paint.
#include "parts.h"

#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench.h"

namespace fretlox::bench {

namespace {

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
}  // namespace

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
}  // namespace fretlox::bench
