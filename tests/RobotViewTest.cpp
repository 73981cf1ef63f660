#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTest>

#include "ConsoleRig.h"
#include "Pty.h"
#include "QtHelpers.h"
#include "Rig.h"
#include "core/motion/RobotBelief.h"
#include "qt/ConsoleApp.h"
#include "qt/RobotView.h"
#include "qt/SimulatedLink.h"

namespace fretlox::testing {
namespace {

// The console on a real robot's port (a pseudo-terminal), no model board.
class RobotViewForARealRobot : public ::testing::Test {
protected:
    void start(bool robotView) {
        ASSERT_TRUE(pty.ok());
        StartOptions options;
        options.port = pty.device();
        options.portGiven = true;
        options.robotView = robotView;
        app.start(options, nullptr);
    }
    Pty pty;
    ConsoleRig rig{ConsoleRig::Link::Own, ConsoleRig::Time::Wall};
    ConsoleApp& app = rig.app;
};

// Ctrl+R opens the robot view, which draws where the console believes the
// mechanism stands, known once homing has told it, and following the frames
// from there.
TEST_F(RobotViewForARealRobot, DrawsTheConsolesBeliefFromItsFrames) {
    start(false);
    ASSERT_EQ(app.robotView(), nullptr) << "no model board, no view unless asked";
    app.show();
    QShortcut* ctrlR = nullptr;
    for (QShortcut* s : app.window().findChildren<QShortcut*>())
        if (s->key() == QKeySequence("Ctrl+R")) ctrlR = s;
    ASSERT_NE(ctrlR, nullptr) << "Ctrl+R opens the robot view";
    emit ctrlR->activated();
    ASSERT_NE(app.robotView(), nullptr);
    RobotView& view = *app.robotView();
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.statusLine().startsWith("Where the robot stands is not known")) << view.statusLine().toStdString();

    // The board's answers to every homing stage, as a robot would send them.
    Controller& c = app.controller();
    c.applyEnableMotors(true);
    answerHoming(c, [&](int64_t) { c.onTimer(TimerId::HomingStage1); });
    EXPECT_TRUE(view.statusLine().startsWith("Carriage 0 steps (fret 1.0)   Selector 0 steps (string 1.0)"))
        << view.statusLine().toStdString();

    c.selectMode(Mode::Manual);
    answerHoming(c, [&](int64_t) { c.onTimer(TimerId::HomingStage1); });
    c.fretboardClick(5, 3);  // fret 5, string 3
    c.onReport(200);
    c.onTimer(TimerId::ManualMoveAfterLift);
    EXPECT_TRUE(view.statusLine().startsWith("Carriage 160 steps (fret 5.0)   Selector 35 steps (string 3.0)"))
        << view.statusLine().toStdString();
}

// A carriage driven off the neck is drawn at its edge with an arrow, never as
// if it stood on fret 1; the arrow is on the side it went.
TEST(RobotViewBeyondTheNeck, DrawsAnArrowOnTheSideTheCarriageWent) {
    struct Case {
        const char* name;
        int steps;
        int16_t direction;  // 1: towards fret 1; 5: towards fret 12
        bool leftEdge;
    };
    for (const Case& c : {Case{"before fret 1", 700, 1, true}, Case{"past fret 12", 2400, 5, false}}) {
        RobotBelief belief;
        belief.frameSent({27, 6, 5, 100, 100, 5, 1, 0});  // the carriage's homing run: at its switch
        belief.frameSent({29, 6, 3, 100, 100, 3, 1, 0});  // the selector's
        CommandFrame move{31, 6, 5, 0, 0, static_cast<uint8_t>(c.direction), 1, 0};
        move[3] = static_cast<uint8_t>(c.steps / 255 + 1);
        move[4] = static_cast<uint8_t>(c.steps % 255 + 1);
        belief.frameSent(move);
        RobotView view(belief);
        view.resize(900, 300);
        const QImage image = view.grab().toImage();
        // The arrow's colour, in the band beside the neck on each side.
        const auto arrowIn = [&](int x0, int x1) {
            for (int x = x0; x < x1; ++x)
                for (int y = 50; y < 200; ++y)
                    if (image.pixelColor(x, y) == QColor(255, 200, 80)) return true;
            return false;
        };
        EXPECT_EQ(arrowIn(40, 62), c.leftEdge) << c.name;
        EXPECT_EQ(arrowIn(900 - 112, 900 - 95), !c.leftEdge) << c.name;
        if (std::getenv("FRETLOX_SAVE_VIEW")) image.save(QString("/tmp/beyond-%1.png").arg(c.leftEdge));
    }
}

TEST_F(RobotViewForARealRobot, OpensAtStartWithTheOption) {
    start(true);
    app.show();
    ASSERT_NE(app.robotView(), nullptr);
    EXPECT_TRUE(app.robotView()->isVisible());
}

// While the carriage runs up the neck, a frame draws again only where the
// carriage was and is, the picker, the status line and the warnings: never
// the whole neck.
TEST(RobotViewFrames, DrawsAgainOnlyThePartsThatMove) {
    struct Regions : QObject {
        std::vector<QRegion> painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted.push_back(static_cast<QPaintEvent*>(event)->region());
            return false;
        }
    } regions;
    SimulatedLink link;
    RobotView view(link);
    view.installEventFilter(&regions);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitUntil([&] { return !regions.painted.empty(); }));
    const size_t first = regions.painted.size();
    link.write({1, 6, 1, 1, 1, 1, 1, 0});      // drivers on
    link.write({1, 6, 5, 1, 200, 4, 1, 0});    // the carriage, 199 steps up the neck
    ASSERT_TRUE(waitUntil([&] { return link.board().isMoving(link.nowUs()); }));
    ASSERT_TRUE(waitUntil([&] { return !link.board().isMoving(link.nowUs()); }, 5000));
    QTest::qWait(50);
    ASSERT_GT(regions.painted.size(), first + 3) << "the move was drawn frame by frame";
    const auto area = [](const QRegion& r) {
        long long sum = 0;
        for (const QRect& rect : r) sum += static_cast<long long>(rect.width()) * rect.height();
        return sum;
    };
    const long long whole = static_cast<long long>(view.width()) * view.height();
    QRegion all;
    for (size_t i = first; i < regions.painted.size(); ++i) {
        EXPECT_LT(area(regions.painted[i]), whole / 2) << "frame " << i << " drew " << area(regions.painted[i]);
        all += regions.painted[i];
    }
    // What was drawn follows the carriage from fret 1 a good way up the neck.
    EXPECT_GT(all.boundingRect().width(), view.width() / 3);
}

