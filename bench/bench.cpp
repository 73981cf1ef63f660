/*
 * Holds the helpers the benchmark parts lean on: a results table in memory, rank statistics, reads
 * with a deadline, child processes, event-loop waits and processor-time readings. A part measures
 * with these and hands its figures to addRow, and rows() gives them back in that order for
 * printing. Children are forked with their settings pointed at one shared scratch folder, and
 * their output comes back through a pipe whose read end the caller owns. Code that waits for the
 * console runs the Qt event loop, since the console lives in this same process.
 */
#include "bench.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fretlox::bench {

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

namespace {
std::vector<Row> table;
}  // namespace

void addRow(std::string what, std::string measured, std::string baseline, std::string target, bool met) {
    table.push_back({std::move(what), std::move(measured), std::move(baseline), std::move(target), met});
    // Reads the text back from the table because `what` has been moved from. Progress goes to
    // stderr, apart from the table on standard output.
    std::fprintf(stderr, "  measured: %s\n", table.back().what.c_str());
}
const std::vector<Row>& rows() { return table; }

// Every argument is passed as a double, so the format may hold only floating-point conversions, at
// most four; unused arguments are ignored. Text beyond 511 characters is cut.
std::string formatFigures(const char* f, double a, double b, double c, double d) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, f, a, b, c, d);
    return buffer;
}

// The bytes are counted and dropped. The deadline covers the whole count, not each read, and no
// read asks for more than is still missing, so later bytes stay on the line.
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

// Needs a non-blocking descriptor: on a blocking one the last read would wait for more instead of
// ending the loop.
void drain(int fd) {
    uint8_t buffer[256];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

std::string scratchConfig() {
    // Built once, on the first call. Made before any fork, it gives children the parent's folder;
    // a first call inside a child would name one after the child's own pid.
    static const std::string dir = [] {
        const auto path = std::filesystem::temp_directory_path() / ("fretlox-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);  // as a runtime folder must be
        return path.string();
    }();
    return dir;
}

pid_t spawnOn(const Screen& screen, const std::vector<std::string>& args, int* out,
              const std::vector<std::pair<std::string, std::string>>& env, bool errToo) {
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
        // Set last, so the caller's values override the display and folder settings above.
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    if (out) {
        // With the parent's copy of the write end closed, a reader sees end of file once the child
        // is gone.
        close(pipeFds[1]);
        *out = pipeFds[0];
    }
    return pid;
}

pid_t spawnOffscreen(const std::vector<std::string>& args, int* out) { return spawnOn(kOffscreen, args, out); }

// Reads byte by byte so that nothing after the newline is consumed. Each byte may take 5 s; a line
// without "/dev/" gives an empty string.
std::string boardDevice(int out) {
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

void stopProcess(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QTimer stopper;  // the event that ends the wait when nothing else comes
    stopper.setSingleShot(true);
    stopper.start(timeoutMs);
    // The condition is tested before the clock, so one that holds just as time runs out still
    // counts.
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double timeProcessMs(const std::vector<std::string>& args) {
    int out = -1;
    const auto t0 = Clock::now();
    const pid_t pid = spawnOffscreen(args, &out);
    char buffer[4096];
    // Emptied to end of file before waiting: a child blocked on a full pipe would never exit.
    while (read(out, buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = elapsedMs(t0);
    close(out);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : 0;
}

double cpuMs(int who) {
    rusage use{};
    getrusage(who, &use);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(use.ru_utime) + ms(use.ru_stime);
}

double processCpuMs(pid_t pid) {
    double ns = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    // Sums the first schedstat field, run time in nanoseconds, over the threads now listed; a
    // process already gone gives 0.
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "schedstat");
        double runNs = 0;
        if (stat >> runNs) ns += runNs;
    }
    return ns / 1e6;
}

ConsoleOnPty::ConsoleOnPty(bool monitor) {
    pty.open();
    // Set before start, so a box raised while starting cannot hold up the run.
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

DisplayServer::DisplayServer(bool ownOnly) {
    if (const char* d = std::getenv("DISPLAY"); d && *d && !ownOnly) {
        screen_.display = d;
        // pid_ stays -1 here, so the destructor leaves the user's server running.
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // Xvfb picks a free display itself and writes its number to the pipe once it is ready, so
        // "99" and a newline become ":99" below.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               "-br", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Otherwise a failed exec would show only after the 10 s poll, not at once as end of file.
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

DisplayServer::~DisplayServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace fretlox::bench
