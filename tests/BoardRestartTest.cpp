// What the board says of itself between its reports: the hello after a reset
// (230 and its version) and a frame it dropped for a line error (240). Both
// against both kinds of simulated board in virtual time, the bytes put on
// the return line by the test as a board would send them.
#include <algorithm>
#include <functional>

#include "Rig.h"
#include "core/Messages.h"

namespace fretlox::testing {
namespace {

using Answers = SimulatedBoard::Answers;

const std::string kPort = "/dev/ttyACM0";
const LinkState kOpen{LinkState::Kind::Open, kPort, ""};

std::string kindName(Answers a) { return a == Answers::EveryMove ? "every_move" : "promised"; }

// A scene the board's news breaks into, and what it leaves behind.
struct Scene {
    const char* name;
    // From homed in manual mode, drivers on: brings the console to where the news comes.
    std::function<void(Rig&)> given;
    // A song was under way: the message area says it stopped, then why.
    bool song;
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

const std::string kTwoNotes = "3\t2\t400\t;\r\n5\t4\t400\t;\r\n";

const Scene kScenes[] = {
    // The lift is out; the move would follow 500 ms after the click.
    {"click_before_its_move", [](Rig& r) {
         r.controller.fretboardClick(5, 2);
         r.runFor(200);
     }, false},
    // The carriage and the selector are under way.
    {"click_during_its_move", [](Rig& r) {
         r.controller.fretboardClick(7, 0);
         r.runFor(560);
     }, false},
    // Stage 1 would go out 800 ms after the button.
    {"homing_before_stage_1", [](Rig& r) {
         r.controller.startHoming();
         r.runFor(400);
     }, false},
    {"song_under_way", [](Rig& r) {
         r.enter(Mode::Automatic);
         r.home();
         const std::string path = scratchPath("two.song");
         std::ofstream(path, std::ios::binary) << "Title: t\r\n\r\n\r\n" << kTwoNotes;
         r.console.chosenFile = path;
         r.controller.loadSong();
         std::filesystem::remove(path);
         r.controller.playSong();
         r.runFor(1500);
     }, true},
};

class BoardNews : public ::testing::TestWithParam<std::tuple<Answers, Scene>> {
protected:
    BoardNews() : rig(answering(std::get<0>(GetParam()))) {
        rig.controller.linkChanged(kOpen);
        rig.controller.startUp();
        startUpFrames = rig.sink.bytes();
        rig.controller.applyEnableMotors(true);
        rig.enter(Mode::Manual);
        rig.home();
        EXPECT_TRUE(rig.state().initialised);
        std::get<1>(GetParam()).given(rig);
        rig.console.boxes.clear();
    }
    // Frames sent from the test's news on.
    std::vector<Sent> sentSince(size_t from) const {
        return {rig.sink.sent.begin() + static_cast<std::ptrdiff_t>(from), rig.sink.sent.end()};
    }
    // The robot was played with afterwards: nothing moves until it is homed.
    void expectNothingMovesUnhomed() {
        const size_t before = rig.sink.sent.size();
        rig.runFor(5000);
        EXPECT_EQ(sentSince(before), std::vector<Sent>{}) << "no chain under way goes on";
        if (rig.state().manualMode) {
            rig.controller.fretboardClick(9, 1);
            rig.runFor(2000);
            EXPECT_EQ(sentSince(before), std::vector<Sent>{}) << "a click does not move an unhomed robot";
            EXPECT_EQ(rig.console.boxes, (std::vector<Box>{{"warning", kInitialiseFirstText, kInitialiseFirstTitle}}));
        }
        EXPECT_FALSE(rig.state().initialised);
        for (int motor = kSelectorMotor; motor <= kPresserMotor; ++motor)
            EXPECT_FALSE(rig.controller.belief().position(motor).has_value()) << "motor " << motor;
    }
    // Said once in the message area, with the song's end before it when one played.
    void expectSaid(const std::string& text, const char* songText) {
        EXPECT_EQ(rig.console.status, text);
        const std::vector<std::string>& messages = rig.console.state.messages;
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), text);
        if (std::get<1>(GetParam()).song) {
            ASSERT_GE(messages.size(), 2u);
            EXPECT_EQ(messages[messages.size() - 2], songText);
        }
    }
    Rig rig;
    std::vector<Bytes> startUpFrames;
};

// The board reset: the start-up frames go again at once, exactly as at the
// console's start (its boot loader swallowed the first ones), the box left
// clear as the reset left the drivers off; nothing of what was under way
// goes on, and the connection line names the firmware.
TEST_P(BoardNews, AHelloStartsAfreshWithTheBoard) {
    const size_t before = rig.sink.sent.size();
    const int64_t at = rig.now();
    rig.report({230, 20});
    std::vector<Sent> expected;
    for (const Bytes& frame : startUpFrames) expected.push_back({at, frame});
    EXPECT_EQ(sentSince(before), expected);
    EXPECT_FALSE(rig.console.enableMotors);
    expectSaid(kRobotRestartedText, kSongRobotRestartedText);
    EXPECT_EQ(rig.console.state.connection,
              kPort + ": connected, firmware 2.0: home the robot (Initialize) before any move");
    expectNothingMovesUnhomed();

    rig.console.boxes.clear();
    rig.controller.applyEnableMotors(true);
    rig.home();
    EXPECT_TRUE(rig.state().initialised) << rig.console.status;
    EXPECT_EQ(rig.console.state.connection, kPort + ": connected, firmware 2.0");
    EXPECT_NE(rig.console.status, kRobotRestartedText) << "an order obeyed is no news";
}

// The board model's own reset, heard over its line as the chip's would be.
// The board that speaks only the first firmware's codes says nothing of it,
// and the console, told nothing, starts nothing afresh.
TEST_P(BoardNews, TheBoardsOwnResetIsHeardByItsHello) {
    const size_t before = rig.sink.sent.size();
    const int64_t at = rig.now();
    rig.board().restart();
    rig.runFor(20);
    if (std::get<0>(GetParam()) == Answers::Promised) {
        EXPECT_EQ(rig.console.state.connection.find("firmware"), std::string::npos);
        EXPECT_NE(rig.console.status, kRobotRestartedText);
        for (const Sent& s : sentSince(before)) EXPECT_NE(s.bytes, startUpFrames.front()) << "at " << s.atMs;
        return;
    }
    const std::vector<Sent> sent = sentSince(before);
    ASSERT_EQ(sent.size(), startUpFrames.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].bytes, startUpFrames[i]) << "frame " << i + 1;
        EXPECT_GE(sent[i].atMs, at);
        EXPECT_LE(sent[i].atMs, at + 5) << "the hello is two bytes on the line";
    }
    EXPECT_EQ(rig.console.state.connection,
              kPort + ": connected, firmware 2.0: home the robot (Initialize) before any move");
    expectSaid(kRobotRestartedText, kSongRobotRestartedText);
}