// A frame draws a text again only when it reads otherwise than drawn. While
// the presser goes down the status line says "moving" throughout; while the
// carriage runs up the neck it changes at each frame. Either way the
// warnings beside the title read the same, and the sound controls over them
// are not drawn again. What the frames leave on the screen, the console's
// belief moved meanwhile, is what a whole paint of the view draws.
TEST(RobotViewFrames, DrawTheTextsAgainOnlyWhenTheyReadOtherwise) {
    struct PaintLog : QObject {
        struct Paint {
            QRegion region;
            QString status;
        };
        const RobotView* view = nullptr;
        std::vector<Paint> paints;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                paints.push_back({static_cast<QPaintEvent*>(event)->region(), view ? view->statusLine() : QString()});
            return false;
        }
    };
    struct Case {
        const char* name;
        CommandFrame move;
        int mostStatusPaints;  // -1: as many as the frames
    };
    const Case cases[] = {
        {"the presser, 219 steps down", {1, 6, 17, 1, 220, 16, 1, 0}, 2},  // "moving", then "down"
        {"the carriage, 199 steps up the neck", {1, 6, 5, 1, 200, 4, 1, 0}, -1},
    };
    for (const Case& c : cases) {
        SteppedClock clock;
        SimulatedLink link(SimulatedBoard::Rates{}, clock);
        RobotView view(link, clock);
        PaintLog onView, onBox, onButton;
        onView.view = &view;
        view.installEventFilter(&onView);
        view.findChild<QCheckBox*>("soundBox")->installEventFilter(&onBox);
        view.findChild<QPushButton*>("saveSoundButton")->installEventFilter(&onButton);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        link.write({1, 6, 1, 1, 1, 1, 1, 0});  // drivers on
        clock.advanceMs(500);
        ASSERT_FALSE(onBox.paints.empty()) << "the controls are drawn with the view";
        onView.paints.clear();
        onBox.paints.clear();
        onButton.paints.clear();

        // The console believes the mechanism stands at its switches; mid-move
        // its ring goes across the strings without the carriage.
        RobotBelief belief;
        belief.frameSent({27, 6, 5, 100, 100, 5, 1, 0});
        belief.frameSent({29, 6, 3, 100, 100, 3, 1, 0});
        view.setBelief(&belief);
        view.frameSent();
        clock.advanceMs(100);
        onView.paints.clear();
        onBox.paints.clear();
        onButton.paints.clear();

        link.write(c.move);
        clock.advanceMs(300);
        belief.frameSent({31, 6, 3, 1, 61, 1, 1, 0});  // the selector, 60 steps
        view.frameSent();
        clock.advanceMs(2700);
        ASSERT_FALSE(link.board().isMoving(link.nowUs())) << c.name;
        ASSERT_GT(onView.paints.size(), 10u) << c.name << ": the move is drawn frame by frame";
        const QRect statusLine(0, view.height() - 40, view.width(), 30);
        int statusPaints = 0, asItRead = 0;
        QString before = onView.paints.front().status;
        for (const auto& [region, status] : onView.paints) {
            if (!region.intersects(statusLine)) continue;
            ++statusPaints;
            asItRead += status == before;
            before = status;
        }
        EXPECT_EQ(asItRead, 0) << c.name << ": of " << statusPaints << " paints of the status line, " << asItRead
                               << " drew it as it read";
        if (c.mostStatusPaints >= 0) {
            EXPECT_LE(statusPaints, c.mostStatusPaints) << c.name;
        }
        EXPECT_GT(statusPaints, 0) << c.name;
        EXPECT_EQ(onBox.paints.size(), 0u) << c.name << ": the Sound box drawn again";
        EXPECT_EQ(onButton.paints.size(), 0u) << c.name << ": the Save sound button drawn again";

        const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), whole.size()) << c.name;
        EXPECT_TRUE(shown == whole) << c.name << ": the frames left the view otherwise than a whole paint draws it";
        if (std::getenv("FRETLOX_SAVE_VIEW")) {
            shown.save(QString("/tmp/frames-%1-shown.png").arg(&c - cases));
            whole.save(QString("/tmp/frames-%1-whole.png").arg(&c - cases));
        }
    }
}

}  // namespace
}  // namespace fretlox::testing
