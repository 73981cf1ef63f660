#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTextStream>
#include <filesystem>

#include "ConsoleRig.h"
#include "Pty.h"
#include "QtHelpers.h"
#include "Rig.h"
#include "core/Messages.h"
#include "qt/ConsoleApp.h"
#include "qt/MachinePorts.h"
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
        app.controller().startUp();
        app.showTrafficMonitor().clear();  // the cases count their own lines, not start-up's
    }
    TrafficMonitor& monitor() { return app.showTrafficMonitor(); }
    // One redraw interval on the console's clock: what came meanwhile is drawn.
    void redraw() { clock.advanceMs(TrafficMonitor::kRedrawIntervalMs); }
    Taker board;
    ConsoleRig rig{ConsoleRig::Link::Own};
    SteppedClock& clock = rig.clock;
    ConsoleApp& app = rig.app;
    MainWindow& window = rig.window;
};

// How long the event thread is away during a flood is a benchmark figure; what
// a test can hold is what is kept and what is shown.
TEST_F(Monitor, AFloodShowsExactlyTheLastTenThousandLines) {
    TrafficMonitor& m = monitor();
    constexpr int kFlood = 100000;
    // The codes run 0, 1, 2, 3, 4 and start again. Two ticks of the same motor are never
    // neighbours, so they don't merge and each report keeps its own line.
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
    // Unlike ticks, repeated unknown codes are not merged, so 500 reports give 500 lines.
    for (int i = 0; i < 500; ++i) app.controller().onReport(99);
    redraw();
    ASSERT_TRUE(m.shownLines().size() == 500);
    QScrollBar* bar = m.view->verticalScrollBar();
    // Without a range to scroll, the comparison below would be 0 with 0 and prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line is in sight";

    // Leaving the bottom is what stops the view from following new lines.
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
    // A reset pulse is two frames, control 1 and control 5, so with the report there are three
    // lines.
    app.controller().sendResetPulse();
    app.controller().onReport(99);
    redraw();
    ASSERT_TRUE(m.shownLines().size() == 3);
    QItemSelectionModel* selection = m.view->selectionModel();
    // The last row is selected before the first, so the copy must go by row and not by the order
    // of selection. Row 1 stays unselected and must be missing from the text.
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
    // The numbers are right-aligned: "out", seven blanks and "31" take as much room as "in", eight
    // blanks and "99".
    EXPECT_TRUE(shown[0].contains(QRegularExpression(R"(^\s+\d+\.\d ms  out {7}31   1  16   1   1   1   1   0   reset pulse: control 1$)")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[2].contains(QRegularExpression(R"( ms  in {8}99\s+99 ignored: unknown code$)"))) << shown[2].toStdString();
}

// Frames blue, handled reports green, reports no handler takes grey.
TEST_F(Monitor, EachLineIsColouredByWhatItIs) {
    TrafficMonitor& m = monitor();
    app.controller().sendResetPulse();
    // The fixture starts up but does not home, so 255 is a known code that is dropped here all the
    // same.
    for (uint8_t code : {99, 255, 3}) app.controller().onReport(code);
    redraw();
    ASSERT_TRUE(m.shownLines().size() == 5);
    // These repeat the monitor's own colours as numbers, so a change of colour there has to be
    // made here too.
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
    // The 220 ends the run of 219 ticks, so the tick after it starts a new line, and a run of one
    // shows no count.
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
    // Arrives while paused. Two redraws pass and neither may show it, and the file saved below
    // must not contain it either.
    app.controller().onReport(3);
    redraw();
    redraw();
    EXPECT_EQ(m.shownLines().size(), 2) << "paused: the tick waits";

    const QString path = QString::fromStdString(scratchPath("traffic.txt"));
    ASSERT_TRUE(m.saveTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList saved = QTextStream(&file).readAll().split('\n');
    // The text ends with a line end, so split() leaves an empty string after the last line.
    saved.removeLast();  // the final line end
    EXPECT_EQ(saved, m.shownLines());
    file.close();
    QFile::remove(path);

    m.setPaused(false);
    // No redraw() in between: ending the pause must draw the waiting line at once.
    EXPECT_EQ(m.shownLines().size(), 3);
    EXPECT_TRUE(m.shownLines().back().endsWith("tick motor 3"));
    m.clear();
    EXPECT_TRUE(m.shownLines().isEmpty());
}

// ---- the send line ----

// The console in motor testing mode with the monitor open, on a board that
// keeps the bytes it is sent.
class SendLine : public ::testing::Test, protected ConsoleRig {
protected:
    void SetUp() override {
        app.controller().startUp();
        app.controller().applyEnableMotors(true);
        QTest::mouseClick(window.motorTestingOption, Qt::LeftButton);
        monitor.show();
        monitor.clear();
        wire.frames.clear();
    }
    // Typed as the operator types it (pasted, where the keys have no such
    // character), then Enter.
    void type(const QString& text) {
        monitor.sendEntry->clear();
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u' ' && c <= u'~'; }))
            QTest::keyClicks(monitor.sendEntry, text);
        else
            monitor.sendEntry->setText(text);
        QTest::keyClick(monitor.sendEntry, Qt::Key_Return);
    }
    TrafficMonitor& monitor = app.showTrafficMonitor();
};

