#include <gtest/gtest.h>

#include <QShortcut>
#include <QTest>

#include "Pty.h"
#include "QtHelpers.h"
#include "qt/ConsoleApp.h"

namespace fretlox::testing {
namespace {

// The console on a real robot's port (a pseudo-terminal), no model board.
class RobotViewForARealRobot : public ::testing::Test {
protected:
    void start(bool robotView) {
        ASSERT_TRUE(pty.ok());
        app.window().setBoxHandler([](const QString&, const QString&, const QString&) {});
        StartOptions options;
        options.port = pty.device();
        options.portGiven = true;
        options.robotView = robotView;
        app.start(options, nullptr);
    }
    Pty pty;
    ConsoleApp app;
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
    c.startHoming();
    c.onTimer(TimerId::HomingStage1);
    for (uint8_t code : {200, 100, 255, 120, 127, 140, 127}) c.onReport(code);
    EXPECT_TRUE(view.statusLine().startsWith("Carriage 0 steps (fret 1.0)   Selector 0 steps (string 1.0)"))
        << view.statusLine().toStdString();

    c.selectMode(Mode::Manual);
    c.startHoming();
    c.onTimer(TimerId::HomingStage1);
    for (uint8_t code : {200, 100, 255, 120, 127, 140, 127}) c.onReport(code);
    c.fretboardClick(5, 3);  // fret 5, string 3
    c.onReport(200);
    c.onTimer(TimerId::ManualMoveAfterLift);
    EXPECT_TRUE(view.statusLine().startsWith("Carriage 160 steps (fret 5.0)   Selector 35 steps (string 3.0)"))
        << view.statusLine().toStdString();
}

TEST_F(RobotViewForARealRobot, OpensAtStartWithTheOption) {
    start(true);
    app.show();
    ASSERT_NE(app.robotView(), nullptr);
    EXPECT_TRUE(app.robotView()->isVisible());
}

}  // namespace
}  // namespace fretlox::testing
