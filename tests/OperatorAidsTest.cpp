#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextStream>

#include "Pty.h"
#include "QtHelpers.h"
#include "Rig.h"
#include "qt/ConsoleApp.h"
#include "qt/TrafficMonitor.h"

namespace fretlox::testing {
namespace {

// A board that takes every frame, so the monitor shows them as sent.
class Taker : public FrameSink {
public:
    void write(const CommandFrame&) override {}
};

class Monitor : public ::testing::Test {
protected:
    void SetUp() override {
        app.links().sink.use(&board);
        window.setBoxHandler([](const QString&, const QString&, const QString&) {});
        app.controller().startUp();
        app.showTrafficMonitor().clear();  // the cases count their own lines, not start-up's
    }
    TrafficMonitor& monitor() { return app.showTrafficMonitor(); }
    // One redraw interval on the console's clock: what came meanwhile is drawn.
    void redraw() { clock.advanceMs(TrafficMonitor::kRedrawIntervalMs); }
    Taker board;
    SteppedClock clock;
    ConsoleApp app{clock};
    MainWindow& window = app.window();
};

// How long the event thread is away during a flood is a benchmark figure; what
// a test can hold is what is kept and what is shown.
TEST_F(Monitor, AFloodShowsExactlyTheLastTenThousandLines) {
    TrafficMonitor& m = monitor();
    constexpr int kFlood = 100000;
    for (int i = 0; i < kFlood; ++i) app.controller().onReport(uint8_t(i % 5));
    redraw();
    ASSERT_TRUE(!m.shownLines().isEmpty());
    QStringList shown = m.shownLines();
    ASSERT_EQ(shown.size(), TrafficMonitor::kMaxLines);
    // Report 90,000 is code 0, which no handler takes; the last is 99,999, code 4.
    EXPECT_TRUE(shown.front().contains(QRegularExpression(R"( ms  in {9}0\s+0 ignored: unknown code$)")))
        << shown.front().toStdString();
    EXPECT_TRUE(shown.back().endsWith("tick motor 4")) << shown.back().toStdString();

    // A second flood pushes the first one out line for line.
    app.controller().onReport(99);
    redraw();
    ASSERT_TRUE(m.shownLines().back().endsWith("99 ignored: unknown code"));
    shown = m.shownLines();
    EXPECT_EQ(shown.size(), TrafficMonitor::kMaxLines);
    EXPECT_TRUE(shown.front().endsWith("tick motor 1")) << shown.front().toStdString();
}

TEST_F(Monitor, FollowsTheNewestLineUnlessTheUserScrolledBack) {
    TrafficMonitor& m = monitor();
    m.resize(600, 300);
    m.show();
    for (int i = 0; i < 500; ++i) app.controller().onReport(99);
    redraw();
    ASSERT_TRUE(m.shownLines().size() == 500);
    QScrollBar* bar = m.view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line is in sight";

    bar->setValue(0);
    for (int i = 0; i < 100; ++i) app.controller().onReport(99);
    redraw();
    ASSERT_TRUE(m.shownLines().size() == 600);
    EXPECT_EQ(bar->value(), 0) << "reading back, the view stays put";
}

// A window made shorter while it follows (placed by the console after its
// first lines were drawn, or by the operator's hand) goes on following.
TEST_F(Monitor, FollowsTheNewestLineWhenMadeShorter) {
    TrafficMonitor& m = monitor();
    m.resize(600, 420);
    m.show();
    for (int i = 0; i < 10; ++i) app.controller().onReport(99);
    redraw();
    QScrollBar* bar = m.view->verticalScrollBar();
    ASSERT_EQ(bar->maximum(), 0) << "the first lines fit";
    m.resize(600, 120);
    QCoreApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0) << "they do not fit any more";
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line in sight at once";
    for (int i = 0; i < 100; ++i) app.controller().onReport(99);
    redraw();
    EXPECT_EQ(bar->value(), bar->maximum()) << "and as lines come";

    bar->setValue(0);
    m.resize(600, 110);
    for (int i = 0; i < 10; ++i) app.controller().onReport(99);
    redraw();
    EXPECT_EQ(bar->value(), 0) << "scrolled back, the view stays put";
}

TEST_F(Monitor, CtrlCCopiesTheSelectedLinesInOrder) {
    TrafficMonitor& m = monitor();
    m.show();
    app.controller().sendResetPulse();
    app.controller().onReport(99);
    redraw();
    ASSERT_TRUE(m.shownLines().size() == 3);
    QItemSelectionModel* selection = m.view->selectionModel();
    selection->select(m.view->model()->index(2, 0), QItemSelectionModel::Select);
    selection->select(m.view->model()->index(0, 0), QItemSelectionModel::Select);
    m.view->setFocus();
    QTest::keyClick(m.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), m.shownLines()[0] + '\n' + m.shownLines()[2] + '\n');
}

