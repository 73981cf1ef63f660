/*
 * Checks what becomes of one byte reported by the board, first as a pure decision and then inside
 * a session. The route table hands RouteOf a code and a set of gates, and requires the route, its
 * text from DescribeReport and the verdict of IsDropped to agree. The other tests drive a Rig into
 * a state, so that the gates come from the session itself, then report codes that must be ignored.
 * For these, the snapshot, the frames sent, the next timer and the boxes must be as they were
 * before the report. Setting up sends frames of its own, so the sink is cleared and the "before"
 * values are taken only once the state is reached.
 */
#include <set>

#include "Rig.h"
#include "core/wire/ReportRoute.h"
#include "core/wire/Traffic.h"

namespace fretlox::testing {
namespace {

struct RouteCase {
    const char* name;
    // Null leaves the gates at their defaults, which the cases rely on: owed starts true, while
    // the gates that arm a report start false.
    std::function<void(RouteGates&)> given;
    // Held as int and narrowed to a byte at the call, so a row must stay within 0 to 255: 256
    // would wrap and test code 0 instead.
    int code;
    ReportRoute route;
    std::string said;  // what the traffic monitor says of it: the handler's work, or why it was dropped
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RouteCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class DispatchRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(DispatchRouteTest, ReachesTheOwnerOrIsDropped) {
    const RouteCase& c = GetParam();
    RouteGates gates;
    if (c.given) c.given(gates);
    const ReportRoute route = RouteOf(static_cast<uint8_t>(c.code), gates);
    EXPECT_EQ(route, c.route);
    EXPECT_EQ(DescribeReport(static_cast<uint8_t>(c.code), route), c.said);
    // Ties the verdict to the wording: "112 ignored: not armed" must count as dropped and "112
    // picker home" must not. A new reason for dropping therefore has to be worded with " ignored:
    // " and be known to IsDropped as well.
    EXPECT_EQ(IsDropped(route), c.said.find(" ignored: ") != std::string::npos);
}

// Shared by the rows that need this one gate and leave the others at their defaults.
const auto initialised = [](RouteGates& s) { s.initialised = true; };

// Several rows fix which gate wins when more than one would apply. Code 100 with nothing owed and
// no homing run is "not owed", not "not armed"; a lapsed move is "expired" rather than "not owed".
// Code 127 ends the homing when homingsOwn is set, but is an ordinary carriage move once
// initialised. With versionDue set, 5 to 99 read as tens and units, so 20 is version 2.0, yet 4 is
// still a tick. The names become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Codes, DispatchRouteTest,
    ::testing::Values(
        RouteCase{"tick_any_time", nullptr, 3, ReportRoute::Tick, "tick motor 3"},
        RouteCase{"picker_home_armed", [](RouteGates& s) { s.pickHomeArmed = true; }, 112,
                  ReportRoute::PickerHome, "112 picker home"},
        RouteCase{"picker_home_not_armed", initialised, 112, ReportRoute::DroppedNotArmed, "112 ignored: not armed"},
        RouteCase{"stage_of_the_run_under_way", [](RouteGates& s) { s.homingsOwn = true; }, 120,
                  ReportRoute::HomingStage, "120 homing stage 2 done"},
        RouteCase{"switch_missing_of_the_run_under_way", [](RouteGates& s) { s.homingsOwn = true; }, 121,
                  ReportRoute::HomingSwitchMissing, "121 the carriage's homing switch not found: drivers off"},
        RouteCase{"switch_missing_of_no_run_under_way", nullptr, 101, ReportRoute::DroppedNotArmed, "101 ignored: not armed"},
        RouteCase{"stage_of_no_run_under_way", nullptr, 120, ReportRoute::DroppedNotArmed, "120 ignored: not armed"},
        RouteCase{"stage_not_owed", [](RouteGates& s) { s.owed = false; }, 100, ReportRoute::DroppedNotOwed, "100 ignored: not owed"},
        RouteCase{"move_done_not_owed", [](RouteGates& s) { s.initialised = true; s.owed = false; }, 127, ReportRoute::DroppedNotOwed, "127 ignored: not owed"},
        RouteCase{"move_done_lapsed", [](RouteGates& s) { s.initialised = true; s.owed = false; s.lapsed = true; }, 127, ReportRoute::DroppedExpired, "127 ignored: expired: the move must be over"},
        RouteCase{"picker_home_armed_not_owed", [](RouteGates& s) { s.pickHomeArmed = true; s.owed = false; }, 112, ReportRoute::DroppedNotOwed, "112 ignored: not owed"},
        RouteCase{"tick_never_owed", [](RouteGates& s) { s.owed = false; }, 2, ReportRoute::Tick, "tick motor 2"},
        RouteCase{"stage_while_initialised", initialised, 140, ReportRoute::DroppedInitialised, "140 ignored: already initialised"},
        RouteCase{"selector_done", initialised, 255, ReportRoute::MoveDone, "255 selector move done"},
        RouteCase{"selector_done_not_initialised", nullptr, 255, ReportRoute::DroppedNotInitialised, "255 ignored: not initialised"},
        RouteCase{"carriage_done", initialised, 127, ReportRoute::MoveDone, "127 carriage move done"},
        RouteCase{"final_homing_report", [](RouteGates& s) { s.homingsOwn = true; }, 127,
                  ReportRoute::HomingComplete, "127 homing done"},
        RouteCase{"127_before_homing_ends", nullptr, 127, ReportRoute::DroppedNotArmed, "127 ignored: not armed"},
        RouteCase{"lift_done", [](RouteGates& s) { s.initialised = s.stringDone = true; }, 200,
                  ReportRoute::LiftDone, "200 lift done"},
        RouteCase{"lift_done_without_string", initialised, 200, ReportRoute::DroppedNotArmed, "200 ignored: not armed"},
        RouteCase{"press_done",
                  [](RouteGates& s) { s.initialised = s.stringDone = s.fretDone = true; }, 220,
                  ReportRoute::PressDone, "220 press done"},
        RouteCase{"press_done_without_fret",
                  [](RouteGates& s) { s.initialised = s.stringDone = true; }, 220, ReportRoute::DroppedNotArmed, "220 ignored: not armed"},
        RouteCase{"unknown_zero", initialised, 0, ReportRoute::DroppedUnknown, "0 ignored: unknown code"},
        RouteCase{"unknown_99", initialised, 99, ReportRoute::DroppedUnknown, "99 ignored: unknown code"},
        RouteCase{"hello", nullptr, 230, ReportRoute::Hello, "230 hello: the board has restarted"},
        RouteCase{"hello_while_initialised", initialised, 230, ReportRoute::Hello, "230 hello: the board has restarted"},
        RouteCase{"version_after_hello", [](RouteGates& s) { s.versionDue = true; s.owed = false; }, 20,
                  ReportRoute::FirmwareVersion, "20 firmware version 2.0"},
        RouteCase{"lowest_version", [](RouteGates& s) { s.versionDue = true; s.owed = false; }, 5,
                  ReportRoute::FirmwareVersion, "5 firmware version 0.5"},
        RouteCase{"highest_version", [](RouteGates& s) { s.versionDue = true; s.owed = false; }, 99,
                  ReportRoute::FirmwareVersion, "99 firmware version 9.9"},
        RouteCase{"version_like_byte_alone", [](RouteGates& s) { s.owed = false; }, 20, ReportRoute::DroppedUnknown,
                  "20 ignored: unknown code"},
        RouteCase{"tick_right_after_hello", [](RouteGates& s) { s.versionDue = true; }, 4, ReportRoute::Tick,
                  "tick motor 4"},
        RouteCase{"report_right_after_hello", [](RouteGates& s) { s.versionDue = true; s.owed = false; }, 127,
                  ReportRoute::DroppedNotOwed, "127 ignored: not owed"},
        RouteCase{"line_error", initialised, 240, ReportRoute::LineError,
                  "240 line error: the board dropped a frame it could not read"},
        RouteCase{"line_error_not_initialised", nullptr, 240, ReportRoute::LineError,
                  "240 line error: the board dropped a frame it could not read"},
        RouteCase{"press_refused", initialised, 150, ReportRoute::PressRefused,
                  "150 press refused: the board has restarted and does not know where the presser stands"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every code the table does not name, in every state a session passes
// through, leaves no trace: no frame, no field changed, no timer, no box.
TEST(Dispatch, CodesOutsideTheTableChangeNothing) {
    // 150, 230 and 240 say the board reset or lost a frame: each is acted on whenever it comes.
    const std::set<int> known{1, 2, 3, 4, 100, 112, 120, 127, 140, 150, 200, 220, 230, 240, 255};
    // The set leaves out 101 and 121, the missing-switch codes, so the loop reports them too: with
    // the homing over they must change nothing either.
    Rig rig;
    rig.homedIn(Mode::Manual);
    // Leaves the session in the middle of a move instead of at rest, so a stray code has pending
    // work it could disturb.
    rig.controller.fretboardClick(3, 1);
    rig.sink.sent.clear();
    const auto timerBefore = rig.timers.nextDueMs();
    // Covers each value a byte can hold; with the 15 known codes skipped, 241 are reported, all to
    // the same session.
    for (int code = 0; code < 256; ++code) {
        if (known.count(code)) continue;
        // Taken afresh for each code, so a failure names the code that caused it and does not
        // repeat for those after it.
        const ControllerSnapshot before = rig.state();
        rig.report({code});
        EXPECT_EQ(rig.state(), before) << "code " << code;
    }
    // Frames and boxes pile up over the loop, so one look at the end is enough, though it does not
    // tell which code was at fault.
    EXPECT_TRUE(rig.sink.sent.empty());
    EXPECT_EQ(rig.timers.nextDueMs(), timerBefore);
    EXPECT_TRUE(rig.console.boxes.empty());
}

struct GatedCase {
    const char* name;
    // Called without a null check, unlike the one in RouteCase: an empty function would throw, so
    // a case with nothing to prepare passes a lambda that does nothing.
    std::function<void(Rig&)> given;
    int code;
};

void PrintTo(const GatedCase& c, std::ostream* os) { *os << c.name; }

class GatedReportTest : public ::testing::TestWithParam<GatedCase> {};

TEST_P(GatedReportTest, ChangesNothing) {
    const GatedCase& c = GetParam();
    Rig rig;
    // Runs before the case's own steps, so each case begins from a started but not yet homed
    // session.
    rig.startUp();
    c.given(rig);
    rig.sink.sent.clear();
    const ControllerSnapshot before = rig.state();
    // Read after the preparation, which may itself have set timers; a report that started, stopped
    // or moved the next one would show up here.
    const auto timerBefore = rig.timers.nextDueMs();
    rig.report({c.code});
    EXPECT_EQ(rig.state(), before);
    EXPECT_TRUE(rig.sink.sent.empty());
    EXPECT_EQ(rig.timers.nextDueMs(), timerBefore);
    EXPECT_TRUE(rig.console.boxes.empty());
}

// These are dropped routes of the table above, reached by real steps: a homing that has ended, for
// instance, must itself close the gate for 100 and 140.
INSTANTIATE_TEST_SUITE_P(
    Gates, GatedReportTest,
    ::testing::Values(
        GatedCase{"picker_home_not_armed", [](Rig&) {}, 112},
        GatedCase{"selector_done_not_initialised", [](Rig&) {}, 255},
        GatedCase{"carriage_done_not_initialised", [](Rig&) {}, 127},
        GatedCase{"homing_stage_after_homing", [](Rig& r) { r.home(); }, 100},
        GatedCase{"final_stage_after_homing", [](Rig& r) { r.home(); }, 140},
        GatedCase{"lift_done_before_any_move", [](Rig& r) { r.home(); }, 200},
        GatedCase{"press_done_with_only_string_done",
                  [](Rig& r) {
                      r.enter(Mode::Manual);
                      r.home();
                      r.controller.fretboardClick(4, 5);
                      r.timers.advance(500);
                      // Only the selector's end is reported, so the string is done but the fret is
                      // not, as 127 never came. The press needs both, and 220 must be ignored.
                      r.report({255});
                  },
                  220}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing
