// Pulling the robot's USB adapter and putting it back, as a pty behind a
// symlink that the test removes and points at a new pty: the console looks
// for the name again, opens it, says so, and wants a homing before any move.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Pty.h"
#include "QtHelpers.h"
#include "Rig.h"
#include "qt/ConsoleApp.h"
#include "qt/ConsoleSettings.h"

namespace fretlox::testing {
namespace {

class Replugged : public ::testing::Test {
protected:
    void SetUp() override {
        ConsoleSettings().forgetAll();
        ASSERT_TRUE(dir.isValid());
        link = dir.filePath("ttyUSB0");
        window.setBoxHandler([this](const QString& kind, const QString& text, const QString& title) {
            boxes.push_back({kind.toStdString(), text.toStdString(), title.toStdString()});
        });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void pointAt(const Pty& pty) {
        QFile::remove(link);
        ASSERT_EQ(::symlink(pty.device().toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    }
    void start() {
        StartOptions options;
        options.port = link;
        options.portGiven = true;
        app.start(options, nullptr);
    }
    // What reaches a board on `pty` from now on, once `bytes` of it came.
    static std::vector<uint8_t> receive(Pty& pty, size_t bytes) {
        std::vector<uint8_t> got;
        waitUntil([&] {
            const auto more = pty.receive();
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= bytes;
        });
        return got;
    }
    std::string connection() const { return window.messagePanel->connectionLine->toolTip().toStdString(); }

    QTemporaryDir dir;
    QString link;
    ConsoleApp app;
    MainWindow& window = app.window();
    std::vector<Box> boxes;
};

TEST_F(Replugged, TheSameNameIsOpenedAgainAndTheRobotMustBeHomed) {
    auto first = std::make_unique<Pty>();
    ASSERT_TRUE(first->ok());
    pointAt(*first);
    start();
    ASSERT_EQ(receive(*first, 7 * 8).size(), 7u * 8) << "the start-up frames";
    EXPECT_EQ(connection(), (link + ": opened, no robot heard yet").toStdString()) << "nothing has answered yet";

    first->closeBoardSide();
    first->closeDeviceSide();
    ASSERT_TRUE(waitUntil([&] { return connection().find("disconnected") != std::string::npos; }));
    // The test looks in the console's place, not on the wall clock.
    app.reconnector().clock().cancel();
    EXPECT_TRUE(boxes.empty()) << "a notice, not a box";
    const std::string notice = app.controller().view().message;
    EXPECT_EQ(notice.rfind(DisconnectedText(link).toStdString(), 0), 0u) << notice;
    EXPECT_EQ(notice.find("start Fretlox again"), std::string::npos);
    QFile::remove(link);
    EXPECT_FALSE(app.reconnector().lookNow()) << "nothing under the name yet";
    QTest::mouseClick(window.initializeButton, Qt::LeftButton);
    EXPECT_TRUE(window.statusLine->text().startsWith("Not connected: " + link + ". "))
        << window.statusLine->text().toStdString();

    Pty second;
    ASSERT_TRUE(second.ok());
    pointAt(second);
    ASSERT_TRUE(app.reconnector().lookNow());
    EXPECT_EQ(connection(), (link + ": opened, no robot heard yet").toStdString());
    EXPECT_TRUE(window.messagePanel->messageArea->text().replace('\n', ' ').startsWith(
        "The robot's port " + link + " is back: home the robot"));
    EXPECT_TRUE(boxes.empty()) << "coming back is no box";

    // Manual mode: a click before the homing moves nothing; Initialize homes on the new line.
    QTest::mouseClick(window.manualOption, Qt::LeftButton);
    QTest::mouseClick(window.enableMotorsBox, Qt::LeftButton);
    receive(second, 8);  // the enable frame
    QTest::mouseClick(window.fretboard->button(3, 2), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, kInitialiseFirstTitle);
    EXPECT_TRUE(second.receive().empty());
    QTest::mouseClick(window.initializeButton, Qt::LeftButton);
    EXPECT_EQ(receive(second, 8), (std::vector<uint8_t>{1, 6, 17, 1, 200, 1, 1, 0})) << "the homing's lift";
}

// The looks for a lost port wait on the console's clock: on a clock the test
// moves on, the name is looked at once each second of it, the first a whole
// second after the loss, and nothing is looked at in between.
TEST(ReplugOnTheConsolesClock, TheNameIsLookedAtEachSecondOfTheClock) {
    ConsoleSettings().forgetAll();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath("ttyUSB0");
    const auto pointAt = [&](const Pty& pty) {
        QFile::remove(link);
        return ::symlink(pty.device().toLocal8Bit().constData(), link.toLocal8Bit().constData()) == 0;
    };
    SteppedClock clock;
    ConsoleApp app{clock};
    app.window().setBoxHandler([](const QString&, const QString&, const QString&) {});
    const auto connection = [&] { return app.window().messagePanel->connectionLine->toolTip().toStdString(); };
    QSignalSpy back(&app.reconnector(), &Reconnector::back);

    Pty first;
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(pointAt(first));
    StartOptions options;
    options.port = link;
    options.portGiven = true;
    app.start(options, nullptr);
    ASSERT_EQ(connection(), (link + ": opened, no robot heard yet").toStdString());

    first.closeBoardSide();
    first.closeDeviceSide();
    // The line's end is heard on the wall clock; the looks after it are not.
    ASSERT_TRUE(waitUntil([&] { return connection().find("disconnected") != std::string::npos; }));
    ASSERT_TRUE(app.reconnector().watching());
    QFile::remove(link);

    clock.advanceMs(1000);  // the first look: nothing under the name
    EXPECT_TRUE(app.reconnector().watching());
    Pty second;
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(pointAt(second));
    clock.advanceMs(999);
    EXPECT_EQ(back.count(), 0) << "looked at between two seconds";
    EXPECT_NE(connection().find("disconnected"), std::string::npos) << connection();
    clock.advanceMs(1);
    ASSERT_EQ(back.count(), 1) << "not looked at when the clock passed the second second";
    EXPECT_EQ(back.at(0).at(0).toString(), link);
    EXPECT_EQ(connection(), (link + ": opened, no robot heard yet").toStdString());
    EXPECT_FALSE(app.reconnector().watching());
    EXPECT_FALSE(app.reconnector().clock().armed()) << "no more looks once the port is back";
}

TEST_F(Replugged, ConnectChoosesAnotherPortWithoutARestart) {
    start();  // nothing under the name: not connected
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(connection().rfind((link + ": not connected: ").toStdString(), 0), 0u) << connection();
    Pty pty;
    ASSERT_TRUE(pty.ok());
    QString intro;
    app.setPortChanger([&](PortChooser& chooser) {
        intro = chooser.intro->text();
        chooser.otherDevice->setText("/dev/fretlox-no-such-port");
        chooser.connectButton->click();
        EXPECT_TRUE(chooser.problem->text().startsWith("Could not open /dev/fretlox-no-such-port"));
        chooser.otherDevice->setText(pty.device());
        chooser.connectButton->click();
        return chooser.choice();
    });
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(intro.startsWith("Now: " + link + ": not connected: ")) << intro.toStdString();
    EXPECT_FALSE(intro.contains("Ctrl+K")) << "the hint would point at the dialog itself";
    EXPECT_EQ(connection(), (pty.device() + ": opened, no robot heard yet").toStdString());
    EXPECT_EQ(ConsoleSettings().lastPort().value_or("").toStdString(), pty.device().toStdString())
        << "remembered as a port that opened";
    QTest::mouseClick(window.resetButton, Qt::LeftButton);
    EXPECT_EQ(receive(pty, 16).size(), 16u) << "the reset pulse goes out on the chosen port";
}

// From the simulated board to a port and back: the robot view draws the
// robot the frames go to, the simulated board's own moves or the console's
// belief of the real one, in the window the operator already has.
TEST(ConnectFromTheSimulatedBoard, TheRobotViewDrawsTheRobotTheFramesGoTo) {
    ConsoleSettings().forgetAll();
    ConsoleApp app;
    app.window().setBoxHandler([](const QString&, const QString&, const QString&) {});
    StartOptions options;
    options.simulate = true;
    options.mute = true;
    app.start(options, nullptr);
    app.show();
    ASSERT_NE(app.robotView(), nullptr);
    const std::string notKnown = "Where the robot stands is not known until it has been initialised";
    EXPECT_NE(app.robotView()->statusLine().toStdString(), notKnown) << "the simulated board, as it stands";
    const QPoint stood = app.robotView()->pos();

    Pty pty;
    ASSERT_TRUE(pty.ok());
    app.setPortChanger([&](PortChooser& chooser) {
        chooser.otherDevice->setText(pty.device());
        chooser.connectButton->click();
        return chooser.choice();
    });
    app.choosePort();
    ASSERT_NE(app.robotView(), nullptr);
    EXPECT_TRUE(app.robotView()->isVisible());
    EXPECT_EQ(app.robotView()->pos(), stood);
    EXPECT_EQ(app.robotView()->statusLine().toStdString(), notKnown) << "the real robot, not yet homed";

    app.setPortChanger([](PortChooser&) { return PortChooser::Choice::SimulatedBoard; });
    app.choosePort();
    ASSERT_NE(app.robotView(), nullptr);
    EXPECT_NE(app.robotView()->statusLine().toStdString(), notKnown) << "the simulated board again";
}

}  // namespace
}  // namespace fretlox::testing