TEST_F(Monitor, ShowsFramesAndReportsWithTimeBytesAndMeaning) {
    TrafficMonitor& m = monitor();
    app.controller().sendResetPulse();
    app.controller().onReport(99);
    redraw();
    ASSERT_TRUE(m.shownLines().size() == 3);
    const QStringList shown = m.shownLines();
    EXPECT_TRUE(shown[0].contains(QRegularExpression(R"(^\s+\d+\.\d ms  out {7}31   1  16   1   1   1   1   0   reset pulse: control 1$)")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[2].contains(QRegularExpression(R"( ms  in {8}99\s+99 ignored: unknown code$)"))) << shown[2].toStdString();
}

// Frames blue, handled reports green, reports no handler takes grey.
TEST_F(Monitor, EachLineIsColouredByWhatItIs) {
    TrafficMonitor& m = monitor();
    app.controller().sendResetPulse();
    for (uint8_t code : {99, 255, 3}) app.controller().onReport(code);
    redraw();
    ASSERT_TRUE(m.shownLines().size() == 5);
    const QColor frame(20, 60, 170), handled(0, 120, 40), dropped(130, 130, 130);
    const struct {
        const char* line;
        QColor colour;
    } rows[] = {{"reset pulse, control 1", frame}, {"reset pulse, control 5", frame},
                {"99: unknown code", dropped}, {"255 before homing", dropped}, {"tick motor 3", handled}};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(m.view->model()->index(row, 0).data(Qt::ForegroundRole).value<QColor>(), rows[row].colour)
            << rows[row].line << ": " << m.shownLines()[row].toStdString();
}

TEST_F(Monitor, ARunOfTicksBecomesOneLine) {
    TrafficMonitor& m = monitor();
    for (int i = 0; i < 219; ++i) app.controller().onReport(4);
    app.controller().onReport(220);
    app.controller().onReport(4);
    redraw();
    ASSERT_TRUE(m.shownLines().size() == 3);
    const QStringList shown = m.shownLines();
    EXPECT_TRUE(shown[0].endsWith("tick motor 4 (219 ticks)")) << shown[0].toStdString();
    EXPECT_TRUE(shown[2].endsWith("tick motor 4")) << shown[2].toStdString();
}

TEST_F(Monitor, SaveWritesExactlyTheShownLinesAndPauseHoldsTheView) {
    TrafficMonitor& m = monitor();
    app.controller().sendResetPulse();
    redraw();
    ASSERT_TRUE(m.shownLines().size() == 2);
    m.setPaused(true);
    app.controller().onReport(3);
    redraw();
    redraw();
    EXPECT_EQ(m.shownLines().size(), 2) << "paused: the tick waits";

    const QString path = QString::fromStdString(scratchPath("traffic.txt"));
    ASSERT_TRUE(m.saveTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList saved = QTextStream(&file).readAll().split('\n');
    saved.removeLast();  // the final line end
    EXPECT_EQ(saved, m.shownLines());
    file.close();
    QFile::remove(path);

    m.setPaused(false);
    EXPECT_EQ(m.shownLines().size(), 3);
    EXPECT_TRUE(m.shownLines().back().endsWith("tick motor 3"));
    m.clear();
    EXPECT_TRUE(m.shownLines().isEmpty());
}

// On a real pty: the wait for the frames on its far end is on the wall clock.
TEST(PortChooser, ComesBeforeAnyFrameAndSendsStartUpToTheChosenPort) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ConsoleApp app;
    app.window().setBoxHandler([](const QString&, const QString&, const QString& title) {
        ADD_FAILURE() << "unexpected box " << title.toStdString();
    });
    StartOptions options;
    options.port = "/dev/fretlox-absent";
    bool asked = false;
    app.start(options, [&](const QString& port, const QString& why, SerialPortLink& serial) {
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
    ConsoleApp app;
    StartOptions options;
    options.port = "/dev/fretlox-absent";
    app.start(options, [](const QString&, const QString&, SerialPortLink&) {
        return PortChooser::Choice::SimulatedBoard;
    });
    ASSERT_TRUE(app.robotView());
    EXPECT_EQ(app.robotView()->windowTitle(), "Fretlox robot");
    EXPECT_TRUE(app.links().simulated.board().motorsEnabled() == false) << "start-up ends with the motors off";
}

// Either way out leaves no window of the console open, so the program ends
// and no robot view outlives the window that drives it.
TEST(ShutDown, EitherWayOutClosesTheRobotViewAndTheMonitor) {
    const struct {
        const char* way;
        std::function<void(MainWindow&)> leave;
    } ways[] = {
        {"the window is closed", [](MainWindow& window) { window.close(); }},
        {"Exit", [](MainWindow& window) { QTest::mouseClick(window.exitButton, Qt::LeftButton); }},
    };
    for (const auto& w : ways) {
        ConsoleApp app;
        StartOptions options;
        options.simulate = true;
        options.monitor = true;
        app.start(options, nullptr);
        app.show();
        ASSERT_TRUE(app.robotView());
        QWidget* monitor = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "TrafficMonitor" && top->isVisible()) monitor = top;
        ASSERT_TRUE(monitor && app.robotView()->isVisible()) << w.way;
        w.leave(app.window());
        EXPECT_FALSE(app.robotView()->isVisible()) << w.way;
        EXPECT_FALSE(monitor->isVisible()) << w.way;
    }
}

}  // namespace
}  // namespace fretlox::testing
