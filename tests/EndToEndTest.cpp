#include <fstream>

#include "SimRig.h"
#include "core/song/SongPlayer.h"

namespace fretlox::testing {
namespace {

std::string songsDir() { return FRETLOX_SOURCE_DIR "/songs"; }

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        rig.controller.startUp();
        rig.controller.applyEnableMotors(true);
        rig.console.showEnableMotors(true);
    }
    SimRig rig;
};

TEST_F(EndToEnd, HomingReachesInitialisedWithTheStagesInOrder) {
    const int64_t t0 = rig.timers.nowMs();
    const size_t before = rig.sink.sent.size();
    rig.controller.startHoming();
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.state().initialised; }));
    ASSERT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_EQ(rig.console.boxes[0].title, "Initialisation complete");

    std::vector<std::pair<int64_t, int>> leads;  // when each stage's lead byte went out
    for (size_t i = before; i < rig.sink.sent.size(); ++i)
        leads.push_back({rig.sink.sent[i].atMs - t0, rig.sink.sent[i].bytes[0]});
    // Lift at once; stage 1 after 800 ms; the selector runs 41 steps to its
    // switch (102.5 ms), the carriage 199 (248.75 ms), the picker 12 (40 ms).
    EXPECT_EQ(leads, (std::vector<std::pair<int64_t, int>>{
                         {0, 1}, {800, 29}, {903, 27}, {903, 27}, {1152, 7}, {1152, 7}, {1192, 31},
                         {1192, 31}, {1192, 31}}));
    // The carriage's 318 steps back to fret 1 (397.5 ms) end the homing.
    EXPECT_EQ(rig.timers.nowMs() - t0, 1192 + 398);
    EXPECT_EQ(rig.board.position(2, rig.board.nowUs()), 0);
    EXPECT_EQ(rig.board.position(1, rig.board.nowUs()), 0);
}

TEST_F(EndToEnd, AFretboardClickMovesPressesAndPlucks) {
    rig.console.showMode(Mode::Manual);
    rig.controller.selectMode(Mode::Manual);
    rig.home();
    const int64_t t0 = rig.timers.nowMs();
    rig.controller.fretboardClick(3, 1);  // fret 3, string 5
    ASSERT_TRUE(rig.runFor(5000, [&] { return rig.state().pickSide == "right"; }));

    std::vector<Sent> frames;
    for (const Sent& s : rig.framesFrom(t0)) frames.push_back({s.atMs - t0, s.bytes});
    // Lift (the presser is already up: answered at once), 500 ms, the moves,
    // the press once the selector's 72 steps (180 ms) are in, the pluck after
    // the press's 219 steps (365 ms) and 1 ms.
    EXPECT_EQ(frames, (std::vector<Sent>{
                          {0, {31, 6, 17, 1, 200, 1, 1, 0}},
                          {500, {31, 6, 5, 1, 91, 4, 1, 0}},
                          {500, {31, 6, 3, 1, 73, 1, 1, 0}},
                          {680, {31, 6, 17, 1, 220, 17, 1, 0}},
                          {1046, {63, 6, 9, 1, 30, 9, 1, 0}},
                      }));
    EXPECT_EQ(rig.state().manualCurrentFret, 3);
    EXPECT_EQ(rig.state().manualCurrentString, 5);
    EXPECT_NEAR(rig.board.position(2, rig.board.nowUs()), 90, 0.5);
    EXPECT_NEAR(rig.board.position(1, rig.board.nowUs()), 72, 0.5);
}

TEST_F(EndToEnd, AnExampleSongPlaysToTheEnd) {
    rig.home();
    rig.console.chosenFile = songsDir() + "/twinkle-twinkle.song";
    rig.controller.loadSong();
    ASSERT_TRUE(rig.console.boxes.size() == 1) << rig.console.boxes.back().text;  // the homing box only
    ASSERT_EQ(rig.state().noteCount, 14);
    const int64_t t0 = rig.timers.nowMs();
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(120000, [&] { return rig.console.status == kSongPlayedText; }));
    EXPECT_TRUE(rig.console.modeOptionsEnabled);
    EXPECT_FALSE(rig.state().initialised);

    int picks = 0;
    for (const Sent& s : rig.framesFrom(t0))
        if (s.bytes[0] == 63) ++picks;
    EXPECT_EQ(picks, 14) << "one pluck per note";
    EXPECT_EQ(rig.console.statusHistory.front(), "Playing note 1 of 14");
    EXPECT_EQ(rig.console.lyric, "are");
}

TEST(ExampleSongs, AllLoadWithoutARefusal) {
    for (const char* name : {"twinkle-twinkle.song", "ode-to-joy.song", "frere-jacques.song"}) {
        SimRig rig;
        rig.controller.startUp();
        rig.home();
        rig.console.boxes.clear();
        rig.console.chosenFile = songsDir() + "/" + name;
        rig.controller.loadSong();
        EXPECT_TRUE(rig.console.boxes.empty()) << name << ": " << rig.console.boxes.front().text;
        EXPECT_GT(rig.state().noteCount, 10) << name;
    }
}

}  // namespace
}  // namespace fretlox::testing
