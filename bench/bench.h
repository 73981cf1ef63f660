// What every part of fretlox-bench shares: the table it prints, the
// statistics, starting and stopping the programs it times, the console on a
// pseudo-terminal, processor time, and the display server.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qt/ConsoleApp.h"
#include "sim/PseudoTerminal.h"

namespace fretlox::bench {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p);
double median(const std::vector<double>& v);
double elapsedUs(Clock::time_point since);
double elapsedMs(Clock::time_point since);

// One line of the printed table.
struct Row {
    std::string what, measured, baseline, target;
    bool met;
};
void addRow(std::string what, std::string measured, std::string baseline, std::string target, bool met);
const std::vector<Row>& rows();

std::string formatFigures(const char* f, double a, double b = 0, double c = 0, double d = 0);

// True once all n bytes have come, false when the time is up first.
bool readExactly(int fd, size_t n, int timeoutMs);
// Whatever is waiting on the board end, read and dropped.
void drain(int fd);

// Every process the bench starts keeps its settings in a folder of its own,
// so the operator's remembered port and places stay as they were.
std::string scratchConfig();

// Where a started program draws: offscreen, or on the display server
// `display` with the xcb platform.
struct Screen {
    std::string display;  // empty: offscreen
};
inline const Screen kOffscreen{};

// Started from exec as a user would start it, with its settings in the
// scratch folder; its standard output (or with `errToo`, its standard error
// as well) on a pipe when `out` is given.
pid_t spawnOn(const Screen& screen, const std::vector<std::string>& args, int* out = nullptr,
              const std::vector<std::pair<std::string, std::string>>& env = {}, bool errToo = false);
pid_t spawnOffscreen(const std::vector<std::string>& args, int* out = nullptr);
// The device path fretlox-board prints on its first line on `out`.
std::string boardDevice(int out);
void stopProcess(pid_t pid);
// From exec to exit of a program run to its end, its output thrown away
// (ms); 0 when it failed.
double timeProcessMs(const std::vector<std::string>& args);

// Runs the program's event loop for that long.
void runFor(int ms);
// Runs the program's event loop, blocking between events, until done() or
// the time is up; true when done() came first.
bool runUntil(const std::function<bool()>& done, int timeoutMs);

// Processor time of this process, or of the calling thread alone, in ms.
double cpuMs(int who = RUSAGE_SELF);
// Processor time of a process so far, all its threads, in ms.
double processCpuMs(pid_t pid);

// The console as `fretlox --port` starts it, on a pty, in the bench's
// process, offscreen, its window shown, the start-up frames taken off the
// line; boxes are answered at once.
struct ConsoleOnPty {
    PseudoTerminal pty;
    ConsoleApp console;

    explicit ConsoleOnPty(bool monitor = false);
};

// A display server for the figures that need one: the one in DISPLAY, else
// (or always, with `ownOnly`) an Xvfb of the bench's own, its screen black
// where no window has drawn, stopped with the bench.
class DisplayServer {
public:
    explicit DisplayServer(bool ownOnly = false);
    ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    // Empty display when there is none and Xvfb would not start.
    const Screen& screen() const { return screen_; }
    std::string what() const { return own() ? "on Xvfb with xcb" : "on the display " + screen_.display + " with xcb"; }
    bool own() const { return pid_ > 0; }

private:
    Screen screen_;
    pid_t pid_ = -1;
};

}  // namespace fretlox::bench
