// The console as a program on a desktop: its command line, where it finds its
// files, what it remembers, where its windows go, and what it says about the
// port and the song named at start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextStream>
#include <optional>
#include <tuple>

#include "ConsoleRig.h"
#include "OutputPlaces.h"
#include "Pty.h"
#include "QtHelpers.h"
#include "Rig.h"
#include "core/Messages.h"
#include "qt/CommandLine.h"
#include "qt/ConsoleApp.h"
#include "qt/DataFiles.h"
#include "qt/Placement.h"
#include "qt/ConsoleSettings.h"

namespace fretlox::testing {
namespace {

// ---- the command line ----

struct CommandCase {
    const char* name;
    QStringList args;  // after the program's name
    CommandLine::Action action;
    // Compared for cases that exit. For the others it is kExitOk, which keeps the check of the
    // usage hint from applying to them.
    int exitCode;
    const char* says;  // on standard output or error
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

// Reads a command line without opening a window and checks the decision, the exit code and the
// text. Both streams are joined for the search, so a case need not say which one carries its
// words; a usage error must in addition close the error stream with the hint to --help.
TEST_P(CommandLineTest, AnswersOrRefusesBeforeAnyWindow) {
    const CommandCase& c = GetParam();
    // The program's name goes first, as in the arguments a process receives, since reading starts
    // after it.
    const CommandLine line = ReadCommandLine(QStringList{"fretlox"} + c.args);
    EXPECT_EQ(line.action, c.action);
    if (c.action == CommandLine::Action::Exit) {
        EXPECT_EQ(line.exitCode, c.exitCode);
    }
    const QString said = line.out + line.err;
    EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
    if (c.exitCode == kExitUsage) {
        EXPECT_TRUE(line.err.endsWith("Try 'fretlox --help'.\n")) << line.err.toStdString();
    }
}

// The two literals are joined when the program is compiled, so the path does not depend on the
// folder the tests run in. The file has to exist, because a song that is missing is refused as a
// usage error.
const QString kSong = FRETLOX_SOURCE_DIR "/songs/frere-jacques.song";

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandCase{"help", {"--help"}, CommandLine::Action::Exit, kExitOk, "Usage: fretlox [OPTIONS] [SONG]"},
        CommandCase{"short_help", {"-h"}, CommandLine::Action::Exit, kExitOk, "Exit status:"},
        CommandCase{"version", {"--version"}, CommandLine::Action::Exit, kExitOk, "fretlox 1."},
        CommandCase{"unknown_option", {"--bogus"}, CommandLine::Action::Exit, kExitUsage, "Unknown option 'bogus'"},
        CommandCase{"empty_port", {"--port="}, CommandLine::Action::Exit, kExitUsage, "--port needs a device"},
        CommandCase{"blank_port", {"--port", " "}, CommandLine::Action::Exit, kExitUsage, "--port needs a device"},
        CommandCase{"port_without_value", {"--port"}, CommandLine::Action::Exit, kExitUsage, "Missing value after"},
        CommandCase{"port_and_simulate", {"--port", "/dev/ttyUSB0", "--simulate"}, CommandLine::Action::Exit,
                    kExitUsage, "exclude each other"},
        CommandCase{"answers_without_simulate", {"--answers", "promised"}, CommandLine::Action::Exit, kExitUsage,
                    "--answers is for the simulated board"},
        CommandCase{"answers_of_another_kind", {"--simulate", "--answers", "some"}, CommandLine::Action::Exit,
                    kExitUsage, "--answers takes every or promised, not 'some'"},
        CommandCase{"answers_twice", {"--simulate", "--answers", "promised", "--answers=every"},
                    CommandLine::Action::Exit, kExitUsage, "--answers is given more than once"},
        CommandCase{"answers_with_the_simulated_board", {"--simulate", "--answers", "promised"},
                    CommandLine::Action::Run, kExitOk, ""},
        CommandCase{"two_songs", {kSong, kSong}, CommandLine::Action::Exit, kExitUsage, "one SONG at most"},
        CommandCase{"missing_song", {"/nonexistent/x.song"}, CommandLine::Action::Exit, kExitUsage,
                    "does not exist"},
        CommandCase{"folder_as_song", {FRETLOX_SOURCE_DIR "/songs"}, CommandLine::Action::Exit, kExitUsage,
                    "not a readable file"},
        CommandCase{"log_traffic_empty", {"--log-traffic="}, CommandLine::Action::Exit, kExitUsage,
                    "--log-traffic needs a file"},
        CommandCase{"log_traffic_twice", {"--log-traffic", "a.log", "--log-traffic=b.log"}, CommandLine::Action::Exit,
                    kExitUsage, "--log-traffic is given more than once"},
        CommandCase{"log_traffic_in_a_missing_folder", {"--log-traffic", "/nonexistent/traffic.log"},
                    CommandLine::Action::Exit, kExitUsage,
                    "cannot log the traffic to '/nonexistent/traffic.log': the folder does not exist."},
        CommandCase{"log_traffic_under_a_file", {"--log-traffic", FRETLOX_SOURCE_DIR "/README.md/traffic.log"},
                    CommandLine::Action::Exit, kExitUsage, "a part of the path is a file, not a folder"},
        CommandCase{"check", {"--check"}, CommandLine::Action::Check, kExitOk, ""},
        CommandCase{"qt_options_pass", {"-style", "fusion", "--simulate", "-platform=offscreen"},
                    CommandLine::Action::Run, kExitOk, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, ASongAndOptionsMakeTheStart) {
    const CommandLine line = ReadCommandLine({"fretlox", "--port=/dev/ttyUSB1", "--monitor", "--reset-settings", kSong});
    ASSERT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_TRUE(line.resetSettings);
    EXPECT_TRUE(line.options.portGiven);
    EXPECT_EQ(line.options.port, "/dev/ttyUSB1");
    EXPECT_TRUE(line.options.monitor);
    EXPECT_FALSE(line.options.simulate);
    // The song is kept as an absolute path, so it still names the same file if the current folder
    // changes later.
    EXPECT_EQ(line.options.song, QFileInfo(kSong).absoluteFilePath());
    EXPECT_TRUE(ReadCommandLine({"fretlox"}).options.port.isEmpty()) << "no --port: main fills in the remembered one";
}

// --answers reaches the board behind --simulate before the first frame.
TEST(CommandLine, AnswersPickHowTheSimulatedBoardAnswers) {
    const struct {
        QStringList args;
        SimulatedBoard::Answers answers;
    } cases[] = {{{"--simulate"}, SimulatedBoard::Answers::EveryMove},
                 {{"--simulate", "--answers", "every"}, SimulatedBoard::Answers::EveryMove},
                 {{"--simulate", "--answers=promised"}, SimulatedBoard::Answers::Promised}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = ReadCommandLine(QStringList{"fretlox"} + c.args);
        ASSERT_EQ(line.action, CommandLine::Action::Run);
        StartOptions options = line.options;
        options.mute = true;
        // Built by hand: start-up from these options is the subject.
        ConsoleApp app;
        app.start(options, nullptr);
        EXPECT_EQ(app.links().simulated.board().answers(), c.answers);
    }
}

// ---- the traffic log ----

// The file as it stands, each run's heading left out.
QStringList loggedLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();  // the last line's end
    lines.removeIf([](const QString& line) { return line.startsWith("# fretlox "); });
    return lines;
}

// What the monitor draws from lines it has not drawn yet: a run of one
// motor's ticks as one line, a wait at its last count.
QStringList asTheMonitorJoinsThem(const QStringList& lines) {
    static const QRegularExpression tick(R"(^(.* tick motor (\d))(?: \((\d+) ticks\))?$)");
    QStringList out;
    int run = 0;
    QString runMotor;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = tick.match(line);
        const QRegularExpressionMatch last = out.isEmpty() ? QRegularExpressionMatch() : tick.match(out.back());
        const int ticks = m.hasMatch() ? (m.captured(3).isEmpty() ? 1 : m.captured(3).toInt()) : 0;
        if (m.hasMatch() && last.hasMatch() && run > 0 && m.captured(2) == runMotor) {
            run += ticks;
            out.back() = m.captured(1) + QString(" (%1 ticks)").arg(run);
            continue;
        }
        if (line.contains(" waiting: ") && !out.isEmpty() && out.back().contains(" waiting: ")) {
            out.back() = line;
            continue;
        }
        out << line;
        run = ticks;
        runMotor = m.captured(2);
    }
    return out;
}

class TrafficLog : public ::testing::Test {
protected:
    void SetUp() override {
        ConsoleSettings().forgetAll();
        path = dir.filePath("traffic.log");
    }
    CommandLine commandLine() const { return ReadCommandLine({"fretlox", "--simulate", "--mute", "--log-traffic", path}); }
    QWidget* monitorWindow() const {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "TrafficMonitor") return top;
        return nullptr;
    }
    QTemporaryDir dir;
    QString path;
    SteppedClock clock;
};