// A press refused for not knowing the presser comes only from a board that
// reset unheard: the console starts afresh with it as after a hello.
TEST_P(BoardNews, ARefusedPressStartsAfreshAsAHelloDoes) {
    const size_t before = rig.sink.sent.size();
    const int64_t at = rig.now();
    rig.report({150});
    std::vector<Sent> expected;
    for (const Bytes& frame : startUpFrames) expected.push_back({at, frame});
    EXPECT_EQ(sentSince(before), expected);
    EXPECT_FALSE(rig.console.enableMotors);
    expectSaid(kRobotRestartedText, kSongRobotRestartedText);
    expectNothingMovesUnhomed();
}

// A frame was lost: the console cannot tell which, so it takes nothing on
// trust (no chain goes on, no position is kept) and says the drivers'
// state again, with no motor selected; the moves that did start still end
// and report, and a homing waits for them as it waits for any move.
TEST_P(BoardNews, ALineErrorTrustsNoMoveUnderWay) {
    const size_t before = rig.sink.sent.size();
    const int64_t at = rig.now();
    const int lead = rig.state().leadByte;
    const int direction = rig.state().directionByte;
    rig.report({240});
    EXPECT_EQ(sentSince(before), (std::vector<Sent>{{at, {lead, 6, 1, 1, 1, direction, 1, 0}}}));
    expectSaid(kLineErrorText, kSongLineErrorText);
    EXPECT_TRUE(rig.console.enableMotors);
    expectNothingMovesUnhomed();
}