struct TypedCase {
    const char* typed;
    Bytes sent;        // on the wire; empty: nothing
    const char* says;  // beside the field; empty when it went out
};

// Exactly eight whole numbers 0 to 255 go out as they stand; any other line
// sends nothing and says what is wrong, and so do the core's own refusals.
TEST_F(SendLine, SendsEightNumbersAsTypedAndSaysWhatIsWrongWithAnythingElse) {
    const TypedCase cases[] = {
        {"31 6 5 2 46 4 1 0", {31, 6, 5, 2, 46, 4, 1, 0}, ""},
        {"63,6,9,1,30,9,1,0", {63, 6, 9, 1, 30, 9, 1, 0}, ""},
        {"  31 , 6,5 ,2,\t46, 4 1   0 ", {31, 6, 5, 2, 46, 4, 1, 0}, ""},
        {"031 6 5 2 046 4 1 000", {31, 6, 5, 2, 46, 4, 1, 0}, ""},
        {"0 7 1 1 1 1 1 0", {0, 7, 1, 1, 1, 1, 1, 0}, ""},
        {"255 255 255 255 255 255 255 0", {255, 255, 255, 255, 255, 255, 255, 0}, ""},
        {"", {}, "Type the frame's 8 numbers first, for example 31 6 5 2 46 4 1 0"},
        {" , ", {}, "A comma with no number before it: type 8 numbers"},
        {"31 6 5 2 46 4 1", {}, "A frame is 8 numbers, not 7"},
        {"31 6 5 2 46 4 1 0 0", {}, "A frame is 8 numbers, not 9"},
        {"31 6 5 2 256 4 1 0", {}, "256 is more than 255: each byte is 0 to 255"},
        {"31 6 5 2 99999999999999999999 4 1 0", {}, "99999999999999999999 is more than 255: each byte is 0 to 255"},
        {"31 6 5 2 -1 4 1 0", {}, "'-1' is not a whole number from 0 to 255"},
        {"31 6 5 2 4.5 4 1 0", {}, "'4.5' is not a whole number from 0 to 255"},
        {"0x1f 6 5 2 46 4 1 0", {}, "'0x1f' is not a whole number from 0 to 255"},
        {"31 6 5 2 46 4 1 \u0660", {}, "'\u0660' is not a whole number from 0 to 255"},
        {"31 6 5;2 46 4 1 0", {}, "'5;2' is not a whole number from 0 to 255"},
        {"31,,6,5,2,46,4,1,0", {}, "A comma with no number before it: type 8 numbers"},
        {"31,6,5,2,46,4,1,0,", {}, "A comma with no number after it: type 8 numbers"},
        // Read as a frame, refused by the core in its own words.
        {"31 6 5 2 46 4 1 7", {}, "The 8th byte must be 0: the board counts its frames by it"},
        {"31 6 0 2 46 4 1 0", {}, "Byte 3 is 0: only the lead byte and the 8th may be 0"},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.typed);
        wire.frames.clear();
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(wire.frames, c.sent.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.sent});
        EXPECT_EQ(monitor.sendProblem->text().toStdString(), c.says);
    }
    monitor.sendEntry->setText("31 6 5 2 46 4 1");
    QTest::mouseClick(monitor.sendButton, Qt::LeftButton);
    EXPECT_EQ(monitor.sendProblem->text(), "A frame is 8 numbers, not 7") << "Send checks as Enter does";
    QTest::keyClicks(monitor.sendEntry, " 0");
    EXPECT_EQ(monitor.sendProblem->text(), "") << "typing on clears what was said";
    QTest::mouseClick(monitor.sendButton, Qt::LeftButton);
    EXPECT_EQ(wire.frames, (std::vector<Bytes>{{31, 6, 5, 2, 46, 4, 1, 0}}));
}