// Each line is in the file the moment the monitor has it, open or not: a
// move's ticks while it runs, a wait when it begins and when it ends. Joined
// as the monitor joins what it has not drawn, the file is what it shows.
TEST_F(TrafficLog, HoldsEveryLineTheMonitorShowsAsItHappens) {
    using namespace std::chrono_literals;
    const CommandLine line = commandLine();
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.err.toStdString();
    // Built by hand: start-up from these options is the subject.
    ConsoleApp app{clock};
    app.window().setBoxHandler([](const QString&, const QString&, const QString&) {});
    app.start(line.options, nullptr);
    ASSERT_TRUE(monitorWindow());
    EXPECT_FALSE(monitorWindow()->isVisible());
    QStringList lines = loggedLines(path);
    ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QRegularExpression(R"(^\s+\d+\.\d ms  out {8}0   7   1   1   1   1   1   0   start-up: control 7$)")))
        << lines[0].toStdString();

    Controller& c = app.controller();
    c.sendResetPulse();
    lines = loggedLines(path);
    ASSERT_EQ(lines.size(), 9) << "at once, the clock standing still";
    EXPECT_TRUE(lines[8].endsWith("   31   5  16   1   1   1   1   0   reset pulse: control 5")) << lines[8].toStdString();

    // 300 steps of the carriage, with a tick each: over a third of a second.
    c.applyEnableMotors(true);
    c.selectMode(Mode::MotorTesting);
    c.motorOn(kCarriageMotor, "300");
    clock.advanceMs(250);
    const auto tickLines = [&] { return loggedLines(path).filter(" tick motor 2"); };
    EXPECT_FALSE(tickLines().isEmpty()) << "the ticks of a move still running";
    ASSERT_TRUE(clock.advanceUntil([&] { return loggedLines(path).back().contains("127"); }, 2s));
    int ticks = 0;
    for (const QString& tick : tickLines()) {
        const QRegularExpressionMatch count = QRegularExpression(R"(\((\d+) ticks\)$)").match(tick);
        ticks += count.hasMatch() ? count.captured(1).toInt() : 1;
    }
    EXPECT_EQ(ticks, 300);
    EXPECT_GT(tickLines().size(), 1);

    // A homing the board does not answer: the wait counts its seconds.
    BytesSink silent;
    app.links().sink.use(&silent);
    c.selectMode(Mode::Manual);
    c.startHoming();
    clock.advanceMs(kHomingStartDelayMs + 5500);
    QStringList waits = loggedLines(path).filter(" waiting: ");
    ASSERT_EQ(waits.size(), 1) << "a wait when it begins, not each second";
    EXPECT_TRUE(waits[0].endsWith("waiting: homing stage 1 (report 100), 3 s")) << waits[0].toStdString();
    c.onReport(100);
    waits = loggedLines(path).filter(" waiting: ");
    ASSERT_EQ(waits.size(), 2);
    EXPECT_TRUE(waits[1].endsWith("waiting: homing stage 1 (report 100), 5 s")) << waits[1].toStdString();

    EXPECT_EQ(asTheMonitorJoinsThem(loggedLines(path)), app.showTrafficMonitor().shownLines());
}

// A log kept from run to run grows: each run after what the file held.
TEST_F(TrafficLog, AppendsToWhatTheFileHeld) {
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept\n");
    }
    for (int run = 1; run <= 2; ++run) {
        const CommandLine line = commandLine();
        ASSERT_EQ(line.action, CommandLine::Action::Run) << line.err.toStdString();
        // Built by hand: start-up from these options is the subject.
        ConsoleApp app{clock};
        app.start(line.options, nullptr);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_EQ(lines.size(), 1 + 2 * 8 + 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "kept");
    for (int heading : {1, 9}) {
        EXPECT_TRUE(lines[heading].contains(QRegularExpression(R"(^# fretlox \d+\.\d+\.\d+ traffic, started \d{4}-)")))
            << lines[heading].toStdString();
        EXPECT_TRUE(lines[heading + 1].endsWith("start-up: control 7")) << lines[heading + 1].toStdString();
    }
}

// A drive that takes no more ends the log, said once on standard error;
// the console and its monitor go on.
TEST_F(TrafficLog, AWriteThatFailsEndsTheLogAndSaysSo) {
    const CommandLine line = commandLine();
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.err.toStdString();
    // Built by hand: start-up from these options is the subject.
    ConsoleApp app{clock};
    app.start(line.options, nullptr);
    const qint64 before = QFileInfo(path).size();
    ASSERT_GT(before, 0);
    ::testing::internal::CaptureStderr();
    {
        outputs::FileSizeLimit limit(static_cast<rlim_t>(before) + 100);  // room for one line, not two
        ASSERT_TRUE(limit.ok());
        for (int i = 0; i < 3; ++i) app.controller().sendResetPulse();
    }
    app.controller().sendResetPulse();  // room again: the log has ended all the same
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "fretlox: the traffic is no longer logged to " + path.toStdString() +
                        ": the file would be larger than this system lets a file grow.\n");
    EXPECT_LE(QFileInfo(path).size(), before + 100);
    EXPECT_EQ(loggedLines(path).filter("reset pulse").size(), 1);
    EXPECT_EQ(app.showTrafficMonitor().shownLines().filter("reset pulse").size(), 8);
}

// Only a regular file, or what a link leads to, takes the log; anything
// else is refused on the command line, before a window or a frame, and
// left as it was.
std::vector<outputs::OutputCase> logPlaces() {
    std::vector<outputs::OutputCase> cases;
    for (const outputs::OutputCase& c : outputs::Cases())
        if (c.there != outputs::There::StalePartLinkedElsewhere) cases.push_back(c);  // no part file: it appends
    return cases;
}

class TrafficLogAt : public ::testing::TestWithParam<outputs::OutputCase> {};

TEST_P(TrafficLogAt, IsWrittenOnlyWhereARegularFileGoes) {
    QTemporaryDir dir;
    const outputs::OutputCase& c = GetParam();
    // Read only a regular file (a link followed): a named pipe would wait for a writer.
    const auto holdsTheLog = [&c](const std::filesystem::path& file) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) return false;
        const std::string bytes = outputs::bytesOf(file);
        const bool keptWhatWasThere = c.there == outputs::There::Nothing || bytes.rfind(outputs::kOldBytes, 0) == 0;
        return keptWhatWasThere && bytes.find("start-up: control 7\n") != std::string::npos;
    };
    const outputs::Scene scene(std::filesystem::path(dir.path().toStdString()) / c.name, c.there, "traffic.log",
                               holdsTheLog);
    if (!scene.skipReason().empty()) GTEST_SKIP() << scene.skipReason();
    const CommandLine line =
        ReadCommandLine({"fretlox", "--simulate", "--mute", "--log-traffic", QString::fromStdString(scene.out())});
    if (c.refusal) {
        ASSERT_EQ(line.action, CommandLine::Action::Exit);
        EXPECT_EQ(line.exitCode, kExitUsage);
        EXPECT_TRUE(line.err.startsWith("fretlox: cannot log the traffic to '" + QString::fromStdString(scene.out()) + "': "))
            << line.err.toStdString();
        EXPECT_TRUE(line.err.contains(c.refusal)) << line.err.toStdString();
    } else {
        ASSERT_EQ(line.action, CommandLine::Action::Run) << line.err.toStdString();
        SteppedClock clock;
        // Built by hand: start-up from these options is the subject.
        ConsoleApp app{clock};
        app.start(line.options, nullptr);
    }
    scene.expectEnd(!c.refusal);
}

