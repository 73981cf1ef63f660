// The serial link on a real pty: its subject is the line, so these wait for
// bytes on the wall clock.
#include <gtest/gtest.h>

#include "ConsoleRig.h"
#include "Pty.h"
#include "QtHelpers.h"
#include "qt/ConsoleApp.h"
#include "qt/ReportQueue.h"
#include "qt/SerialPortLink.h"

namespace fretlox::testing {
namespace {

TEST(SerialPortLink, FramesArriveByteExactOnTheLine) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPortLink link;
    QString why;
    ASSERT_TRUE(link.open(pty.device(), &why)) << why.toStdString();
    link.write({0, 7, 1, 1, 1, 1, 1, 0});
    link.write({31, 5, 5, 8, 201, 4, 1, 0});
    std::vector<uint8_t> got;
    ASSERT_TRUE(waitUntil([&] {
        auto more = pty.receive();
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= 16;
    }));
    EXPECT_EQ(got, (std::vector<uint8_t>{0, 7, 1, 1, 1, 1, 1, 0, 31, 5, 5, 8, 201, 4, 1, 0}));
}

// A board that stops reading fills the line: what does not fit waits, and
// every frame still arrives, once and in order, when the board reads again.
TEST(SerialPortLink, FramesBeyondAFullLineWaitAndArriveInOrder) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPortLink link;
    ASSERT_TRUE(link.open(pty.device()));
    QStringList failures;
    QObject::connect(&link, &SerialPortLink::failed, [&](const QString& why) { failures << why; });
    constexpr int kFrames = 30000;  // 240 kB, more than a pty holds
    std::vector<uint8_t> sent;
    for (int i = 0; i < kFrames; ++i) {
        const CommandFrame frame{uint8_t(i), uint8_t(i >> 8), 5, 1, 1, 1, 1, 0};
        link.write(frame);
        sent.insert(sent.end(), frame.begin(), frame.end());
    }
    std::vector<uint8_t> got;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto more = pty.receive();
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= sent.size();
        },
        10000))
        << got.size() << " of " << sent.size() << " bytes; " << failures.join(" ").toStdString();
    EXPECT_TRUE(got == sent);
    EXPECT_TRUE(link.isOpen());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(" ").toStdString();
}

TEST(SerialPortLink, EveryReceivedByteIsOneReportInArrivalOrder) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPortLink link;
    std::vector<int> reports;
    ReportTap tap([&](uint8_t code) { reports.push_back(code); });
    link.setListener(&tap);
    ASSERT_TRUE(link.open(pty.device()));
    pty.send({127, 255});  // two bytes, most likely one read
    pty.send({0, 112, 220});
    ASSERT_TRUE(waitUntil([&] { return reports.size() >= 5; }));
    EXPECT_EQ(reports, (std::vector<int>{127, 255, 0, 112, 220}));
}

TEST(SerialPortLink, ABoxOpenedByAReportKeepsTheOrderOfTheRest) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPortLink link;
    std::vector<int> reports;
    bool inBox = false;
    ReportTap tap([&](uint8_t code) {
        reports.push_back(code);
        if (code == 127 && !inBox) {
            // Like the "Initialisation complete" box: a nested event loop
            // during which more bytes arrive and are handled.
            inBox = true;
            pty.send({3, 4});
            waitUntil([&] { return reports.size() >= 4; }, 5000);
            inBox = false;
        }
    });
    link.setListener(&tap);
    ASSERT_TRUE(link.open(pty.device()));
    pty.send({1, 127, 2});
    ASSERT_TRUE(waitUntil([&] { return reports.size() >= 5; }));
    EXPECT_EQ(reports, (std::vector<int>{1, 127, 2, 3, 4}));
}

// The window draws what a read's reports changed once their frames have
// left, and nothing of it is lost: here a motor's counter, which no later
// event would draw.
TEST(SerialPortLink, TheWindowShowsWhatTheReportsOfOneReadChanged) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ConsoleRig rig{ConsoleRig::Link::Own, ConsoleRig::Time::Wall};
    MainWindow& window = rig.window;
    rig.startOn(pty.device());
    window.show();
    Controller& c = rig.app.controller();
    c.applyEnableMotors(true);
    c.selectMode(Mode::MotorTesting);
    c.motorOn(2, "100");
    QLineEdit* counter = window.motorPanel->motor(2).counter;
    EXPECT_EQ(counter->text().trimmed(), "0");
    pty.send({2, 2, 2, 2, 2});
    ASSERT_TRUE(waitUntil([&] { return c.view().counters[1] == " 5"; }));
    EXPECT_EQ(counter->text().trimmed(), "5");
}

// Both links hand reports on through this queue; the nested drain stands for
// the event loop of a box opened by a handler, during which more bytes come.
TEST(ReportQueue, BytesThatArriveDuringAHandlerComeAfterTheOnesAlreadyWaiting) {
    ReportQueue queue;
    std::vector<int> reports;
    bool inBox = false;
    ReportTap tap([&](uint8_t code) {
        reports.push_back(code);
        if (code == 127 && !inBox) {
            inBox = true;
            queue.append(std::vector<uint8_t>{3, 4});
            queue.drain();
            inBox = false;
        }
    });
    queue.setListener(&tap);
    queue.append(std::vector<uint8_t>{1, 127, 2});
    queue.drain();
    EXPECT_EQ(reports, (std::vector<int>{1, 127, 2, 3, 4}));
}

TEST(SerialPortLink, AMissingPortSaysWhyAndWritesAreDropped) {
    SerialPortLink link;
    QString why;
    EXPECT_FALSE(link.open("/dev/fretlox-no-such-port", &why));
    EXPECT_FALSE(why.isEmpty());
    link.write({1, 5, 1, 1, 1, 1, 1, 0});  // no crash, no error
    EXPECT_FALSE(link.isOpen());
}

}  // namespace
}  // namespace fretlox::testing
