// The event thread's waits: the console's timers, the robot view's frames, and
// a look over the sources for waits that spin instead of sleeping. How close
// to its time a timer fires and what a wait costs are the benchmark's figures;
// these hold, on a stepped clock, what can be held without a stopwatch: each
// at its time, nothing twice, nothing after a stop, order kept.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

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
    int64_t atMs;  // on the stepped clock, from the rig's start
};

// The console's timers on a stepped clock, with each expiry noted; a test
// may add what the controller would do in answer.
struct TimerRig {
    SteppedClock clock;
    const Clock::time_point start = clock.now();
    std::vector<Expiry> expiries;
    std::function<void(TimerId)> onExpiry;
    QtTimers timers{[this](TimerId id) {
                        expiries.push_back({id, sinceStartMs()});
                        if (onExpiry) onExpiry(id);
                    },
                    clock};

    int64_t sinceStartMs() const {
        return std::chrono::duration_cast<milliseconds>(clock.now() - start).count();
    }
    std::vector<TimerId> ids() const {
        std::vector<TimerId> out;
        for (const Expiry& e : expiries) out.push_back(e.id);
        return out;
    }
};

TEST(QtTimers, EachFiresOnceAtItsTimeAndInTheOrderTheyAreDue) {
    TimerRig rig;
    rig.timers.arm(TimerId::SongMoveAfterLift, 30);
    rig.timers.arm(TimerId::NoteLength, 1);
    rig.timers.arm(TimerId::ManualPick, 12);
    rig.timers.arm(TimerId::HomingStage1, 3);
    rig.clock.advanceMs(100);  // room for a second expiry that must not come

    ASSERT_EQ(rig.expiries.size(), 4u);
    const Expiry expected[] = {{TimerId::NoteLength, 1}, {TimerId::HomingStage1, 3}, {TimerId::ManualPick, 12},
                               {TimerId::SongMoveAfterLift, 30}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.expiries[i].id, expected[i].id) << "expiry " << i;
        EXPECT_EQ(rig.expiries[i].atMs, expected[i].atMs) << "expiry " << i;
        EXPECT_FALSE(rig.timers.isRunning(expected[i].id));
    }
    EXPECT_EQ(rig.timers.nowMs(), 100);
}

TEST(QtTimers, TwoDueAtOnceFireInTheOrderTheyWereArmed) {
    TimerRig rig;
    rig.timers.arm(TimerId::NoteLength, 5);
    rig.timers.arm(TimerId::NextNote, 5);
    rig.timers.arm(TimerId::ManualPick, 5);
    rig.clock.advanceMs(5);
    EXPECT_EQ(rig.ids(), (std::vector<TimerId>{TimerId::NoteLength, TimerId::NextNote, TimerId::ManualPick}));
}

TEST(QtTimers, ArmingAgainRestartsAndZeroOrAStopMeansNever) {
    TimerRig rig;
    rig.timers.arm(TimerId::NextNote, 5);
    rig.clock.advanceMs(2);
    rig.timers.arm(TimerId::NextNote, 25);  // restarts: one expiry, 25 ms on
    rig.timers.arm(TimerId::NoteLength, 5);
    rig.timers.arm(TimerId::NoteLength, 0);  // never
    rig.timers.arm(TimerId::ManualPick, 5);
    rig.timers.stop(TimerId::ManualPick);
    rig.clock.advanceMs(200);

    ASSERT_EQ(rig.expiries.size(), 1u);
    EXPECT_EQ(rig.expiries[0].id, TimerId::NextNote);
    EXPECT_EQ(rig.expiries[0].atMs, 27);
    EXPECT_FALSE(rig.timers.isRunning(TimerId::NoteLength));
    EXPECT_EQ(rig.clock.waiting(), 0) << "nothing left to wake for";
}

TEST(QtTimers, EnableWithLastDelayWaitsAsLongAsTheLastArming) {
    TimerRig rig;
    // The next note waits 10 ms before anyone arms it.
    rig.timers.enableWithLastDelay(TimerId::NextNote);
    rig.clock.advanceMs(9);
    EXPECT_TRUE(rig.expiries.empty());
    rig.clock.advanceMs(1);
    ASSERT_EQ(rig.expiries.size(), 1u);
    EXPECT_EQ(rig.expiries.back().atMs, 10);

    rig.timers.arm(TimerId::ManualPick, 15);
    rig.timers.stop(TimerId::ManualPick);
    rig.timers.enableWithLastDelay(TimerId::ManualPick);
    rig.clock.advanceMs(20);
    ASSERT_EQ(rig.expiries.size(), 2u);
    EXPECT_EQ(rig.expiries.back().atMs, 25);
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
    rig.clock.advanceMs(50);  // both are due before the timers look
    EXPECT_EQ(rig.ids(), (std::vector<TimerId>{TimerId::NoteLength, TimerId::SongClock}));
}

// A message box opened by a handler runs its own event loop; the other
// timers keep firing inside it. Here the box lets 20 ms pass.
TEST(QtTimers, TimersFireInsideAModalBoxOpenedByAnExpiry) {
    TimerRig rig;
    bool insideTheBox = false;
    std::vector<bool> inside;
    rig.onExpiry = [&](TimerId id) {
        inside.push_back(insideTheBox);
        if (id != TimerId::HomingStage1) return;
        insideTheBox = true;
        rig.clock.advanceMs(20);
        insideTheBox = false;
    };
    rig.timers.arm(TimerId::HomingStage1, 1);
    rig.timers.arm(TimerId::PickHomeArm, 10);
    rig.clock.advanceMs(50);
    EXPECT_EQ(rig.ids(), (std::vector<TimerId>{TimerId::HomingStage1, TimerId::PickHomeArm}));
    EXPECT_EQ(inside, (std::vector<bool>{false, true}));
    EXPECT_EQ(rig.expiries[1].atMs, 10);
}