INSTANTIATE_TEST_SUITE_P(Outputs, TrafficLogAt, ::testing::ValuesIn(logPlaces()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- files and settings ----

TEST(DataFiles, PicturesAreBuiltInUnlessTheCurrentFolderHasItsOwn) {
    // An empty folder becomes the current one, so each picture first has to come from the built-in
    // resources. One file is then added, and the lookup for that name alone must change.
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    for (const QString& name : pictureNames()) {
        EXPECT_EQ(picturePath(name), ":/pictures/" + name);
        EXPECT_FALSE(loadPicture(name).isNull()) << name.toStdString();
    }
    // The picture is copied under another picture's name: the lookup goes by the file name and not
    // by what the picture shows.
    ASSERT_TRUE(QFile::copy(FRETLOX_SOURCE_DIR "/assets/wood9.jpg", folder.filePath("wood.jpg")));
    EXPECT_EQ(picturePath("wood.jpg"), QDir(folder.path()).filePath("wood.jpg"));
    EXPECT_EQ(picturePath("wood8.jpg"), ":/pictures/wood8.jpg");
    // The current folder belongs to the whole process. It is set back before the temporary folder
    // is removed, so that later tests do not run in a folder that is gone.
    QDir::setCurrent(before);
}

TEST(DataFiles, TheExampleSongsLieBesideTheProgram) {
    const QString songs = exampleSongsDir();
    ASSERT_FALSE(songs.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(songs + "/frere-jacques.song")) << songs.toStdString();
    EXPECT_NE(QDir(songs), QDir(QCoreApplication::applicationDirPath())) << "never the build folder itself";
}

// Clears the store on both sides of a test, so nothing remembered by one test becomes the starting
// point of another.
class Remembered : public ::testing::Test {
protected:
    void SetUp() override { settings.forgetAll(); }
    void TearDown() override { settings.forgetAll(); }
    ConsoleSettings settings;
};

TEST_F(Remembered, TheSongFolderIsTheLastOneWhileItExistsElseTheExampleSongs) {
    EXPECT_EQ(settings.songFolder(), exampleSongsDir()) << "the first time";
    // Held by pointer so that the folder can be deleted in the middle of the test, while the
    // setting still names it.
    auto folder = std::make_unique<QTemporaryDir>();
    settings.setSongFolder(folder->path());
    EXPECT_EQ(settings.songFolder(), folder->path());
    // The path is copied out first, because the pointer is empty after the reset and the failure
    // message still needs it.
    const QString gone = folder->path();
    folder.reset();
    EXPECT_EQ(settings.songFolder(), exampleSongsDir()) << gone.toStdString() << " is gone";
    EXPECT_FALSE(settings.fileName().contains(QDir::homePath() + "/.config/fretlox/"))
        << "the tests keep to a store of their own: " << settings.fileName().toStdString();
}

// The builder's two settings, as the store holds them: a slip of the keys
// (a word, 0, a swing of minutes) plays with the default, never with it.
TEST_F(Remembered, TheRobotsSettingsAreReadWithinTheirRange) {
    // Values are written as text, as a builder's edit would leave them. Spaces around a number are
    // accepted, as in \" 90 \", and 219 is taken as a lift while 220 falls back to the default, as
    // do words, fractions and negative numbers.
    struct Case {
        const char* swing;
        const char* lift;
        RobotSettings expected;
    };
    for (const Case& c : {Case{nullptr, nullptr, {}}, Case{"250", "60", {250, 60}}, Case{" 90 ", "219", {90, 219}},
                          Case{"fast", "0", {}}, Case{"5000", "220", {}}, Case{"-1", "40.5", {}}}) {
        // A null entry below leaves its key unset, so values from the round before have to be
        // removed or they would be read again.
        settings.forgetAll();
        QSettings store;
        if (c.swing) store.setValue("robot/swingMs", c.swing);
        if (c.lift) store.setValue("robot/quickLiftSteps", c.lift);
        store.sync();
        EXPECT_EQ(settings.robot(), c.expected) << (c.swing ? c.swing : "unset") << " / " << (c.lift ? c.lift : "unset");
    }
    QSettings store;
    store.setValue("robot/swingMs", "250");
    store.setValue("robot/quickLiftSteps", "fast");
    store.sync();
    // Sorting out the store goes by value as well as by key: the swing of 250 stays, while the
    // lift goes although its key is one the program knows.
    settings.keepOnlyOurs();
    EXPECT_EQ(QSettings().value("robot/swingMs").toInt(), 250) << "a builder's setting is the program's own";
    EXPECT_FALSE(QSettings().contains("robot/quickLiftSteps")) << "a slip is not kept";
}

// The slowest rate of each motor is a builder's setting like the swing: an
// exit, which rewrites the store with the program's own keys, keeps every
// one within its range and drops a slip.
TEST_F(Remembered, TheSlowestRatesOutliveAnExit) {
    struct Case {
        const char* key;
        int motor;
        const char* typed;
        int expected;  // after the exit; the default when the typed one was a slip
    };
    const Case cases[] = {{"robot/slowestSelectorStepsPerSecond", 1, "120", 120},
                          {"robot/slowestCarriageStepsPerSecond", 2, "100000", 100000},
                          {"robot/slowestPickerStepsPerSecond", 3, " 75 ", 75},
                          {"robot/slowestPresserStepsPerSecond", 4, "0", kDefaultSlowestStepsPerSecond[4]}};
    QSettings store;
    for (const Case& c : cases) store.setValue(c.key, c.typed);
    store.sync();
    settings.keepOnlyOurs();
    for (const Case& c : cases) {
        EXPECT_EQ(settings.robot().slowestStepsPerSecond[c.motor], c.expected) << c.key;
        EXPECT_EQ(QSettings().contains(c.key), c.expected != kDefaultSlowestStepsPerSecond[c.motor]) << c.key;
    }
}

// Three things in a row: a port that opens is stored, a port that fails leaves the stored one in
// place, and forgetting empties it. The pseudo-terminal serves as a device that can really be
// opened.
TEST_F(Remembered, ThePortThatOpenedIsTheNextDefaultAndResetForgetsIt) {
    EXPECT_FALSE(settings.lastPort().has_value());
    Pty pty;
    ASSERT_TRUE(pty.ok());
    {
        // Built by hand: start-up from these options is the subject.
        ConsoleApp app;
        // Takes the place of the boxes on the screen, so a message during the start does not hold
        // up the test waiting for a click.
        app.window().setBoxHandler([](const QString&, const QString&, const QString&) {});
        StartOptions options;
        options.port = pty.device();
        options.portGiven = true;
        app.start(options, nullptr);
    }
    // Read after the first console has been destroyed, so the port is known from the store and not
    // from a running program.
    EXPECT_EQ(settings.lastPort(), pty.device());
    {
        // Built by hand: start-up from these options is the subject.
        ConsoleApp app;  // a port that fails is not remembered
        app.window().setBoxHandler([](const QString&, const QString&, const QString&) {});
        StartOptions options;
        options.port = "/dev/fretlox-no-such-port";
        options.portGiven = true;
        app.start(options, nullptr);
    }
    EXPECT_EQ(settings.lastPort(), pty.device());
    settings.forgetAll();
    EXPECT_FALSE(settings.lastPort().has_value());
}

// Started on the port it remembers, the console leaves the store as it was:
// rewriting it would only delay the window.
TEST_F(Remembered, APortRememberedAlreadyIsNotWrittenAgain) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    settings.setLastPort(pty.device());
    const auto fileId = [&] {
        struct stat info {};
        return ::stat(QFile::encodeName(settings.fileName()).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t before = fileId();
    ASSERT_NE(before, ino_t(0));
    {
        ConsoleApp app;
        app.window().setBoxHandler([](const QString&, const QString&, const QString&) {});
        StartOptions options;
        options.port = pty.device();
        options.portGiven = true;
        app.start(options, nullptr);
        ASSERT_TRUE(app.lineOpen());
    }
    EXPECT_EQ(fileId(), before) << "the store was written again";
    EXPECT_EQ(settings.lastPort(), pty.device());
}

// Three consoles one after another stand for three runs of the program. The first leaves a place
// on the screen, which the second must take up; the second leaves one outside it, which the third
// must not.
TEST_F(Remembered, WindowsComeBackWhereTheyStoodWhileThatIsOnTheScreen) {
    const QPoint stood(31, 7);
    {
        // Built by hand: what the constructor reads from the settings is the subject.
        ConsoleApp app;
        app.show();
        app.window().move(stood);
        app.window().close();  // the way out that keeps the places
    }
    {
        // Built by hand: what the constructor reads from the settings is the subject.
        ConsoleApp app;
        app.show();
        EXPECT_EQ(app.window().pos(), stood);
        app.window().move(5000, 5000);  // a screen that has gone since
        app.window().close();
    }
    // Built by hand: start-up from these options is the subject.
    ConsoleApp app;
    app.show();
    const QRect screen = app.window().screen()->availableGeometry();
    // The frame is compared and not just the inner area, so a title bar pushed off the screen
    // would fail too.
    EXPECT_TRUE(screen.contains(app.window().frameGeometry())) << app.window().x() << "," << app.window().y();
}

// A store that cannot be written, here a folder under a regular file, which
// even root cannot make: the run goes on, and the status line says so once.
class UnwritableStore : public Remembered {
protected:
    void SetUp() override {
        // A temporary file gets its name when it is opened, and the path made from it below needs
        // that name.
        ASSERT_TRUE(blocker.open());
        // Works out the folder to restore. The store lies in a subfolder named after the
        // organisation: from /tmp/s/org/app.conf the first step gives /tmp/s/org, and cutting the
        // three letters and the slash leaves /tmp/s.
        usual = QFileInfo(QSettings().fileName()).absolutePath();
        usual.chop(QCoreApplication::organizationName().size() + 1);  // setPath names the folder above
        point(blocker.fileName() + "/config");
    }
    // The paths are set for the whole process, so the usual folder must come back or later tests
    // would meet the blocked one.
    void TearDown() override { point(usual); }
    // Qt keeps a path for each format, so both are moved together. The change reaches QSettings
    // objects constructed afterwards, not those that exist already.
    static void point(const QString& folder) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }
    QTemporaryFile blocker;
    QString usual;
};

TEST_F(UnwritableStore, IsSaidOnceInTheStatusLineAndNothingElseChanges) {
    // Makes sure the store has really moved under the blocking file; otherwise the test would
    // write to the usual one and prove nothing.
    ASSERT_TRUE(QSettings().fileName().startsWith(blocker.fileName())) << QSettings().fileName().toStdString();
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // Built by hand: start-up from these options is the subject.
    ConsoleApp app;
    std::vector<Box> boxes;
    app.window().setBoxHandler([&](const QString& kind, const QString& text, const QString& title) {
        boxes.push_back({kind.toStdString(), text.toStdString(), title.toStdString()});
    });
    StartOptions options;
    options.port = pty.device();
    options.portGiven = true;
    app.start(options, nullptr);  // the port opened is the first thing remembered
    app.show();
    const QString note = "Settings are not kept: " + QSettings().fileName() + " cannot be written";
    // Counts occurrences in the status line, so the expected 1 rules out both a missing note and a
    // repeated one.
    const auto notes = [&] { return app.window().statusLine->text().count(note); };
    EXPECT_EQ(notes(), 1) << app.window().statusLine->text().toStdString();
    // Two more writes that fail, from different parts of the settings. The comparison below holds
    // the note once, so neither of them added another.
    settings.setSongFolder(QDir::tempPath());
    settings.saveWindow("traffic", app.window());
    app.controller().startHoming();  // with the motors off: the core's text comes first
    EXPECT_EQ(app.window().statusLine->text(), QString(kMotorsDisabledText) + " \u2014 " + note);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // Failing to remember the port must not cost the connection: the line that was opened stays
    // open.
    EXPECT_TRUE(app.lineOpen());
}

// A simulated robot has no port to remember, so the start makes no write that could fail. The note
// must come from finding out at start that the store cannot be written.
TEST_F(UnwritableStore, IsSaidAtStartEvenWhenNothingIsWrittenUntilTheEnd) {
    // Built by hand: start-up from these options is the subject.
    ConsoleApp app;
    StartOptions options;
    options.simulate = true;
    options.mute = true;
    app.start(options, nullptr);
    EXPECT_EQ(app.window().statusLine->text().count("Settings are not kept: "), 1)
        << app.window().statusLine->text().toStdString();
}

// Whatever a damaged store held, the program writes back only what it
// knows: the port, the song folder and the windows' places.
TEST_F(Remembered, AGarbageStoreIsRewrittenOnExitWithTheProgramsOwnKeysOnly) {
    const QString path = settings.fileName();
    // The folder may not exist yet when no setting was written before, and opening the file would
    // not create it. An existing folder also counts as success.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Among the broken lines stands one usable setting, the port. In this format a backslash
        // in a key stands for the slash between groups, so the last line is read as
        // windows/console/colour: an unknown key within a group the program does use.
        static const char garbage[] =
            "\x7f\x45\x4c\x46\x02\x01 elf junk\n[[broken section\nno equals sign here\n=orphan value\n"
            "junk/key=1\n[robot]\nlastPort=/dev/ttyS9\nstray=2\n[windows]\nconsole\\colour=red\n";
        // The size of the array includes the closing zero of the literal, which is left out of the
        // file.
        file.write(garbage, sizeof garbage - 1);
    }
    {
        // Built by hand: what the constructor reads from the settings is the subject.
        ConsoleApp app;
        app.show();
        app.window().close();  // the way out that keeps the places
    }
    // The file is read as raw text as well as through QSettings, so junk that the parser would
    // skip cannot stay behind unseen.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    for (const char* junk : {"elf", "broken", "equals", "orphan", "junk", "stray", "colour"})
        EXPECT_FALSE(written.contains(junk)) << junk << " kept in\n" << written.toStdString();
    QSettings store;
    QStringList keys = store.allKeys();
    keys.sort();
    // The port has survived from the damaged file, and closing the window added its two entries.
    // The keys are sorted and joined so that a failure prints both lists in a comparable order.
    const QStringList ours{"robot/lastPort", "windows/console/position", "windows/console/size"};
    EXPECT_EQ(keys.join(", ").toStdString(), ours.join(", ").toStdString()) << written.toStdString();
    EXPECT_EQ(store.value("robot/lastPort").toString(), "/dev/ttyS9");
}

// ---- placement ----

// The windows' own sizes and smallest sizes, frames included as before a first show.
struct Windows {
    // The monitor takes its size from its lines, so it is fitted before anything is measured.
    // Members are built in the order they are declared, which puts the link in place before the
    // robot view that is constructed with it.
    Windows() { monitor.fitToLines(); }
    MainWindow console;
    SimulatedLink link;
    RobotView robot{link};
    TrafficMonitor monitor;
};

struct ScreenCase {
    const char* name;
    // Leaves out what panels take: a top panel of 27 pixels leaves 768 - 27 = 741 in height.
    // Screens need not start at 0,0, and the second screen at x = 1920 would show up a calculation
    // that forgets the origin.
    QRect screen;  // available, in device-independent pixels
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<ScreenCase> {};

// Writes a rectangle for failure messages, for example 728x338 at 0,598.
std::string where(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
}

// With the robot view, the monitor or both: each wholly on the screen, none
// over the console, none below its smallest size.
TEST_P(Placement, EveryWindowIsOnTheScreenAndNoneCoversTheConsole) {
    const QRect screen = GetParam().screen;
    const Windows w;
    const WindowWish robot = WishOf(w.robot), monitor = WishOf(w.monitor);
    const QSize consoleFrame = FrameSizeOf(w.console);
    // An absent wish means that this window is not open. The three sets cover each companion alone
    // and both together, since a second window takes room from the first.
    const struct {
        const char* companions;
        std::optional<WindowWish> robot, monitor;
    } sets[] = {{"robot view", robot, std::nullopt}, {"monitor", std::nullopt, monitor}, {"both", robot, monitor}};
    for (const auto& set : sets) {
        SCOPED_TRACE(set.companions);
        // The placing is a calculation on rectangles. The windows were needed for their sizes and
        // are not shown or moved.
        const WindowPlaces places = PlaceWindows(screen, consoleFrame, set.robot, set.monitor);
        const QRect console(places.console, consoleFrame);
        EXPECT_TRUE(screen.contains(console)) << "console " << where(console);
        // A place comes back exactly for the windows asked for. The check has to stop the test, as
        // the loop below skips a missing place without a word.
        ASSERT_EQ(places.robot.has_value(), set.robot.has_value());
        ASSERT_EQ(places.monitor.has_value(), set.monitor.has_value());
        for (const auto& [name, place, wish] : {std::tuple{"robot view", places.robot, robot},
                                                std::tuple{"monitor", places.monitor, monitor}}) {
            if (!place) continue;
            EXPECT_TRUE(screen.contains(*place)) << name << " " << where(*place);
            EXPECT_FALSE(place->intersects(console)) << name << " " << where(*place) << " over the console "
                                                     << where(console);
            // A window may shrink to fit, but stays between its smallest size and the one it
            // wanted; it is not stretched to fill the room.
            EXPECT_GE(place->width(), wish.smallest.width()) << name;
            EXPECT_GE(place->height(), wish.smallest.height()) << name;
            EXPECT_LE(place->width(), wish.wanted.width()) << name;
            EXPECT_LE(place->height(), wish.wanted.height()) << name;
        }
    }
}

// Screens as Qt sees them: a 1920 x 1080 screen at 1.5 times is 1280 x 720.
INSTANTIATE_TEST_SUITE_P(Screens, Placement,
                         ::testing::Values(ScreenCase{"xga_1024x768", {0, 0, 1024, 768}},
                                           ScreenCase{"xga_with_a_top_panel", {0, 27, 1024, 741}},
                                           ScreenCase{"full_hd_at_1_5", {0, 0, 1280, 720}},
                                           ScreenCase{"wqhd_at_1_5", {0, 0, 1707, 960}},
                                           ScreenCase{"hd_plus_1600x900", {0, 0, 1600, 900}},
                                           ScreenCase{"full_hd", {0, 0, 1920, 1080}},
                                           ScreenCase{"second_screen_on_the_right", {1920, 0, 1600, 900}}),
                         [](const auto& info) { return std::string(info.param.name); });

// At 1024 x 768 there is not height enough below the console for the robot
// view to draw its neck and its status line apart: it stands beside the
// console in the width left, at its own height, and the monitor takes the
// height left below.
TEST(PlacementAt, XgaPutsTheRobotViewBesideTheConsoleAndTheMonitorBelow) {
    // Pins the exact arrangement on the smallest screen, where the general test would accept
    // others that also fit.
    const QRect screen(0, 0, 1024, 768);
    const Windows w;
    const QSize consoleFrame = FrameSizeOf(w.console);
    const WindowWish robot = WishOf(w.robot);
    const WindowPlaces places = PlaceWindows(screen, consoleFrame, robot, WishOf(w.monitor));
    const QRect console(places.console, consoleFrame);
    ASSERT_TRUE(places.robot && places.monitor);
    EXPECT_EQ(console.topLeft(), screen.topLeft());
    // QRect::right() is the last column inside the rectangle, so one is added to reach the first
    // free one. With a console 690 wide at 0 and a gap of 8, right() is 689 and the companion
    // starts at 698.
    EXPECT_EQ(places.robot->topLeft(), QPoint(console.right() + 1 + kWindowGap, console.top())) << where(*places.robot);
    // The view reaches to the last column of the screen: its width is what the console leaves,
    // while its height is untouched.
    EXPECT_EQ(places.robot->right(), screen.right());
    EXPECT_EQ(places.robot->height(), robot.wanted.height()) << "it keeps its height";
    EXPECT_GE(places.robot->width(), robot.smallest.width());
    EXPECT_EQ(places.monitor->top(), console.bottom() + 1 + kWindowGap) << where(*places.monitor);
    EXPECT_EQ(places.monitor->bottom(), screen.bottom());
    EXPECT_FALSE(places.monitor->intersects(*places.robot)) << "here there is room for both apart";
}

// Where there is room, nothing shrinks: the robot view below the console as
// one centred column on a large screen, beside it on a wide one, and the
// monitor clear of both.
TEST(PlacementAt, RoomyScreensKeepEveryWindowAtItsSize) {
    const Windows w;
    const QSize consoleFrame = FrameSizeOf(w.console);
    const WindowWish robot = WishOf(w.robot), monitor = WishOf(w.monitor);
    {
        const QRect screen(0, 0, 1920, 1080);
        // The space left over is halved on both axes. A frame of 690 x 590 would stand at 615,245.
        EXPECT_EQ(PlaceWindows(screen, consoleFrame, std::nullopt, std::nullopt).console,
                  QPoint((1920 - consoleFrame.width()) / 2, (1080 - consoleFrame.height()) / 2))
            << "the console alone, in the middle";
        const WindowPlaces alone = PlaceWindows(screen, consoleFrame, robot, std::nullopt);
        ASSERT_TRUE(alone.robot);
        EXPECT_EQ(alone.robot->topLeft(), alone.console + QPoint(0, consoleFrame.height() + kWindowGap));
        // The smallest rectangle around both windows. It is this column that is centred, so with a
        // companion below it the console no longer stands where it would alone.
        const QRect column = QRect(alone.console, consoleFrame) | *alone.robot;
        EXPECT_EQ(column.center().x(), screen.center().x()) << where(column);
        // Halving whole pixels can lose one, so a difference of one in height is accepted.
        EXPECT_LE(std::abs(column.center().y() - screen.center().y()), 1) << where(column);
        const WindowPlaces both = PlaceWindows(screen, consoleFrame, robot, monitor);
        ASSERT_TRUE(both.robot && both.monitor);
        EXPECT_EQ(both.robot->size(), robot.wanted);
        EXPECT_EQ(both.monitor->size(), monitor.wanted);
        EXPECT_FALSE(both.monitor->intersects(*both.robot));
    }
    // This screen is wide but low. With a console 590 high, a gap of 8 and a view of 338, a column
    // would need 936 pixels of the 900, so the view goes beside the console; on 1080 the same
    // column fits.
    const QRect wide(0, 0, 1600, 900);
    const WindowPlaces beside = PlaceWindows(wide, consoleFrame, robot, std::nullopt);
    ASSERT_TRUE(beside.robot);
    EXPECT_EQ(beside.robot->topLeft(), beside.console + QPoint(consoleFrame.width() + kWindowGap, 0));
    EXPECT_EQ(beside.robot->size(), robot.wanted);
}

// A console that stands where it was left: the companion goes where the
// room is, and over the console only when no room holds it.
TEST(PlacementAt, ACompanionGoesWhereTheRoomIsAroundAConsoleLeftAnywhere) {
    const QRect screen(0, 0, 1920, 1080);
    const WindowWish robot{{728, 338}, {488, 138}};
    // The console is fixed in each case and only the companion is placed. With the gap of 8, below
    // the first one is 590 + 8 = 598, and left of the third is 1230 - 8 - 728 = 494. The strip in
    // the fourth starts at 908 and has 1080 - 908 = 172 pixels, more than the smallest height of
    // 138. In the last, 72 pixels remain below and 112 beside it, too few for 488 x 138, so the
    // view goes to the corner at 1432,942.
    const struct {
        const char* name;
        QRect console;
        QRect expected;
    } cases[] = {
        {"top left: below", {0, 0, 690, 590}, {0, 598, 728, 338}},
        {"bottom left: on its right, level with it", {0, 490, 690, 590}, {698, 490, 728, 338}},
        {"bottom right, wide: on its left", {1230, 490, 690, 590}, {494, 490, 728, 338}},
        {"only a short strip below: smaller, in it", {0, 0, 1800, 900}, {0, 908, 728, 172}},
        {"no strip holds it: over it, at its smallest", {0, 0, 1800, 1000}, {1432, 942, 488, 138}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceNextToConsole(screen, c.console, robot), c.expected)
            << c.name << ": " << where(PlaceNextToConsole(screen, c.console, robot));
    // Of two strips that hold it whole, the one clear of the other companion.
    const QRect console(0, 0, 690, 590), monitor(0, 598, 970, 458);
    // The monitor fills the strip below the console, where the view would have gone by itself. To
    // the right there are 1920 - 698 = 1222 pixels, enough for its full width, and at 338 high it
    // ends above the monitor's top at 598.
    EXPECT_EQ(PlaceNextToConsole(screen, console, robot, {monitor}), QRect(698, 0, 728, 338));
}

// The same, through the program's own windows, on an offscreen screen of
// 1024 x 768 or 1920 x 1080: these run only under such a screen (see the
// test list), where a first start and places kept by an earlier version,
// the robot view and the monitor over the console, must both end apart.
class OnTheScreen : public Remembered {
protected:
    // Every window wholly on the screen, no companion over the console.
    static void expectApart(ConsoleApp& app) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window()));
        const QRect screen = app.window().screen()->availableGeometry();
        const QRect console = app.window().frameGeometry();
        EXPECT_TRUE(screen.contains(console)) << "console " << where(console);
        ASSERT_TRUE(app.robotView());
        for (QWidget* companion :
             {(QWidget*)app.robotView(), (QWidget*)&app.showTrafficMonitor(), (QWidget*)&app.showTabView()}) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(companion));
            const QRect at = companion->frameGeometry();
            const std::string name = companion->windowTitle().toStdString();
            EXPECT_TRUE(screen.contains(at)) << name << " " << where(at) << " off " << where(screen);
            EXPECT_FALSE(at.intersects(console)) << name << " " << where(at) << " over the console " << where(console);
        }
    }
    static void start(ConsoleApp& app) {
        StartOptions options;
        options.simulate = true;
        options.monitor = true;
        options.mute = true;
        app.start(options, nullptr);
        app.show();
    }
};

// The store is empty here, so no kept place has a say and the arrangement comes from the screen
// alone. The limit of 768 tells the two screen sizes apart, as the views shrink on the small one
// alone.
TEST_F(OnTheScreen, AFirstStartOpensEveryWindowApart) {
    // Built by hand: start-up from these options is the subject.
    ConsoleApp app;
    start(app);
    expectApart(app);
    if (app.window().screen()->availableGeometry().height() <= 768)
        EXPECT_GE(app.robotView()->height(), 100) << "the robot view, below the console, keeps a strip of the neck";
    else
        EXPECT_EQ(app.robotView()->size(), QSize(720, 300)) << "on a large screen nothing shrinks";
}

// The window places an earlier session kept, as the settings store holds them.
struct KeptPlace {
    const char* name;
    QPoint position;
    QSize size;
};

void keepPlaces(std::initializer_list<KeptPlace> kept) {
    QSettings store;
    for (const KeptPlace& k : kept) {
        store.setValue(QString("windows/%1/position").arg(k.name), k.position);
        store.setValue(QString("windows/%1/size").arg(k.name), k.size);
    }
    store.sync();
}

TEST_F(OnTheScreen, PlacesKeptOverTheConsoleArePlacedAnew) {
    // Where an earlier version left them at 1024 x 768: the console in the
    // middle, the robot view over its lower part, the monitor at 0,0.
    keepPlaces({{"console", {167, 89}, {682, 552}}, {"robot", {296, 430}, {720, 300}}, {"traffic", {0, 0}, {962, 420}}});
    // Built by hand: start-up from these options is the subject.
    ConsoleApp app;
    start(app);
    expectApart(app);
}

