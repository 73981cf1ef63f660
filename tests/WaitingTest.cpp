// The event thread's waits: the console's timers, the robot view's frames, and
// a look over the sources for waits that spin instead of sleeping. How close
// to its time a timer fires and what a wait costs are the benchmark's figures;
// these hold what can be held without a stopwatch: nothing early, nothing
// twice, nothing after a stop, order kept.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "QtHelpers.h"
#include "qt/FrameClock.h"
#include "qt/QtTimers.h"
#include "qt/RobotView.h"
#include "qt/SimulatedLink.h"
#include "qt/WakeTimer.h"

namespace fretlox::testing {
namespace {

using Clock = WakeTimer::Clock;
using std::chrono::milliseconds;

struct Expiry {
    TimerId id;
    Clock::time_point at;
};

// The console's timers with each expiry noted; a test may add what the
// controller would do in answer.
struct TimerRig {
    std::vector<Expiry> expiries;
    std::function<void(TimerId)> onExpiry;
    QtTimers timers{[this](TimerId id) {
        expiries.push_back({id, Clock::now()});
        if (onExpiry) onExpiry(id);
    }};

    bool fired(TimerId id) const {
        return std::any_of(expiries.begin(), expiries.end(), [id](const Expiry& e) { return e.id == id; });
    }
    bool waitFor(TimerId id) { return waitUntil([&] { return fired(id); }); }
};

TEST(QtTimers, EachFiresOnceNeverEarlyAndInTheOrderTheyAreDue) {
    TimerRig rig;
    const struct {
        TimerId id;
        int delayMs;
    } armed[] = {{TimerId::SongMoveAfterLift, 30}, {TimerId::NoteLength, 1}, {TimerId::ManualPick, 12},
                 {TimerId::HomingStage1, 3}};
    const Clock::time_point start = Clock::now();
    for (const auto& a : armed) rig.timers.arm(a.id, a.delayMs);
    ASSERT_TRUE(rig.waitFor(TimerId::SongMoveAfterLift));
    QTest::qWait(20);  // room for a second expiry that must not come

    const std::vector<TimerId> order{TimerId::NoteLength, TimerId::HomingStage1, TimerId::ManualPick,
                                     TimerId::SongMoveAfterLift};
    ASSERT_EQ(rig.expiries.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(rig.expiries[i].id, order[i]) << "expiry " << i;
        const auto& a = *std::find_if(std::begin(armed), std::end(armed), [&](auto& x) { return x.id == order[i]; });
        EXPECT_GE(rig.expiries[i].at - start, milliseconds(a.delayMs)) << a.delayMs << " ms timer came early";
        EXPECT_FALSE(rig.timers.isRunning(order[i]));
    }
}

TEST(QtTimers, ArmingAgainRestartsAndZeroOrAStopMeansNever) {
    TimerRig rig;
    rig.timers.arm(TimerId::NextNote, 5);
    const Clock::time_point rearmed = Clock::now();
    rig.timers.arm(TimerId::NextNote, 25);  // restarts: one expiry, 25 ms on
    rig.timers.arm(TimerId::NoteLength, 5);
    rig.timers.arm(TimerId::NoteLength, 0);  // never
    rig.timers.arm(TimerId::ManualPick, 5);
    rig.timers.stop(TimerId::ManualPick);
    rig.timers.arm(TimerId::SongClock, 60);  // the last word: everything before it is settled
    ASSERT_TRUE(rig.waitFor(TimerId::SongClock));

    ASSERT_EQ(rig.expiries.size(), 2u);
    EXPECT_EQ(rig.expiries[0].id, TimerId::NextNote);
    EXPECT_GE(rig.expiries[0].at - rearmed, milliseconds(25));
    EXPECT_FALSE(rig.timers.isRunning(TimerId::NoteLength));
}

TEST(QtTimers, EnableWithLastDelayWaitsAsLongAsTheLastArming) {
    TimerRig rig;
    // The next note waits 10 ms before anyone arms it.
    Clock::time_point start = Clock::now();
    rig.timers.enableWithLastDelay(TimerId::NextNote);
    ASSERT_TRUE(rig.waitFor(TimerId::NextNote));
    EXPECT_GE(rig.expiries.back().at - start, milliseconds(10));

    rig.timers.arm(TimerId::ManualPick, 15);
    rig.timers.stop(TimerId::ManualPick);
    start = Clock::now();
    rig.timers.enableWithLastDelay(TimerId::ManualPick);
    ASSERT_TRUE(rig.waitFor(TimerId::ManualPick));
    EXPECT_GE(rig.expiries.back().at - start, milliseconds(15));
}

// A handler runs to its end before the next expiry, and what it does counts:
// a timer it stops does not fire even when it was already due.
TEST(QtTimers, AnExpiryCanStopATimerThatIsAlreadyDue) {
    TimerRig rig;
    rig.onExpiry = [&](TimerId id) {
        if (id == TimerId::NoteLength) rig.timers.stop(TimerId::NextNote);
    };
    rig.timers.arm(TimerId::NoteLength, 2);
    rig.timers.arm(TimerId::NextNote, 2);
    rig.timers.arm(TimerId::SongClock, 30);
    // Both are due before the event loop looks.
    std::this_thread::sleep_for(milliseconds(5));
    ASSERT_TRUE(rig.waitFor(TimerId::SongClock));
    ASSERT_EQ(rig.expiries.size(), 2u);
    EXPECT_EQ(rig.expiries[0].id, TimerId::NoteLength);
    EXPECT_EQ(rig.expiries[1].id, TimerId::SongClock);
}

// A message box opened by a handler runs its own event loop; the other
// timers keep firing inside it.
TEST(QtTimers, TimersFireInsideAModalBoxOpenedByAnExpiry) {
    TimerRig rig;
    QEventLoop box;
    rig.onExpiry = [&](TimerId id) {
        if (id == TimerId::HomingStage1) box.exec();
        if (id == TimerId::PickHomeArm) box.quit();
    };
    rig.timers.arm(TimerId::HomingStage1, 1);
    rig.timers.arm(TimerId::PickHomeArm, 10);
    ASSERT_TRUE(rig.waitFor(TimerId::PickHomeArm));
    ASSERT_EQ(rig.expiries.size(), 2u);
    EXPECT_EQ(rig.expiries[1].id, TimerId::PickHomeArm);
}

TEST(WakeTimer, SleepsOnATimerDescriptorWhereTheSystemHasOne) {
    int wakes = 0;
    WakeTimer wake([&] { ++wakes; });
#ifdef __linux__
    EXPECT_TRUE(wake.sleepsOnTimerFd());
#endif
    wake.wakeAt(Clock::now() - milliseconds(5));  // already past: the next pass
    EXPECT_TRUE(wake.armed());
    ASSERT_TRUE(waitUntil([&] { return wakes == 1; }));
    EXPECT_FALSE(wake.armed());

    wake.wakeAt(Clock::now() + milliseconds(2));
    wake.cancel();
    QTest::qWait(15);
    EXPECT_EQ(wakes, 1) << "a cancelled wake-up came";
}

// Frames ----------------------------------------------------------------

struct FrameRig {
    std::vector<Clock::time_point> frames;
    int moreFrames = 0;  // how many frames after this one something still moves
    FrameClock clock{[this] {
        frames.push_back(Clock::now());
        return moreFrames-- > 0;
    }};
};

TEST(FrameClock, ABurstOfChangesMakesOneFrameAndFramesKeepTheirSpacing) {
    FrameRig rig;
    QTest::qWait(5);
    EXPECT_TRUE(rig.frames.empty()) << "nothing asked, nothing drawn";

    for (int i = 0; i < 200; ++i) rig.clock.request();  // 200 reports in one pass
    ASSERT_TRUE(waitUntil([&] { return !rig.clock.running(); }));
    EXPECT_EQ(rig.frames.size(), 1u);

    rig.moreFrames = 3;  // something moves for three more frames
    rig.clock.request();
    ASSERT_TRUE(waitUntil([&] { return !rig.clock.running(); }));
    ASSERT_EQ(rig.frames.size(), 5u);
    for (size_t i = 1; i < rig.frames.size(); ++i)
        EXPECT_GE(rig.frames[i] - rig.frames[i - 1], FrameClock::kFrameInterval) << "frame " << i << " too soon";
}

TEST(FrameClock, AHaltStopsTheFrames) {
    FrameRig rig;
    rig.moreFrames = 1000;
    rig.clock.request();
    ASSERT_TRUE(waitUntil([&] { return rig.frames.size() >= 2; }));
    rig.clock.halt();
    EXPECT_FALSE(rig.clock.running());
    const size_t drawn = rig.frames.size();
    QTest::qWait(3 * 17);
    EXPECT_EQ(rig.frames.size(), drawn);
}

// Counts the robot view's paints.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The selector's long way out: it moves for a good part of a second.
const CommandFrame kLongSelectorMove{1, 6, 3, 1, 200, 1, 1, 0};

TEST(RobotViewFrames, DrawsNothingWhileHiddenOrMinimisedAndCatchesUpWhenShown) {
    SimulatedLink link;
    RobotView view(link);
    PaintCounter counter;
    view.installEventFilter(&counter);

    link.write(kLongSelectorMove);
    ASSERT_TRUE(waitUntil([&] { return link.board().isMoving(link.nowUs()); }));  // once the frame is across
    QTest::qWait(40);
    EXPECT_FALSE(view.animating()) << "a hidden view keeps a frame clock running";
    EXPECT_EQ(counter.paints, 0);

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitUntil([&] { return counter.paints > 0; })) << "shown, the view draws where the robot is";
    EXPECT_TRUE(view.animating()) << "the selector still moves";

