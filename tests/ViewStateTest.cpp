// The core tells the operator everything through one view state: told when
// it changed and only then, before a box opens, and holding the texts the
// shells used to make (the link's, the song named at start's, an import's).
#include <filesystem>
#include <fstream>

#include "Rig.h"
#include "core/song/SongLoader.h"

namespace fretlox::testing {
namespace {

const char* kTwoNotes = "Title: Two\r\n\r\n\r\n3\t2\t400\tla\r\n5\t4\t400\tli\r\n";

class ViewStateTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) { return files.write(name, text); }
    Rig rig;
    ScratchFiles files;
};

TEST_F(ViewStateTest, IsToldOnlyWhenItChanged) {
    rig.startUp();
    rig.enter(Mode::MotorTesting);
    rig.controller.motorOn(2, "5");
    const int before = rig.console.shows;
    rig.report({2});
    EXPECT_EQ(rig.console.shows, before + 1) << "a step report moves the counter";
    EXPECT_EQ(rig.console.counters[2], " 1");
    rig.report({200, 0, 77});  // dropped: nothing on screen changes
    EXPECT_EQ(rig.console.shows, before + 1);
    EXPECT_EQ(rig.console.state, rig.controller.view());
}

// A box stands over the state as it is when the box opens: the motors-off
// text said in the same event is on the line behind it.
TEST_F(ViewStateTest, ABoxOpensOverTheStateOfItsOwnEvent) {
    rig.startUp();
    rig.enter(Mode::MotorTesting);
    std::string statusUnderTheBox;
    rig.console.whileWarnOpen = [&] { statusUnderTheBox = rig.console.status; };
    rig.controller.motorOn(2, "many");
    ASSERT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_EQ(statusUnderTheBox, kMotorsDisabledText);
}

// A link that reads several reports at once brackets them: the console is
// told once, at the end, what they changed, unless a box opens meanwhile,
// which stands over the state as it is.
TEST_F(ViewStateTest, IsToldOncePerBatchOfReportsAndBeforeABox) {
    rig.startUp();
    rig.enter(Mode::MotorTesting);
    rig.controller.motorOn(2, "5");
    const int before = rig.console.shows;
    rig.controller.reportsBegin();
    rig.report({2, 2, 2});
    EXPECT_EQ(rig.console.shows, before) << "held while the batch is handled";
    rig.controller.reportsEnd();
    EXPECT_EQ(rig.console.shows, before + 1);
    EXPECT_EQ(rig.console.counters[2], " 3");

    std::string counterUnderTheBox;
    rig.console.whileWarnOpen = [&] { counterUnderTheBox = rig.console.counters[2]; };
    rig.controller.reportsBegin();
    rig.report({2});
    rig.controller.motorOn(2, "many");  // refused in a box
    rig.controller.reportsEnd();
    EXPECT_EQ(counterUnderTheBox, " 4");
}