// The frame shows among the others, out, with its bytes, as sent by hand;
// Enter again sends it again.
TEST_F(SendLine, ASentFrameShowsInTheListAsSentByHand) {
    type("31 6 5 2 46 4 1 0");
    QTest::keyClick(monitor.sendEntry, Qt::Key_Return);
    EXPECT_EQ(wire.frames, (std::vector<Bytes>(2, {31, 6, 5, 2, 46, 4, 1, 0})));
    clock.advanceMs(TrafficMonitor::kRedrawIntervalMs);
    const QStringList lines = monitor.shownLines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QRegularExpression(
            R"( ms  out {7}31   6   5   2  46   4   1   0   sent by hand: carriage 300 steps, towards fret 12$)")))
            << line.toStdString();
    EXPECT_EQ(window.statusLine->text(), kSentByHandText);
}

// At the widths the console gives the monitor (962 below the console at
// 1024 x 768, 574 beside it at 1280 x 1024, 760 when it is opened alone),
// the field holds a whole frame and the words about it show whole, beside
// it or under it.
TEST_F(SendLine, TheFieldHoldsAFrameAndTheWordsShowWholeAtEveryWidth) {
    const QString longest = "255 255 255 255 255 255 255 0";
    for (int width : {962, 760, 574}) {
        SCOPED_TRACE(width);
        monitor.resize(width, 420);
        QCoreApplication::processEvents();
        type("31 6 5 2 46 4 1 0");
        EXPECT_FALSE(monitor.sendProblem->isVisible() && width < 800) << "under the row only while it says something";
        type("31 6 0 2 46 4 1 0");
        QLabel* words = monitor.sendProblem;
        QCoreApplication::processEvents();
        ASSERT_TRUE(words->isVisible());
        EXPECT_GE(monitor.sendEntry->width(), monitor.sendEntry->fontMetrics().horizontalAdvance(longest));
        EXPECT_TRUE(monitor.rect().contains(words->geometry())) << "in the window";
        EXPECT_GE(words->height(), words->heightForWidth(words->width())) << "every line of it";
        EXPECT_FALSE(words->geometry().intersects(monitor.sendEntry->geometry()));
        EXPECT_FALSE(words->geometry().intersects(monitor.saveButton->geometry()));
    }
}

// Elsewhere the line is offered to nobody, and says why; the console tells
// the monitor each change of mode.
TEST_F(SendLine, IsOfferedInMotorTestingModeOnly) {
    const struct {
        QRadioButton* option;
        bool offered;
    } modes[] = {{window.automaticOption, false}, {window.manualOption, false}, {window.motorTestingOption, true}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.option->text().toStdString());
        type("31 6 0 2 46 4 1 0");  // refused wherever it may be typed, so the words stay to be cleared
        QTest::mouseClick(m.option, Qt::LeftButton);
        EXPECT_EQ(monitor.sendEntry->isEnabled(), m.offered);
        EXPECT_EQ(monitor.sendButton->isEnabled(), m.offered);
        if (!m.offered) {
            EXPECT_EQ(monitor.sendEntry->placeholderText(), "Motor Testing Mode only");
            EXPECT_TRUE(monitor.sendEntry->toolTip().contains("Motor Testing Mode only"));
            EXPECT_EQ(monitor.sendProblem->text(), "") << "words about a line that cannot be sent";
        }
        wire.frames.clear();
        monitor.sendEntry->setText("31 6 5 2 46 4 1 0");
        QTest::keyClick(monitor.sendEntry, Qt::Key_Return);
        QTest::mouseClick(monitor.sendButton, Qt::LeftButton);
        EXPECT_EQ(wire.frames.size(), m.offered ? 2u : 0u);
    }
}

