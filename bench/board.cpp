// The in-process board's wakes when two motors tick every step.
#include "parts.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "bench.h"
#include "qt/SimulatedLink.h"
#include "sim/SimulatedBoard.h"

namespace fretlox::bench {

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
}  // namespace fretlox::bench