// At 1024 x 768 the program puts the monitor below the console, in the
// strip left under it: on a desktop whose title bars are 38 pixels high,
// 962 x 132 inside, fewer rows than the start-up frames. Kept from that
// session, the place comes back after the start-up lines are drawn at the
// monitor's first size; the monitor must still follow a homing and a song to
// the newest line, and Save... write every line.
TEST_F(OnTheScreen, TheMonitorFollowsTheNewestLineThroughAHomingAndASong) {
    using namespace std::chrono_literals;
    keepPlaces({{"console", {0, 0}, {682, 552}}, {"robot", {698, 0}, {318, 300}}, {"traffic", {0, 598}, {962, 132}}});
    SteppedClock clock;
    // Built by hand: start-up from these options is the subject.
    ConsoleApp app{clock};
    app.window().setBoxHandler([](const QString&, const QString&, const QString&) {});
    start(app);
    TrafficMonitor& monitor = app.showTrafficMonitor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    ASSERT_EQ(monitor.size(), QSize(962, 132)) << "the kept place";
    QListView* view = monitor.view;
    QScrollBar* bar = view->verticalScrollBar();
    const auto newestInSight = [&] {
        const int rows = view->model()->rowCount();
        const QRect last = view->visualRect(view->model()->index(rows - 1, 0));
        return rows > 0 && view->viewport()->rect().contains(last) && bar->value() == bar->maximum();
    };
    Controller& c = app.controller();
    c.applyEnableMotors(true);
    c.startHoming();
    ASSERT_TRUE(clock.advanceUntil([&] { return c.snapshot().initialised; }, 120s));
    clock.advanceMs(TrafficMonitor::kRedrawIntervalMs);
    EXPECT_TRUE(newestInSight()) << "after the homing: row " << bar->value() << " of " << bar->maximum();
    Song song;
    song.title = "Three notes";
    song.notes = {{3, 2, 300, "a"}, {5, 4, 300, "b"}, {1, 1, 300, "c"}};
    c.loadSongFrom(song);
    c.playSong();
    ASSERT_TRUE(clock.advanceUntil([&] { return c.snapshot().songFinished; }, 120s));
    clock.advanceMs(TrafficMonitor::kRedrawIntervalMs);
    ASSERT_GT(bar->maximum(), 0) << "more lines than rows in sight";
    EXPECT_TRUE(newestInSight()) << "after the song: row " << bar->value() << " of " << bar->maximum();

    EXPECT_TRUE(monitor.saveButton->isVisible() && monitor.rect().contains(monitor.saveButton->geometry()))
        << "Save... in reach";
    const QString path = QString::fromStdString(scratchPath("followed-traffic.txt"));
    ASSERT_TRUE(monitor.saveTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList saved = QTextStream(&file).readAll().split('\n');
    saved.removeLast();  // the final line end
    EXPECT_EQ(saved, monitor.shownLines());
    EXPECT_TRUE(saved.back().contains("pick")) << saved.back().toStdString();
    file.close();
    QFile::remove(path);
}

// ---- the status line and the port ----

class Started : public ::testing::Test {
protected:
    void SetUp() override {
        ConsoleSettings().forgetAll();
        window.setSongChooser([this] {
            ++dialogs;
            return QString();
        });
    }
    void start(const QString& port, const QString& song = {}) {
        StartOptions options;
        options.port = port;
        options.portGiven = true;
        options.song = song;
        app.start(options, nullptr);
        window.show();
    }
    QString status() const { return window.statusLine->text(); }
    // The console's timers and the monitor on a stepped clock; a pty's far
    // end is real, so the waits for its bytes are on the wall clock.
    ConsoleRig rig{ConsoleRig::Link::Own};
    SteppedClock& clock = rig.clock;
    ConsoleApp& app = rig.app;
    MainWindow& window = rig.window;
    std::vector<Box>& boxes = rig.boxes;
    int dialogs = 0;
};

TEST_F(Started, APortThatWillNotOpenStaysNamedAndItsFramesAreNotSent) {
    const QString port = "/dev/fretlox-no-such-port";
    start(port);
    EXPECT_TRUE(boxes.empty()) << "why is a notice in the message area";
    EXPECT_EQ(status(), "Not connected: " + port);
    const struct {
        std::function<void()> action;
        QString shows;
    } steps[] = {
        {[&] { QTest::mouseClick(window.manualOption, Qt::LeftButton); }, "Not connected: " + port},
        // Nothing can move: the click says so, once, and sends nothing.
        {[&] { QTest::mouseClick(window.fretboard->button(3, 2), Qt::LeftButton); },
         "Not connected: " + port + ". Nothing moves until the robot is connected; " + kChoosePortText + "."},
        {[&] { QTest::mouseClick(window.automaticOption, Qt::LeftButton); }, "Not connected: " + port},
    };
    for (const auto& step : steps) {
        step.action();
        EXPECT_EQ(status(), step.shows);
    }
    TrafficMonitor& monitor = app.showTrafficMonitor();
    QTest::mouseClick(window.resetButton, Qt::LeftButton);
    clock.advanceMs(TrafficMonitor::kRedrawIntervalMs);
    ASSERT_GE(monitor.shownLines().size(), 9);
    const QStringList lines = monitor.shownLines();
    EXPECT_EQ(lines.filter(" ms  out ").size(), 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression(R"( ms  not sent\s+\d)")).size(), 9) << "start-up and the reset";
    EXPECT_EQ(monitor.view->model()->index(8, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(170, 0, 0));
}

// Traffic is recorded from the start whether or not the monitor is open. The clock runs one
// interval before it opens, so its lines must come from that record and not from a redraw that was
// still due.
TEST_F(Started, TheMonitorOpenedLaterShowsWhatHappenedFromTheStart) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    start(pty.device());
    QTest::mouseClick(window.resetButton, Qt::LeftButton);
    clock.advanceMs(TrafficMonitor::kRedrawIntervalMs);  // the monitor draws nothing while it is closed
    TrafficMonitor& monitor = app.showTrafficMonitor();
    const QStringList lines = monitor.shownLines();
    ASSERT_EQ(lines.size(), 9) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("start-up: control 7")) << lines[0].toStdString();
    EXPECT_TRUE(lines[8].contains("reset pulse: control 5")) << lines[8].toStdString();
    EXPECT_EQ(status(), "") << "an open port is no news";
}