INSTANTIATE_TEST_SUITE_P(Scenes, BoardNews,
                         ::testing::Combine(::testing::Values(Answers::EveryMove, Answers::Promised),
                                            ::testing::ValuesIn(kScenes)),
                         [](const auto& info) {
                             return kindName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// A homing asked for after a line error waits for the moves that did start:
// what they owe is still owed, so the lift goes out only after their ends.
class LineErrorThenInitialize : public ::testing::TestWithParam<Answers> {};

TEST_P(LineErrorThenInitialize, WaitsForTheMovesThatDidStart) {
    Rig rig(answering(GetParam()));
    rig.controller.linkChanged(kOpen);
    rig.controller.startUp();
    rig.controller.applyEnableMotors(true);
    rig.enter(Mode::Manual);
    rig.home();
    rig.controller.fretboardClick(12, 0);  // fret 12, string 6: the longest moves
    rig.runFor(520);
    ASSERT_EQ(rig.sink.sent.back().bytes[2], kSelectSelector) << "both moves are out";
    rig.report({240});
    const size_t before = rig.sink.sent.size();
    // The moves' ends, as they reach the console before the homing starts.
    std::vector<std::pair<int64_t, int>> ends;
    rig.robot.onReport = [&](int64_t atMs, uint8_t code) {
        if ((code == 127 || code == 255) && rig.sink.sent.size() == before) ends.push_back({atMs, code});
    };
    rig.controller.startHoming();
    EXPECT_EQ(rig.sink.sent.size(), before) << "nothing goes out while the moves run";
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.state().initialised; })) << rig.console.status;
    ASSERT_GT(rig.sink.sent.size(), before);
    EXPECT_EQ(rig.sink.sent[before].bytes, (Bytes{31, 6, 17, 1, 200, 1, 1, 0})) << "the homing's lift";
    ASSERT_EQ(ends.size(), 2u) << "both moves ended before the homing began";
    EXPECT_EQ(rig.sink.sent[before].atMs, std::max(ends[0].first, ends[1].first)) << "at the last end";
}

INSTANTIATE_TEST_SUITE_P(Boards, LineErrorThenInitialize, ::testing::Values(Answers::EveryMove, Answers::Promised),
                         [](const auto& info) { return kindName(info.param); });

// The simulated board on a line that garbles one frame: the board drops it
// and says 240 once its last byte is in, as a board that checks its UART's
// error flags does.
class GarblingBoard : public Board {
public:
    explicit GarblingBoard(Answers answers) : model(answering(answers)) {}
    std::vector<FramedBytes> receiveBytes(std::span<const uint8_t> bytes, int64_t atUs) override {
        if (!garbleNext) return model.receiveBytes(bytes, atUs);
        garbleNext = false;
        const int64_t landsUs = atUs + static_cast<int64_t>(bytes.size()) * kByteUs;
        said_.push_back({landsUs + kByteUs, kLineErrorCode});
        return {};
    }
    std::vector<BoardReport> advanceTo(int64_t atUs) override {
        std::vector<BoardReport> out = model.advanceTo(atUs);
        while (!said_.empty() && said_.front().atUs <= atUs) {
            out.push_back(said_.front());
            said_.erase(said_.begin());
        }
        std::stable_sort(out.begin(), out.end(), [](const BoardReport& a, const BoardReport& b) { return a.atUs < b.atUs; });
        return out;
    }
    std::optional<int64_t> nextReportUs() const override {
        std::optional<int64_t> next = model.nextReportUs();
        if (!said_.empty() && (!next || said_.front().atUs < *next)) next = said_.front().atUs;
        return next;
    }
    int64_t nowUs() const override { return model.nowUs(); }
    double position(int motor, int64_t atUs) const override { return model.position(motor, atUs); }

    SimulatedBoard model;
    bool garbleNext = false;

private:
    static constexpr int64_t kByteUs = 1042;
    std::vector<BoardReport> said_;
};

