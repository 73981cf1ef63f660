// What the operator reads of the robot's line and what the console then lets
// happen: the connection line for each thing the link says of itself, the
// message area's history, and no move before a homing once the line came back.
#include <algorithm>

#include "Rig.h"

namespace fretlox::testing {
namespace {

const std::string kPort = "/dev/ttyUSB0";
const LinkState kOpen{LinkState::Kind::Open, kPort, ""};
const LinkState kLost{LinkState::Kind::Lost, kPort, "The robot's port /dev/ttyUSB0 was disconnected."};
const LinkState kUnopened{LinkState::Kind::Unopened, "/dev/ttyUSB7", "No such file or directory"};
const std::string kChoose = kChoosePortText;
// The first frame of a homing. Its step bytes 1 and 200 stand for (1 - 1) * 255 + (200 - 1) = 199
// steps.
const Bytes kHomingLift{31, 6, 17, 1, 200, 1, 1, 0};

// One run of the link after a completed homing. A lost line by itself leaves that homing counted
// and refuses the next one; it is the line's return, or another port, that makes the homing void.
struct LinkEventsCase {
    const char* name;
    std::vector<LinkState> events;  // after start-up on kPort and a homing
    int silentMs;                   // then a homing whose reports never come, for this long
    std::string connection;
    bool initialised;  // whether the homing before still counts
    bool refused;      // Initialize says the robot is not connected
};

void PrintTo(const LinkEventsCase& c, std::ostream* os) { *os << c.name; }

class LinkEvents : public ::testing::TestWithParam<LinkEventsCase> {};

// Brings the robot to a homed state, plays the case's events or silence over it, then presses
// Initialize once more. The first half checks what the operator reads, the second whether a frame
// really goes out.
TEST_P(LinkEvents, TheConnectionLineAndWhatTheConsoleAllows) {
    const LinkEventsCase& c = GetParam();
    Rig rig;
    rig.controller.linkChanged(kOpen);
    rig.startUp();
    rig.controller.applyEnableMotors(true);
    rig.home();
    for (const LinkState& event : c.events) rig.controller.linkChanged(event);
    if (c.silentMs) {
        // Starting a homing already gives up the one before, so both silent cases expect
        // initialised to be false, whether or not the silence has lasted long enough to be
        // reported.
        rig.controller.startHoming();
        rig.sink.sent.clear();
        rig.timers.advance(c.silentMs);
    }
    EXPECT_EQ(rig.console.state.connection, c.connection);
    EXPECT_EQ(rig.state().initialised, c.initialised);

    // Empties the record so that whatever is found in it below was sent by this Initialize and not
    // by the homing above.
    rig.sink.sent.clear();
    rig.controller.startHoming();
    // Searching backwards from position 0 can match at the very start alone, so a result other
    // than 0 means the status line does not begin with these words.
    if (!c.refused) {
        EXPECT_NE(rig.console.status.rfind("Not connected", 0), 0u) << rig.console.status;
        // A silent robot still owes the reports of the homing before: this one waits for them.
        if (!c.silentMs) {
            ASSERT_FALSE(rig.sink.sent.empty());
            EXPECT_EQ(rig.sink.sent.front().bytes, kHomingLift);
        }
    } else {
        EXPECT_TRUE(rig.sink.sent.empty()) << "nothing goes out for a robot that cannot hear it";
        EXPECT_EQ(rig.console.status, "Not connected: " + kPort + ". Nothing moves until the robot is connected; " +
                                          kChoose + ".");
        // Ten seconds are well past the point where a homing under way would show its wait, so a
        // refused one must have started no timer.
        rig.timers.advance(10000);
        EXPECT_EQ(rig.console.status.find("Waiting"), std::string::npos) << "no wait counts: " << rig.console.status;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, LinkEvents,
    ::testing::Values(
        LinkEventsCase{"open", {}, 0, kPort + ": connected", true, false},
        LinkEventsCase{"open_told_twice", {kOpen}, 0, kPort + ": connected", true, false},
        LinkEventsCase{"silent_2_s", {}, 2800, kPort + ": connected", false, false},
        LinkEventsCase{"silent_3_s",
                       {},
                       3800,
                       kPort + ": robot silent for 3 s. Not the robot's port? " + kChoose,
                       false,
                       false},
        LinkEventsCase{"lost",
                       {kLost},
                       0,
                       kPort + ": disconnected; Fretlox looks for it every second. " + kChoose,
                       true,
                       true},
        LinkEventsCase{"back_under_the_same_name",
                       {kLost, kOpen},
                       0,
                       kPort + ": opened, no robot heard yet",
                       false,
                       false},
        LinkEventsCase{"chosen_anew",
                       {kOpen, {LinkState::Kind::Open, "/dev/ttyACM0", ""}},
                       0,
                       "/dev/ttyACM0: opened, no robot heard yet",
                       false,
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts from a robot that is connected, homed and in manual mode, so that a refusal in the tests
// comes from what happened to the line since.
class Reconnected : public ::testing::Test {
protected:
    void SetUp() override {
        rig.controller.linkChanged(kOpen);
        rig.startUp();
        rig.controller.applyEnableMotors(true);
        rig.enter(Mode::Manual);
        rig.home();
    }
    Rig rig;
};

// The position is not known after the line came and went: the fretboard
// refuses as before a first homing, and plays once a homing completed.
TEST_F(Reconnected, NoMoveBeforeAHoming) {
    rig.controller.fretboardClick(3, 2);
    ASSERT_FALSE(rig.takeBytes().empty()) << "a homed robot plays";
    // Answers the note's moves and empties the record. Without this the next click could be held
    // back by a note still under way, and the test would not show that the lost line stops it.
    rig.timers.advance(5000);
    rig.report({200, 127, 255, 220});
    rig.timers.advance(5000);
    rig.report({112});
    rig.takeBytes();
    rig.controller.linkChanged(kLost);
    rig.controller.fretboardClick(5, 2);
    EXPECT_TRUE(rig.takeBytes().empty());
    rig.controller.linkChanged(kOpen);
    EXPECT_EQ(rig.console.status, "The robot's port " + kPort +
                                      " is back: home the robot (Initialize) before any move, where it stands is "
                                      "not known");
    // The comparison below is with the whole list of boxes, so anything noted by earlier steps has
    // to go first.
    rig.console.boxes.clear();
    rig.controller.fretboardClick(5, 2);
    EXPECT_TRUE(rig.takeBytes().empty());
    EXPECT_EQ(rig.console.boxes, (std::vector<Box>{{"warning", kInitialiseFirstText, kInitialiseFirstTitle}}));

    // A completed homing both lifts the refusal and takes the request to home out of the
    // connection line.
    rig.home();
    EXPECT_EQ(rig.console.state.connection, kPort + ": connected");
    rig.controller.fretboardClick(5, 2);
    EXPECT_FALSE(rig.takeBytes().empty());
}

// A homing under way when the line goes stops waiting for its reports: the
// status line does not count a wait nothing can end.
TEST_F(Reconnected, ALostLineEndsTheWaitUnderWay) {
    rig.controller.startHoming();
    rig.timers.advance(4000);
    ASSERT_NE(rig.console.status.find("Waiting for the robot: homing stage 1"), std::string::npos)
        << rig.console.status;
    rig.takeBytes();
    rig.controller.linkChanged(kLost);
    // If the loss had left the wait running, its next tick in these five seconds would write the
    // waiting text over the status line.
    rig.timers.advance(5000);
    EXPECT_EQ(rig.console.status, "Not connected: " + kPort);
    EXPECT_EQ(rig.console.state.connection, kPort + ": disconnected; Fretlox looks for it every second. " + kChoose);
    // With the homing still alive these reports would move it on to its next stage and send
    // frames.
    rig.report({200, 100});
    EXPECT_TRUE(rig.takeBytes().empty()) << "late reports of the homing given up start nothing";
}

TEST(ConnectionLine, APortThatWouldNotOpenSaysWhyAndHowToChooseAnother) {
    Rig rig;
    rig.controller.linkChanged(kUnopened);
    rig.startUp();
    const std::string line = "/dev/ttyUSB7: not connected: No such file or directory. " + kChoose;
    EXPECT_EQ(rig.console.state.connection, line);
    EXPECT_EQ(rig.console.state.messages,
              (std::vector<std::string>{"Could not open serial port /dev/ttyUSB7: No such file or directory. " + kChoose +
                                        ", or start Fretlox with --port DEVICE, or with --simulate to try it "
                                        "without a robot."}));
    EXPECT_TRUE(rig.console.boxes.empty());
    rig.controller.linkChanged({LinkState::Kind::Open, "/dev/ttyUSB0", ""});
    EXPECT_EQ(rig.console.state.connection, "/dev/ttyUSB0: opened, no robot heard yet");
    EXPECT_EQ(rig.console.status,
              "Connected to /dev/ttyUSB0: home the robot (Initialize) before any move, where it stands is not known");
}

// ---- the message area's texts ----

// The completion box's event loop runs the wait's timer: the wait for the
// report that opened the box is over, and says nothing under it.
TEST(WaitTexts, NoWaitIsCountedUnderTheCompletionBox) {
    Rig rig;
    rig.startUp();
    rig.controller.applyEnableMotors(true);
    std::string underTheBox;
    // Runs while the box is open, as a nested event loop would: the clock moves on inside the
    // report that completed the homing, before that call has returned.
    rig.console.whileInformOpen = [&] {
        rig.timers.advance(5000);
        underTheBox = rig.console.status;
    };
    rig.controller.startHoming();
    rig.timers.advance(800);
    rig.report({200, 100, 255, 120, 127, 140, 127});
    EXPECT_EQ(underTheBox.find("Waiting"), std::string::npos) << underTheBox;
}

// Sixty messages into a history of fifty leave numbers 11 to 60, as 60 - 50 + 1 = 11. The rest of
// the test builds on this full history, so an entry too many or too few shows in its size or its
// last places.
TEST(MessageHistory, KeepsTheLastFiftyAndAWaitIsOneMessage) {
    Bench bench;
    for (int n = 1; n <= 60; ++n) bench.view.say("message " + std::to_string(n));
    bench.view.publish();
    const ViewState& s = bench.console.state;
    ASSERT_EQ(s.messages.size(), kMessageHistory);
    EXPECT_EQ(s.messages.front(), "message 11");
    EXPECT_EQ(s.message, "message 60");

    bench.view.sayWaiting("Waiting for the robot: the carriage (report 127), 3 s");
    bench.view.sayWaiting("Waiting for the robot: the carriage (report 127), 4 s");
    bench.view.publish();
    EXPECT_EQ(bench.console.state.message, "Waiting for the robot: the carriage (report 127), 4 s");
    // The entry before the wait is still message 60, so the second call replaced the text of the
    // first instead of adding to the list.
    EXPECT_EQ(bench.console.state.messages.end()[-2], "message 60");
    EXPECT_EQ(bench.console.state.messages.back(), "Waiting for the robot: the carriage (report 127), 4 s");
    bench.view.sayWaiting("");
    bench.view.publish();
    EXPECT_EQ(bench.console.state.message, "message 60") << "an ended wait is no news";
    // The current message falls back to the one before the wait, but the wait keeps its place in
    // the history; taking it out would leave 49 entries.
    EXPECT_EQ(bench.console.state.messages.size(), kMessageHistory);

    bench.view.sayWithDetail("tune.mid: 12 notes", "the whole report");
    bench.view.note(View::Note::Link, "Not connected: /dev/ttyUSB0");
    bench.view.publish();
    EXPECT_EQ(bench.console.state.message, "tune.mid: 12 notes\nthe whole report");
    EXPECT_EQ(bench.console.state.messages.back(), bench.console.state.message) << "the link's note is no message";
    // Clearing empties the current message and leaves the history alone. The link's note also
    // outlives it, as the status line at the end of the test shows.
    bench.view.clear();
    bench.view.publish();
    EXPECT_EQ(bench.console.state.message, "");
    EXPECT_EQ(bench.console.state.messages.back(), "tune.mid: 12 notes\nthe whole report");

    // A song's progress is one message while nothing else is said.
    bench.view.sayProgress("Playing note 1 of 14, 0:20 left");
    bench.view.sayProgress("Playing note 2 of 14, 0:19 left");
    bench.view.publish();
    EXPECT_EQ(bench.console.state.messages.end()[-2], "tune.mid: 12 notes\nthe whole report");
    EXPECT_EQ(bench.console.state.messages.back(), "Playing note 2 of 14, 0:19 left");
    // An ordinary message ends the run of progress texts, so the next progress becomes an entry of
    // its own. The last three are then note 2, the pause and note 3.
    bench.view.say("Paused after note 2 of 14");
    bench.view.sayProgress("Playing note 3 of 14, 0:18 left");
    bench.view.publish();
    EXPECT_EQ(bench.console.state.messages.end()[-3], "Playing note 2 of 14, 0:19 left");
    EXPECT_EQ(bench.console.state.messages.back(), "Playing note 3 of 14, 0:18 left");
    EXPECT_EQ(bench.console.status, "Playing note 3 of 14, 0:18 left \u2014 Not connected: /dev/ttyUSB0");
}

// ---- the line as it is, whatever the operator is reading ----

// The completion box is open when the port goes: the connection line says so
// at once, not after OK.
TEST(LineAsItIs, IsToldWhileABoxIsOpen) {
    Rig rig;
    rig.controller.linkChanged(kOpen);
    rig.startUp();
    std::string underTheBox;
    rig.console.whileInformOpen = [&] {
        rig.controller.linkChanged(kLost);
        underTheBox = rig.console.state.connection;
    };
    rig.home();
    EXPECT_EQ(underTheBox, kPort + ": disconnected; Fretlox looks for it every second. " + kChoose);
}

// Two losses while the operator is away: two notices in the history, no box,
// and the line says how it stands now.
TEST(LineAsItIs, LossesAreNoticesNotBoxes) {
    Rig rig;
    rig.controller.linkChanged(kOpen);
    rig.startUp();
    for (int i = 0; i < 2; ++i) {
        rig.controller.linkChanged(kLost);
        rig.controller.linkChanged(kOpen);
    }
    EXPECT_TRUE(rig.console.boxes.empty());
    const std::vector<std::string>& messages = rig.console.state.messages;
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.rfind(kLost.why, 0) == 0; }),
              2);
    EXPECT_EQ(rig.console.state.connection, kPort + ": opened, no robot heard yet");
}

struct HeardCase {
    const char* name;
    int tickEveryMs;  // 0: the robot sends nothing at all
    bool heardBefore;  // the robot answered a homing first
    std::string connection;  // 4 s after Initialize
};

void PrintTo(const HeardCase& c, std::ostream* os) { *os << c.name; }

class Heard : public ::testing::TestWithParam<HeardCase> {};

// Motor 2 runs 300 steps on the panel and ticks; Initialize waits for its
// report. "Silent" counts from the last byte, of any kind.
TEST_P(Heard, TheLineSaysWhetherAndWhenTheRobotSpoke) {
    const HeardCase& c = GetParam();
    Rig rig;
    rig.controller.setRobotSettings(patientRobot());
    rig.controller.linkChanged(kOpen);
    rig.startUp();
    rig.controller.applyEnableMotors(true);
    rig.enter(Mode::MotorTesting);
    if (c.heardBefore) rig.home();
    rig.controller.motorOn(2, "300");
    rig.controller.startHoming();
    for (int ms = 0; ms < 4000; ms += 5) {
        rig.timers.advance(5);
        if (c.tickEveryMs && ms % c.tickEveryMs == 0) rig.report({2});
    }
    EXPECT_EQ(rig.console.state.connection, c.connection);
}

INSTANTIATE_TEST_SUITE_P(
    Robots, Heard,
    ::testing::Values(HeardCase{"ticking", 115, true, kPort + ": connected"},
                      HeardCase{"ticking_from_the_first_byte", 115, false, kPort + ": connected"},
                      HeardCase{"nothing_ever", 0, false,
                                kPort + ": opened, no robot heard yet. Not the robot's port? " + kChoose},
                      HeardCase{"nothing_since_the_homing", 0, true,
                                kPort + ": robot silent for 4 s. Not the robot's port? " + kChoose}),
    [](const auto& info) { return std::string(info.param.name); });

// "Home the robot" is no news once a homing has done it.
TEST(LineAsItIs, TheOrderToHomeGoesOnceHomed) {
    Rig rig;
    rig.controller.linkChanged(kOpen);
    rig.startUp();
    rig.controller.applyEnableMotors(true);
    for (int i = 0; i < 2; ++i) {
        rig.controller.linkChanged(kLost);
        rig.controller.linkChanged(kOpen);
        ASSERT_EQ(rig.console.state.message.find("home the robot (Initialize)") == std::string::npos, false);
        rig.home();
        EXPECT_EQ(rig.console.state.message, "") << "after reconnect " << i + 1;
        EXPECT_EQ(rig.console.state.connection, kPort + ": connected");
    }
}

}  // namespace
}  // namespace fretlox::testing