// The song named on the command line waits for the homing, and then loads without a dialog. The
// frames and answers travel through a real pseudo-terminal, so the test waits for them instead of
// assuming that they have arrived.
TEST_F(Started, ASongNamedAtStartLoadsOnceHomingCompletes) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    start(pty.device(), kSong);
    EXPECT_EQ(status(), "frere-jacques.song loads once the robot is initialised");
    QTest::mouseClick(window.loadSongButton, Qt::LeftButton);  // before homing: refused, no dialog
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(window.songDisplay->listing->toPlainText().isEmpty());

    app.controller().startHoming();
    ASSERT_TRUE(waitUntil([&] { return !pty.receive().empty(); }));
    // Fires the first stage's timer by hand, so the homing goes on without its delay being run on
    // the stepped clock.
    app.controller().onTimer(TimerId::HomingStage1);
    pty.send(std::vector<uint8_t>(std::begin(kHomingAnswers), std::end(kHomingAnswers)));
    // The answers pass through the serial port and the event loop, so the homing completes some
    // time after they were written.
    ASSERT_TRUE(waitUntil([&] { return app.controller().snapshot().initialised; }));
    EXPECT_EQ(window.songDisplay->titleLine->text(), "Frère Jacques");
    EXPECT_TRUE(window.songDisplay->listing->toPlainText().startsWith("Note 1: "));
    EXPECT_EQ(app.controller().snapshot().noteCount, 14);
    EXPECT_FALSE(status().contains("loads once")) << status().toStdString();
    EXPECT_EQ(dialogs, 0);

    // The song from the start has been used up: pressing the button now opens the chooser instead
    // of loading it again.
    QTest::mouseClick(window.loadSongButton, Qt::LeftButton);  // the next load is the operator's
    EXPECT_EQ(dialogs, 1);
}

