// The user pages promise what the program does: the example song loads, and
// the byte tables of the protocol page are the frames the program sends.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Rig.h"
#include "SmfWriter.h"
#include "core/song/SongFile.h"
#include "import/ImportCommand.h"
#include "timeline/SongTimeline.h"
#include "timeline/VirtualRobot.h"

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

// The quick-stroke note of the page, played on the simulated board: from
// the pick to the right that ends fret 5 to the pick to the left of fret 3,
// the frames and the two times the page gives.
TEST(ProtocolPage, TheQuickNoteIsWhatAQuickSongSends) {
    Rig rig{kSimulatedBoard};
    rig.homeAndLoad("");
    ScratchFiles files;
    rig.console.chosenFile =
        files.write("quick.song", "Title: q\r\nStrokes: quick\r\n\r\n5\t1\t1\t;\r\n3\t1\t1\t;\r\n");
    rig.controller.loadSong();
    const int64_t t0 = rig.timers.nowMs();
    rig.controller.playSong();
    ASSERT_TRUE(rig.runFor(20000, [&] { return rig.console.status == kSongPlayedText; }));
    std::vector<Sent> sent = rig.framesFrom(t0);
    const auto pick = std::find_if(sent.begin(), sent.end(), [](const Sent& s) { return s.bytes[0] == 63; });
    ASSERT_NE(pick, sent.end());
    std::vector<Bytes> note;
    for (auto it = pick; it != sent.end(); ++it) note.push_back(it->bytes);
    EXPECT_EQ(tableBytes(linesAfter(readPage("protocol.md"), "frames: quick")), note);
    ASSERT_GE(sent.end() - pick, 3);
    EXPECT_EQ(pick[1].atMs - pick[0].atMs, 51) << "the lift";
    EXPECT_EQ(pick[2].atMs - pick[0].atMs, 128) << "the move on the lift's 200";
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

// What the board answers to each frame and what the console does with it,
// from the program against the simulated board: every frame of a session in
// the order sent, its step ticks, its end report, and whether the console
// was waiting for that report, took it without waiting, or ignored it.
struct Answered {
    Bytes bytes;
    bool ticks = false;
    std::vector<std::pair<int, std::string>> reports{};  // code, what the console did
};

// The motor whose move a report ends (or ticks), by its code.
int reportMotor(int code) {
    switch (code) {
        case 1: case 2: case 3: case 4: return code;
        case 100: case 255: return 1;
        case 120: case 127: return 2;
        case 140: case 112: return 3;
        case 200: case 220: return 4;
        default: return 0;
    }
}

int frameMotor(const Bytes& b) {
    for (int m = 1; m <= 4; ++m)
        if (b[2] == (1 << m) + 1 && DecodeSteps(uint8_t(b[3]), uint8_t(b[4])) > 0) return m;
    return 0;
}

class SessionRecorder : public TrafficObserver {
public:
    explicit SessionRecorder(VirtualRobot& robot) : robot_(robot) {
        robot.onFrame = [this](const CommandFrame& f) { answered.push_back({bytesOf(f)}); };
        // Sampled before the report is handled: was anything owed?
        robot.onReport = [this](int64_t, uint8_t) {
            waiting_ = robot_.timers.isRunning(TimerId::WaitingForRobot);
            framesBefore_ = answered.size();  // the handler may send more before we hear the route
        };
        robot.controller.setTrafficObserver(this);
    }
    void frameSent(const CommandFrame&, const FrameContext&) override {}
    // Each report belongs to the last frame before it that moved its motor:
    // the session sends the next frame for a motor only once the last one's
    // reports are in.
    void reportReceived(uint8_t code, ReportRoute route) override {
        const int motor = reportMotor(code);
        for (auto it = answered.rend() - static_cast<std::ptrdiff_t>(framesBefore_); it != answered.rend(); ++it) {
            if (frameMotor(it->bytes) != motor) continue;
            if (route == ReportRoute::Tick) {
                it->ticks = true;
            } else {
                it->reports.push_back(
                    {code, IsDropped(route) ? "ignores it" : waiting_ ? "waits for it" : "takes it"});
            }
            return;
        }
        ADD_FAILURE() << "report " << int(code) << " answers no frame";
    }
    std::vector<Answered> answered;

private:
    VirtualRobot& robot_;
    bool waiting_ = false;
    size_t framesBefore_ = 0;
};

std::string trimmed(const std::string& s) {
    const size_t from = s.find_first_not_of(' '), to = s.find_last_not_of(' ');
    return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}

// "| what | 1 | ... | 8 | ticks | report | console |" rows, as text cells.
std::vector<std::vector<std::string>> tableCells(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 2; i < lines.size(); ++i) {  // past the header and its rule
        std::vector<std::string> cells;
        std::stringstream row(lines[i]);
        std::string cell;
        std::getline(row, cell, '|');  // before the first bar
        while (std::getline(row, cell, '|')) cells.push_back(trimmed(cell));
        if (!cells.empty() && cells.back().empty()) cells.pop_back();
        rows.push_back(cells);
    }
    return rows;
}

std::vector<std::string> cellsOf(const Answered& a) {
    std::vector<std::string> cells;
    for (int v : a.bytes) cells.push_back(std::to_string(v));
    cells.push_back(a.ticks ? "yes" : "no");
    std::string codes, verdicts;
    for (const auto& [code, verdict] : a.reports) {
        codes += (codes.empty() ? "" : ", ") + std::to_string(code);
        verdicts += (verdicts.empty() ? "" : "; ") + verdict;
    }
    cells.push_back(codes.empty() ? "none" : codes);
    cells.push_back(verdicts.empty() ? "-" : verdicts);
    return cells;
}