// "Enable Motors" cleared, and the line garbles its frame: the board keeps
// its drivers on while the box reads off. Said again after the 240, the
// box's state reaches the board.
TEST(LineError, TheDriversEndAsTheBoxShowsThem) {
    for (Answers answers : {Answers::EveryMove, Answers::Promised}) {
        SCOPED_TRACE(kindName(answers));
        GarblingBoard board(answers);
        Rig rig(board);
        rig.controller.linkChanged(kOpen);
        rig.controller.startUp();
        rig.controller.selectMode(Mode::MotorTesting);
        rig.controller.applyEnableMotors(true);
        rig.runFor(100);
        ASSERT_TRUE(board.model.motorsEnabled());
        board.garbleNext = true;
        const size_t before = rig.sink.sent.size();
        rig.controller.applyEnableMotors(false);
        rig.runFor(100);
        ASSERT_EQ(rig.sink.sent.size(), before + 2) << "the box's frame, and the drivers said again after the 240";
        EXPECT_EQ(rig.sink.sent[before + 1].bytes, (Bytes{31, 5, 1, 1, 1, 1, 1, 0}));
        EXPECT_EQ(rig.sink.sent[before + 1].atMs - rig.sink.sent[before].atMs, 10) << "8 bytes, the 240, the next ms";
        EXPECT_FALSE(rig.console.enableMotors);
        EXPECT_FALSE(board.model.motorsEnabled());
        EXPECT_EQ(rig.console.status, kLineErrorText);
    }
}

// The version is the byte right after the hello, and only that one; a byte
// of its range at any other time is nothing.
struct VersionCase {
    const char* name;
    std::vector<std::pair<int64_t, std::vector<int>>> bytes;  // after ms, these bytes
    std::string connection;
    bool restarted;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class HelloVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(HelloVersion, IsReadRightAfterTheHelloOnly) {
    const VersionCase& c = GetParam();
    Rig rig;
    rig.controller.linkChanged(kOpen);
    rig.startUp();
    rig.enter(Mode::Manual);
    rig.home();
    for (const auto& [ms, codes] : c.bytes) {
        rig.timers.advance(ms);
        for (int code : codes) rig.report({code});
    }
    EXPECT_EQ(rig.console.state.connection, c.connection);
    EXPECT_EQ(rig.state().initialised, !c.restarted);
}

const std::string kRehome = ": home the robot (Initialize) before any move";

INSTANTIATE_TEST_SUITE_P(
    Bytes, HelloVersion,
    ::testing::Values(
        VersionCase{"hello_and_version", {{0, {230, 20}}}, kPort + ": connected, firmware 2.0" + kRehome, true},
        VersionCase{"version_a_moment_later", {{0, {230}}, {16, {20}}}, kPort + ": connected, firmware 2.0" + kRehome,
                    true},
        VersionCase{"version_that_never_comes", {{0, {230}}, {2000, {20}}},
                    kPort + ": connected, firmware of no stated version" + kRehome, true},
        VersionCase{"report_where_the_version_would_be", {{0, {230, 127, 20}}},
                    kPort + ": connected, firmware of no stated version" + kRehome, true},
        VersionCase{"tick_where_the_version_would_be", {{0, {230, 4}}},
                    kPort + ": connected, firmware of no stated version" + kRehome, true},
        VersionCase{"version_like_byte_alone", {{0, {20}}}, kPort + ": connected", false},
        VersionCase{"version_like_byte_after_a_report", {{0, {127, 20}}}, kPort + ": connected", false},
        VersionCase{"second_reset_newer_firmware", {{0, {230, 20}}, {3000, {230, 21}}},
                    kPort + ": connected, firmware 2.1" + kRehome, true},
        VersionCase{"highest_then_lowest", {{0, {230, 99}}, {3000, {230, 5}}},
                    kPort + ": connected, firmware 0.5" + kRehome, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A hello is the robot heard: the connection line no longer asks whether
// this is the robot's port.
TEST(HelloHeard, CountsTheRobotAsHeard) {
    Rig rig;
    rig.controller.linkChanged(kOpen);
    rig.startUp();
    EXPECT_EQ(rig.console.state.connection, kPort + ": opened, no robot heard yet");
    rig.timers.advance(1200);
    rig.report({230, 20});
    EXPECT_EQ(rig.console.state.connection, kPort + ": connected, firmware 2.0" + kRehome);
    // Another port: its robot has said nothing yet.
    rig.controller.linkChanged({LinkState::Kind::Open, "/dev/ttyUSB1", ""});
    EXPECT_EQ(rig.console.state.connection, "/dev/ttyUSB1: opened, no robot heard yet");
}

}  // namespace
}  // namespace fretlox::testing
