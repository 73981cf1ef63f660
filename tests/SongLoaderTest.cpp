/*
 * Loads song files from disk through the controller and checks what the operator sees and what the
 * robot's state keeps. The fixture first loads a good song and takes a snapshot; the refusal tests
 * then load a second file, expect exactly one box with the reason, and compare the state with that
 * snapshot. Other tests cover files that do load, and ClipText is checked without the fixture.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Rig.h"
#include "core/song/SongFile.h"

namespace fretlox::testing {
namespace {

// Homed, with a good song of two notes loaded; a refused file must leave it
// exactly as it was.
class SongLoader : public ::testing::Test {
protected:
    // The snapshot comes last so that it holds the good song. A box at this point would upset the
    // tests that count boxes; the ASSERT in SetUp then keeps the test body from running.
    void SetUp() override {
        rig.startUp();
        rig.home();
        load(write("good.song", "Title: Good\r\n\r\n\r\n3\t2\t250\tla;\r\n5\t4\t100\tlo;\r\n"));
        ASSERT_TRUE(rig.console.boxes.empty());
        before = rig.state();
    }
    std::string write(const std::string& name, const std::string& bytes) { return files.write(name, bytes); }
    std::string made(const std::string& path) { return files.keep(path); }
    // loadSong takes no path, so the choice has to be in place before the call.
    void load(const std::string& path) {
        rig.console.chosenFile = path;
        rig.controller.loadSong();
    }
    Rig rig;
    ControllerSnapshot before;

private:
    ScratchFiles files;
};

struct RefusedCase {
    const char* name;
    std::string bytes;
    const char* says;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface because TestWithParam would bring in a second ::testing::Test base
// beside the fixture's.
class RefusedFile : public SongLoader, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFile, SaysWhyAndKeepsTheSong) {
    const RefusedCase& c = GetParam();
    load(write("refused.song", c.bytes));
    ASSERT_EQ(rig.console.boxes.size(), 1u);
    const Box& box = rig.console.boxes[0];
    EXPECT_EQ(box.title, "Song not loaded");
    EXPECT_NE(box.text.find(c.says), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("refused.song"), std::string::npos) << box.text;
    EXPECT_TRUE(box.text.ends_with("The song loaded before stays loaded.")) << box.text;
    EXPECT_EQ(rig.state(), before);
    // The box goes once answered; the reason stays where the operator can read it again.
    EXPECT_EQ(rig.console.state.message, box.text);
    ASSERT_FALSE(rig.console.state.messages.empty());
    EXPECT_EQ(rig.console.state.messages.back(), box.text);
}

// The UTF-16 rows pass their length, 2 bytes of byte order mark and 5 letters of 2 bytes, because
// the zero bytes would otherwise end the string early. too_large is one byte over 4 MB. In
// a_bad_line the leading line end checks that the parser's message starts on a line of its own.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFile,
    ::testing::Values(RefusedCase{"empty", "", "has no notes"},
                      RefusedCase{"title_only", "Title: T\r\n", "has no notes"},
                      RefusedCase{"three_lines", "Title: T\r\nfree\r\nfree\r\n", "has no notes"},
                      RefusedCase{"utf16_le", std::string("\xFF\xFE" "T\0i\0t\0l\0e\0", 12), "UTF-16"},
                      RefusedCase{"utf16_be", std::string("\xFE\xFF\0T\0i\0t\0l\0e", 12), "UTF-16"},
                      RefusedCase{"too_large", std::string(4 * 1024 * 1024 + 1, 'x'), "larger than 4 MB"},
                      RefusedCase{"a_bad_line", "Title: T\r\n\r\n\r\n1\t1\t100\t;\r\nend\t\r\n",
                                  "\nLine 5: this line is not a note (fret, string, length, separated by TABs): "
                                  "\"end<TAB>\"."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SongLoader, NotARegularFileIsRefused) {
    const std::string folder = made(scratchPath("folder.song"));
    std::filesystem::create_directory(folder);
    load(folder);
    ASSERT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_NE(rig.console.boxes[0].text.find("is not a regular file"), std::string::npos);
    EXPECT_EQ(rig.state(), before);
}

// Opening a FIFO for reading waits for a writer: the loader must refuse it
// without waiting. A writer comes along after 5 s so that a loader that does
// wait ends, and the test fails instead of hanging.
TEST_F(SongLoader, AFifoIsRefusedWithoutWaitingForAWriter) {
    const std::string fifo = made(scratchPath("fifo.song"));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> loaded{false}, rescued{false};
    std::thread writer([&] {
        for (int i = 0; i < 500 && !loaded; ++i) usleep(10'000);
        if (loaded) return;
        rescued = true;
        // Opening for writing lets a reader blocked in its own open go on, and closing at once
        // gives it the end of the file.
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) close(fd);
    });
    load(fifo);
    // Set before the join, or the writer would sleep its full time and report a rescue. The ASSERT
    // waits until after the join, since leaving the test with a joinable thread would end the
    // program.
    loaded = true;
    writer.join();
    EXPECT_FALSE(rescued) << "the load waited for a writer";
    ASSERT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_NE(rig.console.boxes[0].text.find("is not a regular file"), std::string::npos);
    EXPECT_EQ(rig.state(), before);
}

TEST_F(SongLoader, ARefusalNamesAFileWithATabOrALineEndInItsNameVisibly) {
    load(write("my\tnew\nsong.song", "Title: T\r\n"));
    ASSERT_EQ(rig.console.boxes.size(), 1u);
    EXPECT_NE(rig.console.boxes[0].text.find("-my<TAB>new<U+000A>song.song\" was not loaded: it has no notes."),
              std::string::npos)
        << rig.console.boxes[0].text;
}

TEST_F(SongLoader, LinesMayEndInALoneCarriageReturn) {
    load(write("old-mac.song", "Title: Mac\rfree\rfree\r1\t2\t300\tone;\r4\t3\t200\ttwo;\r"));
    EXPECT_TRUE(rig.console.boxes.empty()) << rig.console.boxes.front().text;
    EXPECT_EQ(rig.state().songTitle, "Mac");
    EXPECT_EQ(rig.state().noteCount, 2);
    // The state counts notes from 1, so index 2 is the second note; Song::notes counts from 0.
    EXPECT_EQ(rig.state().noteLyric[2], "two");
}

// A file near the size limit that is one lyric: the screen gets what it can
// show, the song keeps every byte.
TEST_F(SongLoader, AHugeLyricIsShownCutShortAndKeptWhole) {
    // 3 MB stays below the 4 MB limit, and with no semicolon the lyric runs to the end of its
    // line.
    const std::string lyric(3 * 1024 * 1024, 'a');
    load(write("huge.song", "Title: Huge\r\n\r\n\r\n1\t1\t100\t" + lyric + "\r\n"));
    ASSERT_TRUE(rig.console.boxes.empty());
    EXPECT_LT(rig.console.listing.size(), 400u);
    EXPECT_EQ(rig.state().noteLyric[1].size(), lyric.size());
    rig.controller.playSong();
    rig.timers.advance(1);
    EXPECT_LT(rig.console.lyric.size(), 400u);
}

// The ellipsis comes on top of the limit, and a text of exactly that length is left alone. With a
// limit of 3 the last case keeps four bytes: F, r and both bytes of the accented letter.
TEST(ClipText, CutsOnACharacterBoundaryAndSaysSo) {
    EXPECT_EQ(ClipText("short", 10), "short");
    EXPECT_EQ(ClipText("exactly", 7), "exactly");
    EXPECT_EQ(ClipText("abcdef", 3), "abc\u2026");
    EXPECT_EQ(ClipText("Fr\u00e8re Jacques", 3), "Fr\u00e8\u2026") << "a two-byte letter stays whole";
}

}  // namespace
}  // namespace fretlox::testing
