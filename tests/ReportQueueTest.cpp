// The board's report queue is 256 bytes, as the firmware's is: step ticks
// beyond its room drop, end reports never do.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/SimulatedBoard.h"

namespace fretlox {
namespace {

constexpr double kByteUs = 1e6 / 960;

struct Flood {
    std::vector<BoardReport> reports;
    int dropped = 0;
};

Flood run(std::initializer_list<CommandFrame> frames) {
    SimulatedBoard board;  // the real line: 960 bytes a second
    for (const CommandFrame& f : frames) board.receive(f, 0);
    Flood out;
    out.reports = board.advanceTo(30'000'000);
    out.dropped = board.ticksDropped();
    return out;
}

int count(const Flood& f, int code) {
    return static_cast<int>(std::count_if(f.reports.begin(), f.reports.end(), [&](const BoardReport& r) { return r.code == code; }));
}

TEST(ReportQueue, TicksTheLineCanCarryAllGetThrough) {
    const Flood f = run({{31, 6, 5, 9, 105, 4, 1, 0}});  // carriage 2144 steps, 800 ticks a second
    EXPECT_EQ(f.dropped, 0);
    EXPECT_EQ(count(f, 2), 2144);
    EXPECT_EQ(f.reports.back().code, 127);
}

TEST(ReportQueue, BeyondTheLineTicksDropAndEndReportsStillCome) {
    // Selector and carriage together: 1,200 ticks a second against 960.
    const Flood f = run({{31, 6, 5, 9, 105, 4, 1, 0}, {31, 6, 3, 5, 26, 1, 1, 0}});
    const int ticks = count(f, 1) + count(f, 2);
    EXPECT_GT(f.dropped, 0);
    EXPECT_EQ(ticks + f.dropped, 2144 + 1045);
    EXPECT_EQ(count(f, 255), 1);
    EXPECT_EQ(count(f, 127), 1);
    // The carriage's last step falls 8 bytes + 2.68 s in; its 127 waits
    // behind no more than the queue's 240 ticks and the byte on the line.
    const auto end127 = std::find_if(f.reports.begin(), f.reports.end(), [](const BoardReport& r) { return r.code == 127; });
    const double lastStep = 2 * 8 * kByteUs + 2144 / 800.0 * 1e6;
    EXPECT_LE(end127->atUs, lastStep + (SimulatedBoard::kTickRoom + 2) * kByteUs);
    // And the line was never idle while ticks waited: back to back to the end.
    for (size_t i = 1; i < f.reports.size(); ++i) {
        if (f.reports[i].atUs > 1'000'000) {
            EXPECT_NEAR(f.reports[i].atUs - f.reports[i - 1].atUs, kByteUs, 1.0);
        }
    }
}

}  // namespace
}  // namespace fretlox