// On a real pty: the wait for the frames on its far end is on the wall clock.
TEST(PortChooser, ComesBeforeAnyFrameAndSendsStartUpToTheChosenPort) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // Built by hand: start-up from these options is the subject.
    ConsoleApp app;
    // A box at any point in this test counts as a failure, so problems must show up in the dialog
    // instead.
    app.window().setBoxHandler([](const QString&, const QString&, const QString& title) {
        ADD_FAILURE() << "unexpected box " << title.toStdString();
    });
    StartOptions options;
    // A device that does not exist makes the first open fail, which is what brings up the chooser.
    options.port = "/dev/fretlox-absent";
    bool asked = false;
    // The callback stands in for showing the dialog: it builds a real PortChooser, clicks its
    // button directly without running exec(), and returns the choice to start().
    app.start(options, [&](const QString& port, const QString& why, SerialPortLink& serial) {
        asked = true;
        EXPECT_EQ(port, "/dev/fretlox-absent");
        EXPECT_TRUE(pty.receive().empty()) << "a frame went out before the choice";
        // The dialog opens the port through the app's own link, so once it succeeds the start-up
        // frames go out on that port.
        PortChooser dialog(port, why, [&](const QString& device, QString* whyNot) { return serial.open(device, whyNot); });
        EXPECT_EQ(dialog.windowTitle(), "Robot not connected");
        EXPECT_FALSE(dialog.ports->findItems("Simulated board", Qt::MatchExactly).isEmpty());
        dialog.otherDevice->setText("/dev/fretlox-also-absent");
        QTest::mouseClick(dialog.connectButton, Qt::LeftButton);
        EXPECT_TRUE(dialog.problem->text().startsWith("Could not open /dev/fretlox-also-absent: "));
        // Rejected is also the result a QDialog has before it is finished, so this shows that the
        // failed attempt did not accept it.
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "stays open after a failure";
        dialog.otherDevice->setText(pty.device());
        QTest::mouseClick(dialog.connectButton, Qt::LeftButton);
        EXPECT_EQ(dialog.choice(), PortChooser::Choice::SerialPort);
        return dialog.choice();
    });
    ASSERT_TRUE(asked);
    // The bytes may arrive in pieces, so they are collected until 56 are in, which is seven frames
    // of eight bytes. The exact comparison afterwards fails if the last read brought more.
    std::vector<uint8_t> got;
    ASSERT_TRUE(waitUntil([&] {
        auto more = pty.receive();
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= 56;
    }));
    EXPECT_EQ(got.size(), 56u);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 8), (std::vector<uint8_t>{0, 7, 1, 1, 1, 1, 1, 0}));
}

// A machine's /dev in a scratch folder: adapters (files standing in for
// the devices), the system's by-id links to some of them as udev makes
// them (relative), one to an adapter pulled out, and what the serial
// library reports.
struct ScratchMachine {
    ScratchMachine() {
        namespace fs = std::filesystem;
        const fs::path root = dev.path().toStdString();
        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS0"})
            QFile(QString::fromStdString((root / name).string())).open(QIODevice::WriteOnly);
        fs::create_directories(root / "serial/by-id");
        fs::create_symlink("../../ttyUSB1", root / "serial/by-id" / kFtdi);
        fs::create_symlink("../../ttyACM0", root / "serial/by-id" / kArduino);
        fs::create_symlink("../../ttyUSB7", root / "serial/by-id/usb-Pulled_Out_UART-if00-port0");
        // As gathered: the adapters found in /dev, then the serial library's
        // ports, some described, one found both ways.
        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyUSB2", "ttyACM0"}) ports.push_back({at(name), {}});
        ports.push_back({at("ttyS0"), "16550A"});
        ports.push_back({at("ttyUSB1"), "FT232R USB UART (FTDI)"});
        ports.push_back({at("ttyUSB0"), {}});
    }
    QString at(const QString& name) const { return QDir(dev.path()).filePath(name); }
    QString byId(const char* name) const { return at(QString("serial/by-id/") + name); }
    static constexpr const char* kFtdi = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    static constexpr const char* kArduino = "usb-Arduino__www.arduino.cc__0043_95530343-if00";
    QTemporaryDir dev;
    std::vector<MachinePort> ports;
};

