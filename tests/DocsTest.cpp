// The user pages promise what the program does: the example song loads, and
// the byte tables of the protocol page are the frames the program sends.
#include <fstream>
#include <regex>
#include <sstream>

#include "Rig.h"
#include "core/song/SongFile.h"

namespace fretlox::testing {
namespace {

std::string readPage(const std::string& name) {
    std::ifstream in(std::string(FRETLOX_SOURCE_DIR "/docs/") + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines after `<!-- marker -->`, up to the first blank line after the block.
std::vector<std::string> linesAfter(const std::string& page, const std::string& marker) {
    std::vector<std::string> out;
    const size_t at = page.find("<!-- " + marker + " -->");
    if (at == std::string::npos) return out;
    std::istringstream rest(page.substr(at));
    std::string line;
    std::getline(rest, line);
    while (std::getline(rest, line) && !line.empty()) out.push_back(line);
    return out;
}

TEST(SongFormatPage, TheExampleSongLoadsAndIsTheOneThatShips) {
    std::vector<std::string> lines = linesAfter(readPage("song-format.md"), "example song");
    ASSERT_GE(lines.size(), 3u);
    ASSERT_EQ(lines.front(), "```");
    ASSERT_EQ(lines.back(), "```");
    std::string song;
    for (size_t i = 1; i + 1 < lines.size(); ++i) song += lines[i] + "\r\n";
    const SongParseResult result = ParseSong(song);
    ASSERT_TRUE(std::holds_alternative<Song>(result)) << std::get<SongError>(result).message;
    EXPECT_EQ(std::get<Song>(result).notes.size(), 14u);

    std::ifstream shipped(FRETLOX_SOURCE_DIR "/songs/frere-jacques.song", std::ios::binary);
    std::stringstream bytes;
    bytes << shipped.rdbuf();
    EXPECT_EQ(song, bytes.str());
}

// The rows of a byte table: the eight numbers at the end of each row.
std::vector<Bytes> tableBytes(const std::vector<std::string>& lines) {
    std::vector<Bytes> out;
    const std::regex row(R"(\|\s*(\d+)\s*\|\s*(\d+)\s*\|\s*(\d+)\s*\|\s*(\d+)\s*\|\s*(\d+)\s*\|\s*(\d+)\s*\|\s*(\d+)\s*\|\s*(\d+)\s*\|\s*$)");
    bool body = false;  // the header row names the bytes 1 to 8
    for (const std::string& line : lines) {
        if (line.rfind("|---", 0) == 0) body = true;
        std::smatch m;
        if (!body || !std::regex_search(line, m, row)) continue;
        Bytes b;
        for (int i = 1; i <= 8; ++i) b.push_back(std::stoi(m[i]));
        out.push_back(b);
    }
    return out;
}

struct PageCase {
    const char* marker;
    std::function<void(Rig&)> given;
    std::function<void(Rig&)> action;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.marker; }

class ProtocolPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(ProtocolPage, TablesAreTheFramesTheProgramSends) {
    const PageCase& c = GetParam();
    Rig rig;
    if (c.given) c.given(rig);
    rig.sink.sent.clear();
    c.action(rig);
    const std::vector<Bytes> sent = rig.sink.bytes();
    std::ostringstream table;
    for (const Bytes& b : sent) {
        table << "|  |";
        for (int v : b) table << " " << v << " |";
        table << "\n";
    }
    EXPECT_EQ(tableBytes(linesAfter(readPage("protocol.md"), std::string("frames: ") + c.marker)), sent)
        << "the program sends:\n" << table.str();
}

// The tables assume the motors enabled (control byte 6), as in use.
const auto running = [](Rig& r) {
    r.startUp();
    r.controller.applyEnableMotors(true);
};
const auto homedManual = [](Rig& r) {
    running(r);
    r.enter(Mode::Manual);
    r.home();
};

INSTANTIATE_TEST_SUITE_P(
    Tables, ProtocolPage,
    ::testing::Values(
        PageCase{"start-up", nullptr, [](Rig& r) { r.controller.startUp(); }},
        PageCase{"enable", [](Rig& r) { r.startUp(); },
                 [](Rig& r) {
                     r.controller.applyEnableMotors(true);
                     r.controller.applyEnableMotors(false);
                 }},
        PageCase{"reset", running, [](Rig& r) { r.controller.sendResetPulse(); }},
        PageCase{"homing", running,
                 [](Rig& r) {
                     r.controller.startHoming();
                     r.timers.advance(800);
                     r.report({100, 120, 140});
                 }},
        PageCase{"note", homedManual,
                 [](Rig& r) {
                     r.controller.fretboardClick(3, 0);
                     r.report({200});
                     r.timers.advance(500);
                     r.report({127, 255, 220});
                     r.timers.advance(1);
                     r.controller.fretboardClick(3, 0);
                     r.timers.advance(100);
                     r.report({112});
                 }},
        PageCase{"motor-test", [](Rig& r) {
                     running(r);
                     r.enter(Mode::MotorTesting);
                 },
                 [](Rig& r) {
                     r.controller.directionClick(2, true);
                     r.controller.motorOn(2, "300");
                     r.controller.motorOff(2);
                 }}),
    [](const auto& info) {
        std::string name = info.param.marker;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

}  // namespace
}  // namespace fretlox::testing