TEST(ProtocolPage, TheExpectedReportsAreWhatTheBoardSendsAndTheConsoleAwaits) {
    Rig rig(kSimulatedBoard);
    VirtualRobot& robot = rig.robot;
    SessionRecorder session(robot);
    Controller& c = robot.controller;
    const auto settle = [&] { robot.runFor(3000); };  // every report owed has come in

    c.startUp();
    settle();
    c.applyEnableMotors(true);
    c.selectMode(Mode::MotorTesting);
    c.directionClick(2, true);
    c.motorOn(2, "300");
    settle();
    c.motorOff(2);  // the motor stands: OFF is a one-step move
    settle();
    c.selectMode(Mode::Manual);
    c.startHoming();
    ASSERT_TRUE(robot.runFor(20000, [&] { return c.snapshot().initialised; }));
    settle();
    c.fretboardClick(3, 0);  // fret 3, string 6
    settle();
    c.fretboardClick(3, 0);  // the same place: the other swing
    settle();
    c.startHoming();  // stage 0 again, now with the lead byte homing left
    robot.runFor(700);
    c.sendResetPulse();
    c.applyEnableMotors(false);

    std::vector<std::vector<std::string>> sent;
    std::ostringstream table;
    for (const Answered& a : session.answered) {
        sent.push_back(cellsOf(a));
        table << "|  |";
        for (const std::string& cell : sent.back()) table << " " << cell << " |";
        table << "\n";
    }
    std::vector<std::vector<std::string>> page;
    for (std::vector<std::string> row : tableCells(linesAfter(readPage("protocol.md"), "expected reports"))) {
        if (!row.empty()) row.erase(row.begin());  // what the frame is, in words
        page.push_back(row);
    }
    EXPECT_EQ(page, sent) << "the program and the board:\n" << table.str();
}

// Each row of the table: the song's lines, played on the simulated robot,
// sound the keys in the last column.
TEST(SongFormatPage, WhatEachLineSoundsIsWhatTheRobotPlays) {
    const std::vector<std::string> lines = linesAfter(readPage("song-format.md"), "what each line sounds");
    const std::regex place(R"(`(-?\d+) (\d+)`)"), key(R"(\d+)");
    int rows = 0;
    for (const std::string& line : lines) {
        if (line.rfind("| `", 0) != 0) continue;
        ++rows;
        const std::string cellOfLines = line.substr(0, line.find('|', 1));
        const std::string cellOfKeys = line.substr(line.rfind('|', line.size() - 2));
        Song song;
        for (std::sregex_iterator it(cellOfLines.begin(), cellOfLines.end(), place), end; it != end; ++it) {
            const auto number = [&](int group) { return static_cast<int16_t>(std::stoi((*it)[group])); };
            song.notes.push_back({number(1), number(2), 300, ""});
        }
        std::vector<int> keys, heard;
        for (std::sregex_iterator it(cellOfKeys.begin(), cellOfKeys.end(), key), end; it != end; ++it)
            keys.push_back(std::stoi(it->str()));
        for (const SoundedPluck& pluck : PlayInVirtualTime(song).plucks) heard.push_back(pluck.pitch);
        EXPECT_EQ(heard, keys) << line;
    }
    EXPECT_GE(rows, 8);
}

// The page's karaoke file: the first line of Twinkle, Twinkle, a note every
// 500 ms, the last held twice as long.
std::string twinkleKaraoke() {
    test::SmfTrack header;
    header.text(0, "@KMIDI KARAOKE FILE");
    test::SmfTrack words;
    words.name("Words").text(0, "@TTwinkle, Twinkle, Little Star").text(0, "\\Twin");
    for (const char* syllable : {"kle ", "twin", "kle ", "lit", "tle ", "star"}) words.text(480, syllable);
    test::SmfTrack tune;
    tune.name("Melody");
    for (int pitch : {60, 60, 67, 67, 69, 69}) tune.note(0, 1, pitch, 480);
    tune.note(0, 1, 67, 960);
    return test::Smf({header, words, tune}, {.division = 480});
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(SongFormatPage, TheImportExampleIsWhatFretloxImportPrintsAndWrites) {
    const std::string page = readPage("song-format.md");
    std::vector<std::string> shown = linesAfter(page, "import example");
    ASSERT_GE(shown.size(), 4u);
    ASSERT_EQ(shown.front(), "```");
    ASSERT_EQ(shown.back(), "```");
    EXPECT_EQ(shown[1], "$ fretlox-import twinkle.kar --tempo auto");
    const std::vector<std::string> report(shown.begin() + 2, shown.end() - 1);

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "fretlox-docs-import";
    std::filesystem::create_directories(dir);
    const std::string kar = (dir / "twinkle.kar").string(), song = (dir / "twinkle.song").string();
    std::ofstream(kar, std::ios::binary) << twinkleKaraoke();
    std::ostringstream out, err;
    ASSERT_EQ(ImportCommand({kar, "-o", song, "--tempo", "auto"}, out, err), 0) << err.str();
    std::vector<std::string> printed = splitLines(out.str());
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), "Wrote " + song);
    printed.back() = "Wrote twinkle.song";  // the page runs it in the file's folder
    EXPECT_EQ(printed, report);

    const std::vector<std::string> written = linesAfter(page, "imported song");
    ASSERT_GE(written.size(), 3u);
    std::string text;
    for (size_t i = 1; i + 1 < written.size(); ++i) text += written[i] + "\r\n";
    std::ifstream file(song, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(bytes.str(), text);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fretlox::testing
