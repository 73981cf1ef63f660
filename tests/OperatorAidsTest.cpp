#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QTextStream>

#include "Pty.h"
#include "QtHelpers.h"
#include "Rig.h"
#include "console/MainWindow.h"
#include "console/Startup.h"
#include "console/TrafficMonitor.h"

namespace fretlox::testing {
namespace {

class Monitor : public ::testing::Test {
protected:
    void SetUp() override {
        window.setBoxHandler([](const QString&, const QString&, const QString&) {});
        window.controller().startUp();
    }
    TrafficMonitor& monitor() { return window.showTrafficMonitor(); }
    LinkSwitch sink;
    MainWindow window{sink, [] {}};
};

TEST_F(Monitor, AFloodKeepsTheLastTenThousandLinesWithoutBlockingTheEventLoop) {
    TrafficMonitor& m = monitor();
    int sent = 0;
    QTimer feeder;  // a thousand reports a pass, as a busy serial line would hand them on
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        for (int i = 0; i < 1000 && sent < 100000; ++i, ++sent) window.controller().onReport(uint8_t(sent % 5));
    });
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    sinceTick.start();
    tick.start(5);
    feeder.start(0);
    ASSERT_TRUE(waitUntil([&] { return sent == 100000; }, 30000));
    feeder.stop();
    // The view catches up a slice per redraw.
    EXPECT_TRUE(waitUntil([&] { return m.shownLines().size() == TrafficMonitor::kMaxLines &&
                                       m.shownLines().back().endsWith("tick motor 4"); }, 5000));
    tick.stop();
    EXPECT_LT(longestGapMs, 100);
    const QStringList shown = m.shownLines();
    ASSERT_EQ(shown.size(), TrafficMonitor::kMaxLines);
    EXPECT_TRUE(shown.back().endsWith("tick motor 4")) << shown.back().toStdString();  // 99999 % 5
}

TEST_F(Monitor, ShowsFramesAndReportsWithTimeBytesAndMeaning) {
    TrafficMonitor& m = monitor();
    window.controller().SendResetPulse();
    window.controller().onReport(99);
    QTest::qWait(2 * TrafficMonitor::kRedrawIntervalMs);
    const QStringList shown = m.shownLines();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].contains(QRegularExpression(R"(^\s+\d+\.\d ms  out  31   1  16   1   1   1   1   0   reset pulse: control 1$)")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[2].contains(QRegularExpression(R"( ms  in   99\s+99 ignored: unknown code$)"))) << shown[2].toStdString();
}

TEST_F(Monitor, ARunOfTicksBecomesOneLine) {
    TrafficMonitor& m = monitor();
    for (int i = 0; i < 219; ++i) window.controller().onReport(4);
    window.controller().onReport(220);
    window.controller().onReport(4);
    QTest::qWait(2 * TrafficMonitor::kRedrawIntervalMs);
    const QStringList shown = m.shownLines();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].endsWith("tick motor 4 (219 ticks)")) << shown[0].toStdString();
    EXPECT_TRUE(shown[2].endsWith("tick motor 4")) << shown[2].toStdString();
}

TEST_F(Monitor, SaveWritesExactlyTheShownLinesAndPauseHoldsTheView) {
    TrafficMonitor& m = monitor();
    window.controller().SendResetPulse();
    QTest::qWait(2 * TrafficMonitor::kRedrawIntervalMs);
    m.setPaused(true);
    window.controller().onReport(3);
    QTest::qWait(2 * TrafficMonitor::kRedrawIntervalMs);
    EXPECT_EQ(m.shownLines().size(), 2) << "paused: the tick waits";

    const QString path = QString::fromStdString(::testing::TempDir()) + "/traffic.txt";
    ASSERT_TRUE(m.saveTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList saved = QTextStream(&file).readAll().split('\n');
    saved.removeLast();  // the final line end
    EXPECT_EQ(saved, m.shownLines());

    m.setPaused(false);
    EXPECT_EQ(m.shownLines().size(), 3);
    EXPECT_TRUE(m.shownLines().back().endsWith("tick motor 3"));
    m.clear();
    EXPECT_TRUE(m.shownLines().isEmpty());
}

TEST(PortChooser, ComesBeforeAnyFrameAndSendsStartUpToTheChosenPort) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ConsoleLinks links;
    MainWindow window(links.sink, [&] { links.serial.close(); });
    window.setBoxHandler([](const QString&, const QString&, const QString& title) {
        ADD_FAILURE() << "unexpected box " << title.toStdString();
    });
    StartOptions options;
    options.port = "/dev/fretlox-absent";
    bool asked = false;
    startConsole(window, links, options, [&](const QString& port, const QString& why, SerialPortLink& serial) {
        asked = true;
        EXPECT_EQ(port, "/dev/fretlox-absent");
        EXPECT_TRUE(pty.receive().empty()) << "a frame went out before the choice";
        PortChooser dialog(port, why, [&](const QString& device, QString* whyNot) { return serial.open(device, whyNot); });
        EXPECT_EQ(dialog.windowTitle(), "Robot not connected");
        EXPECT_FALSE(dialog.ports->findItems("Simulated board", Qt::MatchExactly).isEmpty());
        dialog.otherDevice->setText("/dev/fretlox-also-absent");
        QTest::mouseClick(dialog.connectButton, Qt::LeftButton);
        EXPECT_TRUE(dialog.problem->text().startsWith("Could not open /dev/fretlox-also-absent: "));
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "stays open after a failure";
        dialog.otherDevice->setText(pty.device());
        QTest::mouseClick(dialog.connectButton, Qt::LeftButton);
        EXPECT_EQ(dialog.choice(), PortChooser::Choice::SerialPort);
        return dialog.choice();
    });
    ASSERT_TRUE(asked);
    std::vector<uint8_t> got;
    ASSERT_TRUE(waitUntil([&] {
        auto more = pty.receive();
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= 56;
    }));
    EXPECT_EQ(got.size(), 56u);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 8), (std::vector<uint8_t>{0, 7, 1, 1, 1, 1, 1, 0}));
}

TEST(PortChooser, TheSimulatedBoardCanBeChosen) {
    ConsoleLinks links;
    MainWindow window(links.sink, [] {});
    StartOptions options;
    options.port = "/dev/fretlox-absent";
    startConsole(window, links, options, [](const QString&, const QString&, SerialPortLink&) {
        return PortChooser::Choice::SimulatedBoard;
    });
    ASSERT_TRUE(links.robot);
    EXPECT_EQ(links.robot->windowTitle(), "Fretlox robot");
    EXPECT_TRUE(links.simulated.board().motorsEnabled() == false) << "start-up ends with the motors off";
}

}  // namespace
}  // namespace fretlox::testing