// Adapters by the names that stay theirs, with the device beside; those
// without such a name by device, in number order; then the rest; each once.
TEST(MachinePorts, ListsAdaptersByIdThenByDeviceThenTheOtherPorts) {
    ScratchMachine machine;
    const std::vector<MachinePort> listed = ListMachinePorts(machine.at("serial/by-id"), machine.ports);
    const QString canonicalDev = QFileInfo(machine.dev.path()).canonicalFilePath() + "/";
    const std::vector<std::pair<QString, QString>> expected{
        {machine.byId(ScratchMachine::kArduino),
         QString(ScratchMachine::kArduino) + "  (" + canonicalDev + "ttyACM0)"},
        {machine.byId(ScratchMachine::kFtdi),
         QString(ScratchMachine::kFtdi) + "  (" + canonicalDev + "ttyUSB1)  FT232R USB UART (FTDI)"},
        {machine.at("ttyUSB0"), machine.at("ttyUSB0")},
        {machine.at("ttyUSB2"), machine.at("ttyUSB2")},
        {machine.at("ttyUSB10"), machine.at("ttyUSB10")},
        {machine.at("ttyS0"), machine.at("ttyS0") + "  16550A"},
    };
    std::vector<std::pair<QString, QString>> got;
    for (const MachinePort& port : listed) got.emplace_back(port.device, port.text);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(ListMachinePorts(machine.at("no-such-folder"), {}).empty()) << "a machine without adapters";
}

// The dialog lists them before the simulated board, the first chosen, and
// connects to an adapter under its by-id name; a device typed still goes.
TEST(PortChooser, ConnectsToTheAdapterByTheNameThatStaysItsOwn) {
    ScratchMachine machine;
    QStringList opened;
    PortChooser dialog("/dev/ttyS0", "No such file or directory", [&](const QString& device, QString*) {
        opened << device;
        return true;
    });
    dialog.offerPorts(ListMachinePorts(machine.at("serial/by-id"), machine.ports));
    ASSERT_EQ(dialog.ports->count(), 7);
    EXPECT_EQ(dialog.ports->item(6)->text(), "Simulated board");
    EXPECT_EQ(dialog.ports->currentRow(), 0);
    dialog.ports->setCurrentRow(1);
    QTest::mouseClick(dialog.connectButton, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{machine.byId(ScratchMachine::kFtdi)});
    EXPECT_EQ(dialog.choice(), PortChooser::Choice::SerialPort);

    PortChooser typed("/dev/ttyS0", "No such file or directory", [&](const QString& device, QString*) {
        opened << device;
        return true;
    });
    typed.otherDevice->setText(" /dev/pts/7 ");
    QTest::mouseClick(typed.connectButton, Qt::LeftButton);
    EXPECT_EQ(opened.back(), "/dev/pts/7");
}

TEST(PortChooser, TheSimulatedBoardCanBeChosen) {
    // Built by hand: start-up from these options is the subject.
    ConsoleApp app;
    StartOptions options;
    options.port = "/dev/fretlox-absent";
    app.start(options, [](const QString&, const QString&, SerialPortLink&) {
        return PortChooser::Choice::SimulatedBoard;
    });
    // An ASSERT, because the next line uses the pointer.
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
        // Built by hand: start-up from these options is the subject.
        ConsoleApp app;
        StartOptions options;
        options.simulate = true;
        options.monitor = true;
        // With `simulate` set there is no port to choose, so start() has to manage without a
        // chooser.
        app.start(options, nullptr);
        app.show();
        ASSERT_TRUE(app.robotView());
        // The monitor is looked up among the open windows, so the test sees whether the `monitor`
        // option itself opened it.
        QWidget* monitor = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "TrafficMonitor" && top->isVisible()) monitor = top;
        ASSERT_TRUE(monitor && app.robotView()->isVisible()) << w.way;
        w.leave(app.window());
        // Both windows are still used after leaving, so closing them must hide them and not delete
        // them while `app` lives.
        EXPECT_FALSE(app.robotView()->isVisible()) << w.way;
        EXPECT_FALSE(monitor->isVisible()) << w.way;
    }
}

}  // namespace
}  // namespace fretlox::testing
