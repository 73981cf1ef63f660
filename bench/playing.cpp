// Playing songs: the console's processor time on the display server and
// over a pty, the robot view's repaints, and the per-note overhead.
#include "parts.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <sstream>

#include "bench.h"
#include "core/Controller.h"
#include "core/Messages.h"
#include "qt/QtTimers.h"
#include "qt/RobotView.h"
#include "qt/SimulatedLink.h"
#include "timeline/QuietConsole.h"

namespace fretlox::bench {

namespace {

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

}  // namespace

PlayFigures playOnDisplay(const std::string& self, const Screen& screen, const std::string& song, bool tab) {
    int out = -1;
    std::vector<std::string> args{self, "--play-here", song};
    if (tab) args.push_back("--tab");
    const pid_t pid = spawnOn(screen, args, &out);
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

// fretlox-bench --play-here SONG: the console on --simulate in this process,
// on whatever platform it was started with; the figures on one line.
int playHere(int argc, char* argv[]) {
    QApplication app(argc, argv);
    StartOptions simulated;
    simulated.simulate = true;
    simulated.tabView = argc > 3 && std::string(argv[3]) == "--tab";
    const PlayFigures f = playSong(simulated, argv[2]);
    std::printf("%d %f %f %f %f %d\n", f.played ? 1 : 0, f.cpuPercent, f.busiestSecondPercent, f.switchesPerSecond,
                f.wallMs, f.peakPaintsPerSecond);
    return 0;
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
    overPty.port = QString::fromStdString(boardDevice(out));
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
}  // namespace fretlox::bench