// Songs load in automatic mode only: a homing in manual mode leaves the song
// waiting, still named in the status line, for one in automatic mode.
TEST_F(Started, ASongNamedAtStartWaitsForAHomingInAutomaticMode) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    start(pty.device(), kSong);
    QTest::mouseClick(window.enableMotorsBox, Qt::LeftButton);
    // Homes through the pseudo-terminal and is used once in each mode. A new homing gives up the
    // previous one at its start, so the last wait is for this homing and is not met by the one
    // before. A failed assertion in here leaves the lambda, not the test.
    const auto home = [&] {
        app.controller().startHoming();
        ASSERT_TRUE(waitUntil([&] { return !pty.receive().empty(); }));
        app.controller().onTimer(TimerId::HomingStage1);
        pty.send(std::vector<uint8_t>(std::begin(kHomingAnswers), std::end(kHomingAnswers)));
        ASSERT_TRUE(waitUntil([&] { return app.controller().snapshot().initialised; }));
    };
    QTest::mouseClick(window.manualOption, Qt::LeftButton);
    home();
    // The robot is homed but not in automatic mode, so no note is loaded and the song's name stays
    // in the status line.
    EXPECT_EQ(app.controller().snapshot().noteCount, 0);
    EXPECT_EQ(status(), "frere-jacques.song loads once the robot is initialised");

    QTest::mouseClick(window.automaticOption, Qt::LeftButton);
    home();
    EXPECT_EQ(app.controller().snapshot().noteCount, 14);
    EXPECT_EQ(window.songDisplay->titleLine->text(), "Frère Jacques");
    EXPECT_EQ(dialogs, 0);
}