    view.showMinimized();
    ASSERT_TRUE(waitUntil([&] { return !view.animating(); })) << "a minimised view keeps drawing";
    link.write(kLongSelectorMove);
    QTest::qWait(40);
    EXPECT_FALSE(view.animating());

    view.showNormal();
    ASSERT_TRUE(waitUntil([&] { return view.animating(); }));
    view.hide();
    EXPECT_FALSE(view.animating());
}

TEST(RobotViewFrames, StopsDrawingWhenNothingMoves) {
    SimulatedLink link;
    RobotView view(link);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    link.write({1, 6, 3, 1, 2, 1, 1, 0});  // one step: 2.5 ms
    ASSERT_TRUE(waitUntil([&] { return !link.board().isMoving(link.nowUs()) && !view.animating(); }));
}

// The sources ----------------------------------------------------------------

// A wait that ends in 0 ms timers, or in whole milliseconds rounded down and
// finished by passes of the event loop, spins a core for its last part.
TEST(Sources, NoWaitEndsInASpin) {
    const std::regex spins[] = {
        std::regex(R"(\bstart\(\s*0\s*\))"),             // a 0 ms timer
        std::regex(R"(singleShot\(\s*0\s*,)"),           // the same, once
        std::regex(R"(setInterval\(\s*0\s*\))"),
        std::regex(R"(\bstart\([^;]*/\s*(1000|kMs)\b)"),  // whole ms, rounded down
        std::regex(R"(processEvents\((\s*\)|QEventLoop::AllEvents))"),  // a loop that never blocks
    };
    const std::filesystem::path src = std::filesystem::path(FRETLOX_SOURCE_DIR) / "src";
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        ++files;
        std::ifstream in(entry.path());
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            for (const std::regex& spin : spins)
                EXPECT_FALSE(std::regex_search(line, spin))
                    << entry.path().lexically_relative(src).string() << ":" << number << ": " << line;
        }
    }
    EXPECT_GT(files, 50) << "the sources were not found";
}

}  // namespace
}  // namespace fretlox::testing
