// The tab window: its first paint and a scroll step for a 500-note song on
// the display server, each in a process of its own, and what it adds to the
// console's processor time while a song plays.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>
#include <sstream>

#include "bench.h"
#include "parts.h"
#include "qt/TabView.h"
#include "timeline/SongTimeline.h"

namespace fretlox::bench {
namespace {

// Notes across the whole neck, with a syllable on every other one.
Song fiveHundredNotes() {
    Song song;
    song.title = "Five hundred notes";
    for (int i = 0; i < kMaxNotes; ++i)
        song.notes.push_back({static_cast<int16_t>((i * 5) % 13), static_cast<int16_t>(i % 6 + 1),
                              static_cast<int16_t>(150 + (i % 4) * 100), i % 2 ? "" : "la"});
    return song;
}

// Notes that a widget was painted; the paint itself runs after the filter.
class PaintSeen : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) seen = true;
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
};

// From the change to the paint's end, events handled until the canvas has
// drawn and the window has been put on the display server.
double untilPainted(PaintSeen& paints, const std::function<void()>& change) {
    paints.seen = false;
    const auto t0 = Clock::now();
    change();
    while (!paints.seen && elapsedMs(t0) < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();  // the flush of what was painted
    return elapsedMs(t0);
}

std::string readLine(int fd, int timeoutMs) {
    std::string line;
    char c;
    while (line.size() < 400) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0 || read(fd, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

}  // namespace

int tabPaintHere(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TabInput input;
    input.song = fiveHundredNotes();
    input.prediction = PredictSong(input.song);
    TabView view;
    view.setTab(input);
    view.resize(1000, 320);
    PaintSeen paints;
    view.canvas()->installEventFilter(&paints);
    const double first = untilPainted(paints, [&] { view.show(); });
    QScrollBar* bar = view.findChild<QScrollArea*>("tabScroll")->horizontalScrollBar();
    std::vector<double> steps;
    for (int i = 0; i < 200; ++i) {
        // A wheel's notch: three of the scroll bar's steps.
        steps.push_back(untilPainted(paints, [&] { bar->setValue(bar->value() + 3 * bar->singleStep()); }));
    }
    // A step of the playhead while a song plays: a strip over the six lines.
    std::vector<double> strips;
    const QRect strip(400, static_cast<int>(view.rows().lineY(0)) - 14, 64, 120);
    for (int i = 0; i < 200; ++i) {
        const double cpu0 = cpuMs(RUSAGE_THREAD);
        view.canvas()->update(strip.translated(bar->value(), 0));
        QCoreApplication::processEvents();
        strips.push_back(cpuMs(RUSAGE_THREAD) - cpu0);
    }
    std::printf("%d %f %f %f %f\n", input.prediction ? 1 : 0, first, median(steps), percentile(steps, 0.95),
                median(strips));
    return 0;
}

void benchTabView(const std::string& self, const DisplayServer& display, const std::string& songPath) {
    const bool drawn = !display.screen().display.empty();
    const std::string where = drawn ? display.what() : std::string("offscreen, no display server");
    int out = -1;
    const pid_t pid = spawnOn(display.screen(), {self, "--tab-paint-here"}, &out);
    std::istringstream in(readLine(out, 60000));
    close(out);
    waitpid(pid, nullptr, 0);
    int timed = 0;
    double first = 0, stepMedian = 0, stepWorst = 0, frameCpu = 0;
    in >> timed >> first >> stepMedian >> stepWorst >> frameCpu;
    const bool ran = in && timed == 1;
    addRow("Tab of a 500-note song, first paint (its own process, " + where + "; ms)", formatFigures("%.1f", first),
           "-", "< 16", drawn && ran && first < 16);
    addRow("Tab of a 500-note song, a wheel's scroll step (" + where + "; ms, median)",
           formatFigures("%.2f", stepMedian), formatFigures("95th percentile %.2f ms", stepWorst), "< 16",
           drawn && ran && stepWorst < 16);
    addRow("Tab, one step of the playhead while a song plays (" + where + "; ms of the main thread's processor time, median)",
           formatFigures("%.3f", frameCpu), "-", "-", ran);

    const PlayFigures without = playOnDisplay(self, display.screen(), songPath, false);
    const PlayFigures with = playOnDisplay(self, display.screen(), songPath, true);
    const double added = with.cpuPercent - without.cpuPercent;
    addRow("CPU the tab adds while twinkle-twinkle plays on --simulate (" + where + "; % of a core)",
           formatFigures("%.2f", added),
           formatFigures("%.2f %% with the tab, %.2f %% without", with.cpuPercent, without.cpuPercent), "< 0.5",
           drawn && with.played && without.played && added < 0.5);
}

}  // namespace fretlox::bench