// The system's own reason stays in front and the advice follows it. The group named is the
// device's own where that helps, as with uucp; for a device of the group root the text names
// dialout instead. Other errors pass through without advice.
TEST(PortMessages, ARefusedPermissionSaysWhichGroupToJoinAndHow) {
    const struct {
        QSerialPort::SerialPortError error;
        const char* group;
        const char* says;
    } cases[] = {
        {QSerialPort::PermissionError, "dialout", "you must be in the group dialout"},
        {QSerialPort::PermissionError, "uucp", "\"sudo adduser $USER uucp\", then log out and in again"},
        {QSerialPort::PermissionError, "", "the group dialout"},
        {QSerialPort::PermissionError, "root", "the group dialout"},
    };
    for (const auto& c : cases) {
        const QString text = OpenFailureText(c.error, "Permission denied", c.group);
        EXPECT_TRUE(text.startsWith("Permission denied: ")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
    }
    EXPECT_EQ(OpenFailureText(QSerialPort::DeviceNotFoundError, "No such file or directory", "dialout"),
              "No such file or directory");
    // The first 48 characters are the opening sentence and the space after it: 17 up to the port's
    // name, 12 for the name and 19 for the rest. The advice that follows may change without
    // touching this test.
    EXPECT_EQ(DisconnectedText("/dev/ttyUSB0").left(48), "The robot's port /dev/ttyUSB0 was disconnected. ");
}

// A port that vanished says "was disconnected", as the README promises,
// whichever way the system reported it; only a port still there that fails
// says what stopped working.
TEST(PortMessages, AVanishedPortWasDisconnected) {
    // Ordinary files are enough here, since what counts is whether the path exists. The first is
    // created by opening it, the second is just a name.
    QTemporaryDir dir;
    const QString there = dir.filePath("ttyUSB0");
    QFile(there).open(QIODevice::WriteOnly);
    const QString gone = dir.filePath("ttyUSB1");
    // A resource error or a missing device counts as disconnected even while the path exists. A
    // failed read or write is ambiguous, so there the path decides: gone means disconnected, still
    // there means the port stopped working.
    const struct {
        const char* name;
        QSerialPort::SerialPortError error;
        const char* why;
        QString port;
        bool disconnected;
    } cases[] = {
        {"resource error", QSerialPort::ResourceError, "Input/output error", there, true},
        {"device not found", QSerialPort::DeviceNotFoundError, "No such file or directory", there, true},
        {"a write after the device went", QSerialPort::WriteError, "No such file or directory", gone, true},
        {"a read after the device went", QSerialPort::ReadError, "No such device", gone, true},
        {"a write to a device still there", QSerialPort::WriteError, "Input/output error", there, false},
    };
    for (const auto& c : cases) {
        const QString text = PortFailureText(c.error, c.why, c.port);
        if (c.disconnected) {
            EXPECT_EQ(text, DisconnectedText(c.port)) << c.name;
            // The system's reason is left out for a port that vanished, so the operator reads the
            // same text however the loss was noticed.
            EXPECT_FALSE(text.contains(c.why)) << c.name;
        } else {
            EXPECT_TRUE(text.startsWith("The serial port " + c.port + " stopped working: " + c.why + ". "))
                << c.name << ": " << text.toStdString();
        }
    }
}

// ---- the window's own status and listing ----

class Shown : public ::testing::Test {
protected:
    void SetUp() override {
        app.controller().startUp();
        window.show();
    }
    void redraw() { clock.advanceMs(TrafficMonitor::kRedrawIntervalMs); }
    ConsoleRig rig{ConsoleRig::Link::Own};
    SteppedClock& clock = rig.clock;
    ConsoleApp& app = rig.app;
    MainWindow& window = rig.window;
};

// The motors are off after start-up, so Initialize says so.
TEST_F(Shown, AModeChangeClearsTheStatusLineAndTheSameModeKeepsIt) {
    QTest::mouseClick(window.initializeButton, Qt::LeftButton);
    ASSERT_EQ(window.statusLine->text(), kMotorsDisabledText);
    QTest::mouseClick(window.automaticOption, Qt::LeftButton);  // already the mode
    EXPECT_EQ(window.statusLine->text(), kMotorsDisabledText);
    QTest::mouseClick(window.motorTestingOption, Qt::LeftButton);
    EXPECT_EQ(window.statusLine->text(), "");
    QTest::mouseClick(window.initializeButton, Qt::LeftButton);  // the core's texts come as before
    EXPECT_EQ(window.statusLine->text(), kMotorsDisabledText);
}

TEST_F(Shown, ALoadShowsTheTopOfTheSong) {
    std::string listing;
    // The listing has to be longer than the box, or there would be nothing to scroll and the later
    // check of the position would prove nothing.
    for (int n = 1; n <= 120; ++n) listing += "Note " + std::to_string(n) + ": => Board: 1\r\n";
    QPlainTextEdit* box = window.songDisplay->listing;
    ViewState shown;
    shown.listing = listing;
    shown.songsLoaded = 1;
    window.render(shown);
    shown.markedNote = 110;  // playing near the end scrolls down
    window.render(shown);
    ASSERT_GT(box->verticalScrollBar()->value(), 0);
    // The mark is taken away in a step of its own, so the return to the top can be put down to the
    // load that follows.
    shown.markedNote = 0;
    window.render(shown);
    // The listing is the same text as before, so this counter is the one thing that tells the
    // window a load took place. Comparing texts would miss it and leave the box scrolled down.
    ++shown.songsLoaded;  // the same song loaded again
    window.render(shown);
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
    // Looks up the line drawn at the top left corner, which confirms the scroll bar's value by
    // what the operator sees. The line ends of the listing are not part of a block's text.
    EXPECT_EQ(box->cursorForPosition(QPoint(0, 0)).block().text(), "Note 1: => Board: 1");
}

// ---- the traffic monitor ----

TEST_F(Shown, AWaitForTheRobotIsOneLineThatCountsItsSeconds) {
    TrafficMonitor& monitor = app.showTrafficMonitor();
    // Drops the lines of the start-up, so the counts below are of what this test adds.
    monitor.clear();
    monitor.waitingForRobot("Waiting for the robot: homing stage 1 (report 100), 3 s");
    redraw();
    ASSERT_EQ(monitor.shownLines().size(), 1);
    // Comes before the next redraw, so the first line has to take the new count although no
    // drawing happens between the two calls. The wait then ends, and its line stays in the list
    // with the last count.
    monitor.waitingForRobot("Waiting for the robot: homing stage 1 (report 100), 4 s");
    monitor.waitingForRobot("");  // the report came
    // A report arriving between two waits keeps its own line, which gives three in all: the first
    // wait, the report and the second wait. The second must not overwrite the first, although both
    // are waits.
    app.controller().onReport(99);
    monitor.waitingForRobot("Waiting for the robot: homing stage 2 (report 120), 3 s");
    redraw();
    ASSERT_EQ(monitor.shownLines().size(), 3);
    const QStringList lines = monitor.shownLines();
    EXPECT_TRUE(lines[0].endsWith("waiting: homing stage 1 (report 100), 4 s")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(" ms  in ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("waiting: homing stage 2 (report 120), 3 s")) << lines[2].toStdString();
}

// Drives the controller through motor testing, a homing and a range of reports to collect many
// kinds of line, and compares their lengths with the width the monitor reckons with. A new or
// longer text for a line belongs in this session too, or its width goes untested.
TEST_F(Shown, TheMonitorIsWideEnoughForEveryLineOfASession) {
    TrafficMonitor& monitor = app.showTrafficMonitor();
    Controller& c = app.controller();
    c.applyEnableMotors(true);
    c.selectMode(Mode::MotorTesting);
    for (int m = 1; m <= 4; ++m) {
        c.directionClick(m, true);
        // Uses 65024, the largest count two step bytes can hold, so the number in the line has its
        // full five digits.
        c.motorOn(m, "65024");
        c.motorOff(m);
        for (int i = 0; i < 3; ++i) c.onReport(static_cast<uint8_t>(m));
    }
    c.selectMode(Mode::Manual);
    c.startHoming();
    c.onTimer(TimerId::HomingStage1);
    for (int code : {100, 120, 140, 127, 255, 200, 220, 112, 0, 99}) c.onReport(static_cast<uint8_t>(code));
    // Names two parts and two reports at once, which makes for a long waiting line.
    monitor.waitingForRobot("Waiting for the robot: the carriage and the selector (reports 127 and 255), 3 s");
    redraw();
    // Makes sure the session really filled the monitor; with an empty list the loop below would
    // pass without comparing anything.
    ASSERT_GT(monitor.shownLines().size(), 30);
    for (const QString& line : monitor.shownLines())
        EXPECT_LE(line.size(), TrafficMonitor::widestLineChars()) << line.toStdString();
}

}  // namespace
}  // namespace fretlox::testing
