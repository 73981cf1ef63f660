/*
 * Checks the words in which the traffic between the controller and the board is told to an
 * observer. Each case in the table brings a Rig to a starting state, attaches a Log to its
 * controller, acts, and compares the whole list of lines in order, frames sent and reports
 * received together. Time passes when a test advances the rig's timers and the board speaks when a
 * test feeds in report bytes, so the order of these calls decides what each byte means. A last
 * test checks the order of the lines when one report arrives while another is still being handled.
 */
#include <filesystem>
#include <fstream>
#include <regex>

#include "Rig.h"
#include "core/motion/RobotSettings.h"
#include "core/wire/Traffic.h"

namespace fretlox::testing {
namespace {

// Records what the controller says about each frame and report.
class Log : public TrafficObserver {
public:
    // Turned into text at once, so the log keeps no reference to the frame or its context after
    // the call.
    void frameSent(const CommandFrame& frame, const FrameContext& context) override {
        lines.push_back(DescribeFrame(frame, context));
    }
    // The route settles the words as much as the code does: 127 can read "127 homing done" or "127
    // ignored: not owed".
    void reportReceived(uint8_t code, ReportRoute route) override { lines.push_back(DescribeReport(code, route)); }
    std::vector<std::string> lines;
};

struct TrafficCase {
    const char* name;
    // May be null, for a case that starts straight from start-up.
    std::function<void(Rig&)> given;   // before the log starts
    std::function<void(Rig&)> action;  // what the log shows
    std::vector<std::string> lines;
};

void PrintTo(const TrafficCase& c, std::ostream* os) { *os << c.name; }

class TrafficTest : public ::testing::TestWithParam<TrafficCase> {};

// The log is attached after startUp and given, so their frames and reports do not show up in the
// expected lines.
TEST_P(TrafficTest, NamesWhatWentOverTheLine) {
    const TrafficCase& c = GetParam();
    Rig rig;
    rig.startUp();
    // Calling an empty std::function throws, hence the test for cases that pass nullptr.
    if (c.given) c.given(rig);
    Log log;
    rig.controller.setTrafficObserver(&log);
    c.action(rig);
    EXPECT_EQ(log.lines, c.lines);
    // The operator reads what a frame does, never the name of a function.
    const std::regex functionName("[A-Z][a-z]+[A-Z][a-z]");
    // The pattern looks for two capitalised words run together, as in "DescribeFrame". "motor 2
    // ON, 300 steps" passes, since no small letter follows its capitals.
    for (const std::string& line : log.lines) EXPECT_FALSE(std::regex_search(line, functionName)) << line;
}

const auto manualAndHomed = [](Rig& r) {
    r.enter(Mode::Manual);
    r.home();
};

// Homed, with a robot whose quick lift is `liftSteps`, a song for quick
// strokes on fret 3 and then fret 5 played up to its first pick: the second
// note's lift goes out when the swing time is over.
const auto quickSongPickedOnce = [](int liftSteps) {
    // Takes liftSteps by value: the table is built long before the case runs, when the outer
    // call's parameter is gone.
    return [liftSteps](Rig& r) {
        r.controller.setRobotSettings({kDefaultSwingMs, liftSteps});
        r.home();
        const std::string path = scratchPath("quick.song");
        // Binary mode keeps each \r\n as written; text mode on Windows would make it \r\r\n. The
        // 50 in each note is the length that is waited for before the pick.
        std::ofstream(path, std::ios::binary) << "Title: q\r\nStrokes: quick\r\n\r\n3\t1\t50\t;\r\n5\t1\t50\t;\r\n";
        r.console.chosenFile = path;
        r.controller.loadSong();
        // The song has been read by now, so playing it does not need the file.
        std::filesystem::remove(path);
        r.controller.playSong();
        r.timers.advance(1);  // the carriage to fret 3
        // 127 ends the carriage move and 220 the press. Both notes are on the same string, so no
        // 255 from the selector is awaited.
        r.report({127, 220});
        r.timers.advance(50);  // the length, then the pick to the right
    };
};

INSTANTIATE_TEST_SUITE_P(
    Traffic, TrafficTest,
    ::testing::Values(
        // The hello in words, and the start-up frames it brings again.
        TrafficCase{"hello", manualAndHomed, [](Rig& r) { r.report({230, 20}); },
                    {"230 hello: the board has restarted", "start-up: control 7", "start-up: control 6",
                     "start-up: control 5", "start-up: control 5, select 2", "start-up: control 5, select 4",
                     "start-up: control 5, select 8", "start-up: control 5, select 16", "20 firmware version 2.0"}},
        TrafficCase{"version_like_byte_alone", manualAndHomed, [](Rig& r) { r.report({20}); },
                    {"20 ignored: unknown code"}},
        TrafficCase{"line_error", manualAndHomed, [](Rig& r) { r.report({240}); },
                    {"240 line error: the board dropped a frame it could not read",
                     "after a line error, the drivers restated: control 5 (off)"}},
        TrafficCase{"reset_pulse", nullptr, [](Rig& r) { r.controller.sendResetPulse(); },
                    {"reset pulse: control 1", "reset pulse: control 5"}},
        TrafficCase{"enable_motors", nullptr, [](Rig& r) { r.controller.applyEnableMotors(true); },
                    {"enable motors: control 6 (on)"}},
        TrafficCase{"homing_conversation", nullptr,
                    [](Rig& r) {
                        // Sends the lift of stage 0; the selector of stage 1 follows when the 800
                        // ms are over, without a report from the presser.
                        r.controller.startHoming();
                        r.timers.advance(800);
                        // The same byte means different things as the stages pass. The first 127
                        // comes while just the selector is moving and is not owed, the second
                        // comes in stage 3 and is not armed, and the third answers the 318
                        // carriage steps of stage 4 and ends the homing. 100, 120 and 140 each
                        // close one stage, and the 100 at the end is owed by nobody.
                        r.report({127, 100, 120, 127, 140, 127, 100});
                    },
                    {"homing stage 0: lift: presser 199 steps, up",
                     "homing stage 1: selector 25344 steps, towards string 1",
                     "127 ignored: not owed",
                     "100 homing stage 1 done",
                     "homing stage 2: selector 1 step, towards string 6",
                     "homing stage 2: carriage 25344 steps, towards fret 12",
                     "120 homing stage 2 done",
                     "homing stage 3: carriage 1 step, towards fret 1",
                     "homing stage 3: picker 25344 steps, left",
                     "127 ignored: not armed",
                     "140 homing stage 3 done",
                     "homing stage 4: picker 1 step, left",
                     "homing stage 4: carriage 318 steps, towards fret 1",
                     "homing stage 4: select 2, no motor",
                     "127 homing done",
                     "100 ignored: not owed"}},
        TrafficCase{"a_click_with_both_moves", manualAndHomed,
                    [](Rig& r) {
                        // The second argument is a row counted from string 6: row 0 moves the
                        // selector 89 steps towards string 6, and row 5 in the next case brings it
                        // the same 89 steps back to string 1.
                        r.controller.fretboardClick(12, 0);
                        r.report({200});
                        // The moves wait for this time, not for the 200, which was ignored.
                        r.timers.advance(500);
                        // The press goes out once both the carriage's 127 and the selector's 255
                        // are in; 220 then answers the press.
                        r.report({127, 255, 220});
                        r.timers.advance(1);
                        // 112 tells that the picker is home, which a pick to the right does not
                        // ask for, so it is not owed here.
                        r.report({112, 99});
                    },
                    {"lift: presser 199 steps, up", "200 ignored: not armed",
                     "carriage 2300 steps, towards fret 12", "selector 89 steps, towards string 6",
                     "127 carriage move done", "255 selector move done", "press: presser 219 steps, down",
                     "220 press done", "pick right: picker 29 steps, right", "112 ignored: not owed",
                     "99 ignored: unknown code"}},
        TrafficCase{"back_down_the_neck_and_home", manualAndHomed,
                    [](Rig& r) {
                        r.controller.fretboardClick(12, 0);
                        r.timers.advance(500);
                        r.report({127, 255, 220});
                        r.timers.advance(1);
                        // From fret 12 back to fret 2 is 2255 steps, which leaves the carriage
                        // 2300 - 2255 = 45 steps from where homing put it.
                        r.controller.fretboardClick(2, 5);
                        // This 200 counts as "lift done", unlike the one after the first click
                        // above, because the presser has gone down in between.
                        r.report({200});
                        r.timers.advance(500);
                        r.report({127, 255, 220});
                        r.timers.advance(1);
                        // The second pick goes left, back to the picker's home, so this time 112
                        // is owed, and it is answered with one more step to the left.
                        r.report({112});
                    },
                    {"lift: presser 199 steps, up", "carriage 2300 steps, towards fret 12",
                     "selector 89 steps, towards string 6", "127 carriage move done",
                     "255 selector move done", "press: presser 219 steps, down", "220 press done",
                     "pick right: picker 29 steps, right", "lift: presser 199 steps, up", "200 lift done",
                     "carriage 2255 steps, towards fret 1", "selector 89 steps, towards string 1",
                     "127 carriage move done", "255 selector move done", "press: presser 219 steps, down",
                     "220 press done", "pick left: picker back home", "112 picker home",
                     "picker home: picker 1 step, left"}},
        TrafficCase{"quick_stroke_lift", quickSongPickedOnce(kDefaultQuickLiftSteps),
                    [](Rig& r) { r.timers.advance(kDefaultSwingMs); }, {"lift: presser 40 steps, up"}},
        TrafficCase{"quick_stroke_lift_of_the_robots_own", quickSongPickedOnce(60),
                    [](Rig& r) {
                        r.timers.advance(kDefaultSwingMs);
                        // In a quick song the report itself sends the carriage on: the 70 steps
                        // from fret 3 to fret 5 go out with no further time passing, where a click
                        // waits 500 ms.
                        r.report({200});
                    },
                    {"lift: presser 60 steps, up", "200 lift done", "carriage 70 steps, towards fret 12"}},
        TrafficCase{"motor_panel", [](Rig& r) { r.enter(Mode::MotorTesting); },
                    [](Rig& r) {
                        r.controller.motorOn(2, "300");
                        // A low byte such as 2 is a tick from the motor of that number. 255 is not
                        // owed, as no selector move is under way in the panel.
                        r.report({2, 255});
                        r.controller.motorOff(2);
                    },
                    {"motor 2 ON, 300 steps", "tick motor 2", "255 ignored: not owed", "motor 2 OFF"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The completion box runs an event loop of its own, which brings the next
// report in while the operator reads it: the monitor hears each report as it
// arrives, the one that opened the box first.
TEST(TrafficOrder, AReportIsHeardBeforeItsHandlerOpensABox) {
    Rig rig;
    rig.startUp();
    rig.controller.startHoming();
    rig.timers.advance(800);
    // Takes the homing up to its last stage, so that a single 127 is still owed. The log is
    // attached afterwards and starts with that report.
    rig.report({100, 255, 120, 127, 140});
    Log log;
    rig.controller.setTrafficObserver(&log);
    // Runs inside the outer report call below, while the box is open. The second 127 must find the
    // homing already settled, hence "not owed".
    rig.console.whileInformOpen = [&] {
        rig.timers.advance(30000);  // the operator reads for half a minute
        rig.report({127});
    };
    rig.report({127});
    // If the observer were told after the handler instead of before it, the inner report would be
    // logged first and the two lines would change places.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"127 homing done", "127 ignored: not owed"}));
}

}  // namespace
}  // namespace fretlox::testing