// Its subject is the real timer descriptor, so this test waits on the wall
// clock: a few milliseconds.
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

    const Clock::time_point due = Clock::now() + milliseconds(3);
    wake.wakeAt(due);
    ASSERT_TRUE(waitUntil([&] { return wakes == 2; }));
    EXPECT_GE(Clock::now(), due) << "the wake-up came early";
}

// Frames ----------------------------------------------------------------

struct FrameRig {
    SteppedClock clock;
    std::vector<Clock::time_point> frames;
    int moreFrames = 0;  // how many frames after this one something still moves
    FrameClock frameClock{[this] {
                              frames.push_back(clock.now());
                              return moreFrames-- > 0;
                          },
                          clock};
};

TEST(FrameClock, ABurstOfChangesMakesOneFrameAndFramesKeepTheirSpacing) {
    FrameRig rig;
    rig.clock.advanceMs(5);
    EXPECT_TRUE(rig.frames.empty()) << "nothing asked, nothing drawn";

    for (int i = 0; i < 200; ++i) rig.frameClock.request();  // 200 reports in one pass
    rig.clock.advanceMs(0);
    EXPECT_EQ(rig.frames.size(), 1u) << "the first frame after a quiet spell comes at once";
    rig.clock.advanceMs(100);
    EXPECT_FALSE(rig.frameClock.running());
    EXPECT_EQ(rig.frames.size(), 1u);

    rig.moreFrames = 3;  // something moves for three more frames
    const Clock::time_point asked = rig.clock.now();
    rig.frameClock.request();
    rig.clock.advanceMs(200);
    EXPECT_FALSE(rig.frameClock.running());
    ASSERT_EQ(rig.frames.size(), 5u);
    EXPECT_EQ(rig.frames[1], asked) << "after a quiet spell the frame comes at once";
    for (size_t i = 2; i < rig.frames.size(); ++i)
        EXPECT_EQ(rig.frames[i] - rig.frames[i - 1], FrameClock::kFrameInterval) << "frame " << i;
}

TEST(FrameClock, AskedWithinAFramesTimeItWaitsForTheRestOfIt) {
    FrameRig rig;
    rig.frameClock.request();
    rig.clock.advanceMs(0);
    ASSERT_EQ(rig.frames.size(), 1u);
    rig.clock.advanceMs(5);
    rig.frameClock.request();
    rig.clock.advanceMs(5);
    EXPECT_EQ(rig.frames.size(), 1u);
    rig.clock.advanceMs(100);
    ASSERT_EQ(rig.frames.size(), 2u);
    EXPECT_EQ(rig.frames[1] - rig.frames[0], FrameClock::kFrameInterval);
}

TEST(FrameClock, AHaltStopsTheFrames) {
    FrameRig rig;
    rig.moreFrames = 1000;
    rig.frameClock.request();
    rig.clock.advanceMs(20);
    ASSERT_EQ(rig.frames.size(), 2u);
    rig.frameClock.halt();
    EXPECT_FALSE(rig.frameClock.running());
    rig.clock.advanceMs(3 * 17);
    EXPECT_EQ(rig.frames.size(), 2u);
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

// The board and the view on one stepped clock; showing a window waits for
// the window system, not for the clock.
TEST(RobotViewFrames, DrawsNothingWhileHiddenOrMinimisedAndCatchesUpWhenShown) {
    SteppedClock clock;
    SimulatedLink link(SimulatedBoard::Rates{}, clock);
    RobotView view(link, clock);
    PaintCounter counter;
    view.installEventFilter(&counter);

    link.write(kLongSelectorMove);
    clock.advanceMs(20);  // the frame is across: the selector moves
    ASSERT_TRUE(link.board().isMoving(link.nowUs()));
    clock.advanceMs(40);
    EXPECT_FALSE(view.animating()) << "a hidden view keeps a frame clock running";
    EXPECT_EQ(counter.paints, 0);

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    clock.advanceMs(20);
    EXPECT_GT(counter.paints, 0) << "shown, the view draws where the robot is";
    EXPECT_TRUE(view.animating()) << "the selector still moves";

    view.showMinimized();
    QCoreApplication::processEvents();
    clock.advanceMs(20);
    EXPECT_FALSE(view.animating()) << "a minimised view keeps drawing";
    link.write(kLongSelectorMove);
    clock.advanceMs(40);
    EXPECT_FALSE(view.animating());

    view.showNormal();
    QCoreApplication::processEvents();
    clock.advanceMs(20);
    EXPECT_TRUE(view.animating());
    view.hide();
    EXPECT_FALSE(view.animating());
}

TEST(RobotViewFrames, StopsDrawingWhenNothingMoves) {
    SteppedClock clock;
    SimulatedLink link(SimulatedBoard::Rates{}, clock);
    RobotView view(link, clock);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    link.write({1, 6, 3, 1, 2, 1, 1, 0});  // one step: 2.5 ms
    clock.advanceMs(100);
    EXPECT_FALSE(link.board().isMoving(link.nowUs()));
    EXPECT_FALSE(view.animating());
    EXPECT_EQ(clock.waiting(), 0) << "nothing moves, nothing wakes";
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