struct LinkCase {
    const char* name;
    LinkState state;
    std::string message;  // what the message area says of it; never a box
    std::string status;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkTexts : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkTexts, TheCoreSaysWhatTheLineSaysOfItself) {
    Rig rig;
    rig.controller.linkChanged(GetParam().state);
    rig.startUp();
    EXPECT_TRUE(rig.console.boxes.empty());
    EXPECT_EQ(rig.console.state.message, GetParam().message);
    EXPECT_EQ(rig.console.status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    States, LinkTexts,
    ::testing::Values(
        LinkCase{"open", {LinkState::Kind::Open, "/dev/ttyS0", ""}, "", ""},
        LinkCase{"unopened_with_the_reason",
                 {LinkState::Kind::Unopened, "/dev/ttyS9", "No such file or directory"},
                 "Could not open serial port /dev/ttyS9: No such file or directory. Connect\u2026 (Ctrl+K) "
                 "chooses another port, or start Fretlox with --port DEVICE, or with --simulate to try it "
                 "without a robot.",
                 "Not connected: /dev/ttyS9"},
        LinkCase{"unopened_after_the_chooser_said_why",
                 {LinkState::Kind::Unopened, "/dev/ttyS9", ""},
                 "/dev/ttyS9: not connected. Connect\u2026 (Ctrl+K) chooses another port",
                 "Not connected: /dev/ttyS9"},
        LinkCase{"lost", {LinkState::Kind::Lost, "/dev/ttyUSB0", "gone"},
                 "gone /dev/ttyUSB0: disconnected; Fretlox looks for it every second. Connect\u2026 (Ctrl+K) "
                 "chooses another port",
                 "Not connected: /dev/ttyUSB0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewStateTest, APortOpenedAgainIsNoLongerNamed) {
    rig.controller.linkChanged({LinkState::Kind::Unopened, "/dev/ttyS9", ""});
    rig.startUp();
    rig.controller.linkChanged({LinkState::Kind::Open, "/dev/ttyS9", ""});
    EXPECT_EQ(rig.console.status,
              "The robot's port /dev/ttyS9 is back: home the robot (Initialize) before any move, where it stands "
              "is not known");
}

// The song named at start waits for a homing in automatic mode, then loads
// as "Load Song" would, without asking for a file.
TEST_F(ViewStateTest, TheSongNamedAtStartLoadsAfterAHomingInAutomaticMode) {
    rig.startUp();
    rig.controller.applyEnableMotors(true);
    rig.console.chosenFile = "/no/such/file/the/dialog/would/give";
    rig.controller.loadAtStart(write("start.song", kTwoNotes));
    const std::string waiting = FileName(scratchPath("start.song")) + " loads once the robot is initialised";
    EXPECT_EQ(rig.console.status, waiting);
    rig.enter(Mode::Manual);
    rig.home();
    EXPECT_FALSE(rig.state().songLoaded) << "songs load in automatic mode only";
    EXPECT_EQ(rig.console.status, waiting);
    rig.enter(Mode::Automatic);
    rig.home();
    EXPECT_TRUE(rig.state().songLoaded);
    EXPECT_EQ(rig.console.title, "Two");
    EXPECT_EQ(rig.console.status, "");
    rig.home();
    EXPECT_TRUE(rig.console.boxes.empty()) << "loaded once, not again at the next homing";
}

// Imports through the port the shell passes in, refused in a song file's words.
class FakeImporter : public SongImporter {
public:
    bool imports(const std::string& path) const override { return path.ends_with(".mid"); }
    Result import(const std::string& path) override {
        ++imported;
        if (path.ends_with("bad.mid")) return {std::nullopt, "Not a MIDI file.", "", "", {}};
        Song song;
        song.title = "Imported";
        song.notes = {{1, 2, 500, "do"}, {3, 4, 500, "re"}};
        return {song, "", "2 notes from 1 track", "the whole report", {}};
    }
    int imported = 0;
};

TEST_F(ViewStateTest, AChosenMidiFileIsImportedAndItsReportShown) {
    FakeImporter importer;
    rig.controller.setImporter(&importer);
    rig.startUp();
    rig.controller.applyEnableMotors(true);
    rig.home();
    rig.console.chosenFile = "/songs/tune.mid";
    rig.controller.loadSong();
    EXPECT_EQ(importer.imported, 1);
    EXPECT_EQ(rig.state().noteCount, 2);
    EXPECT_EQ(rig.console.title, "Imported");
    EXPECT_EQ(rig.console.status, "2 notes from 1 track");
    EXPECT_EQ(rig.console.state.statusDetail, "the whole report");

    rig.console.chosenFile = "/songs/bad.mid";
    rig.controller.loadSong();
    EXPECT_EQ(rig.console.boxes,
              (std::vector<Box>{{"warning",
                                 "The song \"bad.mid\" was not loaded.\nNot a MIDI file.\nThe song loaded before "
                                 "stays loaded.",
                                 kSongRefusedTitle}}));
    EXPECT_EQ(rig.state().noteCount, 2) << "the song loaded before stays";
    EXPECT_EQ(rig.console.state.message, rig.console.boxes[0].text) << "and the message area says why";
    EXPECT_EQ(rig.console.state.messages.back(), rig.console.boxes[0].text);

    // A song file loaded next is no import: the report goes with its words.
    rig.console.chosenFile = write("two.song", kTwoNotes);
    rig.controller.loadSong();
    EXPECT_EQ(importer.imported, 2);
    EXPECT_EQ(rig.console.title, "Two");
    EXPECT_EQ(rig.console.status, "");
    EXPECT_EQ(rig.console.state.statusDetail, "");
}

}  // namespace
}  // namespace fretlox::testing
