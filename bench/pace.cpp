// The robot at its own pace: 40-note quick-stroke songs and a scale on
// fretlox-board over a pty, notes a second from the pick frames in the
// board's log, beside the mechanism's own limits worked out from the
// board's rates, and the share of the return line the reports fill.
#include "parts.h"

#include <poll.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench.h"
#include "core/Controller.h"
#include "core/Messages.h"
#include "core/motion/Pitch.h"
#include "core/motion/Positions.h"
#include "core/motion/RobotSettings.h"
#include "core/wire/StrokeTable.h"
#include "qt/MainWindow.h"
#include "sim/SimulatedBoard.h"

namespace fretlox::bench {
namespace {

struct Place {
    int fret, string;
    bool operator==(const Place&) const = default;
};

struct PaceSong {
    std::string what;
    std::vector<Place> places;
};

// fretlox-board's log as the event loop runs: "  1234.5 ms  frame 63 6 9 ...".
class BoardLog {
public:
    explicit BoardLog(int fd) : fd_(fd), notifier_(fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readSome(); });
    }
    struct Line {
        double atMs;
        std::string what;
    };
    // The first line, which names the board's device.
    std::string device() {
        for (int i = 0; i < 50 && first_.empty(); ++i) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) readSome();
        }
        const auto at = first_.find("/dev/");
        return at == std::string::npos ? "" : first_.substr(at);
    }
    const std::vector<Line>& lines() const { return lines_; }

private:
    void readSome() {
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            notifier_.setEnabled(false);
            return;
        }
        pending_.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
            const std::string raw = pending_.substr(0, end);
            if (first_.empty()) first_ = raw;
            double atMs = 0;
            char what[256] = {};
            if (std::sscanf(raw.c_str(), "%lf ms %255[^\n]", &atMs, what) == 2) lines_.push_back({atMs, what});
        }
    }

    int fd_;
    QSocketNotifier notifier_;
    std::string pending_;
    std::string first_;
    std::vector<Line> lines_;
};

struct Played {
    bool played = false;
    int picks = 0;
    double notesPerSecond = 0;
    double lineShare = 0;  // of the return line's bytes, from the first pick to the last
};

// The song played by the console in this process on a fresh fretlox-board
// of `answers`: motors on, Initialize, Load Song, Play Song.
Played play(const std::string& boardServer, const std::string& songPath, const char* answers) {
    int out = -1;
    const pid_t board = spawnOffscreen({boardServer, "--log", "--answers", answers}, &out);
    BoardLog log(out);
    StartOptions options;
    options.port = QString::fromStdString(log.device());
    options.portGiven = true;
    Played result;
    {
        ConsoleApp console;
        MainWindow& window = console.window();
        window.setBoxHandler([](const QString&, const QString&, const QString&) {});
        window.setSongChooser([songPath] { return QString::fromStdString(songPath); });
        console.start(options, {});
        Controller& controller = console.controller();
        // A board that says hello as it starts is heard first: the console
        // starts afresh on it, as on a board the port's opening reset.
        runUntil([&] { return controller.view().connection.find("firmware") != std::string::npos; },
                 std::string(answers) == "every" ? 2000 : 0);
        controller.applyEnableMotors(true);
        controller.startHoming();
        if (runUntil([&] { return controller.snapshot().initialised; }, 30000)) {
            controller.loadSong();
            controller.playSong();
            result.played =
                runUntil([&] { return window.statusLine->text().startsWith(kSongPlayedText); }, 120000);
            runFor(300);  // the log's last lines
        }
    }
    std::vector<double> picks;
    for (const BoardLog::Line& line : log.lines())
        if (line.what.rfind("frame 63 ", 0) == 0) picks.push_back(line.atMs);
    result.picks = static_cast<int>(picks.size());
    if (picks.size() >= 2) {
        const double spanMs = picks.back() - picks.front();
        result.notesPerSecond = (static_cast<double>(picks.size()) - 1) * 1000.0 / spanMs;
        int reports = 0;
        for (const BoardLog::Line& line : log.lines())
            if (line.what.rfind("report ", 0) == 0 && line.atMs > picks.front() && line.atMs <= picks.back()) ++reports;
        const SimulatedBoard::Rates rates;
        result.lineShare = reports / (spanMs / 1000.0 * rates.lineBytesPerSecond);
    }
    stopProcess(board);
    close(out);
    return result;
}

// What the mechanism needs from one note to the next, in ms, from the
// board's rates: each motor's run with the moves one after another; with
// the frames on the line and the reports waited for between them; and
// with the overlap quick strokes use (the lift from the pick's crossing on,
// the carriage beside the selector).
struct Limits {
    double inTurn = 0, handedOver = 0, overlapped = 0;
};

Limits limitsOf(const std::vector<Place>& places) {
    const SimulatedBoard::Rates r;
    const double frameMs = 8000.0 / r.lineBytesPerSecond, byteMs = 1000.0 / r.lineBytesPerSecond;
    const double swingMs = StrokeOf(StrokeId::PickRight).steps * 1000.0 / r.picker;
    const double crossMs = kPickCrossingStep * 1000.0 / r.picker;
    const double strokeMs = kDefaultQuickLiftSteps * 1000.0 / r.presser;
    Limits total;
    bool pressed = false;
    for (size_t i = 1; i < places.size(); ++i) {
        const Place from = places[i - 1], to = places[i];
        if (i == 1) pressed = from.fret != 0;
        const bool pickedLeft = i % 2 == 0;  // the first pick goes right
        const bool lift = pressed && !(from == to);
        const bool press = to.fret != 0 && (lift || !pressed);
        const double carriage = std::abs(FretPosition(to.fret) - FretPosition(from.fret)) * 1000.0 / r.carriage;
        const double selector = std::abs(StringPosition(to.string) - StringPosition(from.string)) * 1000.0 / r.selector;
        const double liftMs = lift ? strokeMs : 0, pressMs = press ? strokeMs : 0;
        const double mech = swingMs + liftMs + carriage + selector + pressMs;
        const int frames = 1 + lift + (carriage > 0) + (selector > 0) + press;
        const int reports = pickedLeft + lift + (carriage > 0) + (selector > 0) + press;
        total.inTurn += mech;
        total.handedOver += mech + frames * frameMs + reports * byteMs;
        total.overlapped += std::max(swingMs, lift ? crossMs + liftMs : 0.0) + std::max(carriage, selector) + pressMs;
        pressed = to.fret != 0;
    }
    const double notes = static_cast<double>(places.size() - 1);
    return {notes * 1000.0 / total.inTurn, notes * 1000.0 / total.handedOver, notes * 1000.0 / total.overlapped};
}

// Two octaves of E major from the low E and back, each note in the first
// position: the lowest string that reaches it within four frets.
std::vector<Place> scale() {
    const int steps[] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21, 23, 24};
    std::vector<int> pitches;
    for (int s : steps) pitches.push_back(kLowestPitch + s);
    for (int i = static_cast<int>(std::size(steps)) - 2; i >= 0; --i) pitches.push_back(kLowestPitch + steps[i]);
    std::vector<Place> out;
    for (int pitch : pitches)
        for (int string = 6; string >= 1; --string)
            if (const int fret = pitch - kOpenStringPitch[string]; fret >= 0 && fret <= 4) {
                out.push_back({fret, string});
                break;
            }
    return out;
}

std::string writeSong(const std::string& dir, const std::string& name, const std::vector<Place>& places) {
    const std::string path = dir + "/" + name + ".song";
    std::ofstream file(path, std::ios::binary);
    file << "Title: " << name << "\r\n" << kQuickStrokesMarker << "\r\n\r\n";
    for (const Place& p : places) file << p.fret << "\t" << p.string << "\t1\t;\r\n";
    return path;
}

}  // namespace

void benchPace(const std::string& dir) {
    const std::string boardServer = dir + "/fretlox-board";
    const std::string scratch = std::filesystem::temp_directory_path() / ("fretlox-pace-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    std::vector<PaceSong> songs(3);
    songs[0].what = "one open string";
    songs[1].what = "two strings alternating";
    songs[2].what = "fret changes (frets 2 and 3)";
    for (int i = 0; i < 40; ++i) {
        songs[0].places.push_back({0, 1});
        songs[1].places.push_back({0, 1 + i % 2});
        songs[2].places.push_back({2 + i % 2, 1});
    }
    songs.push_back({"a scale over two octaves (29 notes)", scale()});
    double fastestShare = 0, fastest = 0;
    bool fastestPlayed = true;
    for (const PaceSong& song : songs) {
        const std::string path = writeSong(scratch, "pace", song.places);
        const Limits limits = limitsOf(song.places);
        for (const char* answers : {"every", "promised"}) {
            const Played p = play(boardServer, path, answers);
            const bool all = p.played && p.picks == static_cast<int>(song.places.size());
            addRow("Quick strokes, " + song.what + ", on fretlox-board --answers " + answers +
                       " over a pty (notes a second, from the pick frames)",
                   formatFigures("%.2f", p.notesPerSecond),
                   formatFigures("mechanism in turn %.2f, with the frames and reports between %.2f, overlapped %.2f",
                                 limits.inTurn, limits.handedOver, limits.overlapped) +
                       formatFigures("; return line %.1f %% full", 100 * p.lineShare),
                   formatFigures("> %.2f", limits.handedOver), all && p.notesPerSecond > limits.handedOver);
            if (p.notesPerSecond > fastest) {
                fastest = p.notesPerSecond;
                fastestShare = p.lineShare;
                fastestPlayed = all;
            }
        }
    }
    addRow("Quick strokes, the return line at the fastest row (share of its 960 bytes a second)",
           formatFigures("%.3f", fastestShare),
           formatFigures("at %.2f notes a second: %.1f report bytes a second", fastest, fastestShare * 960), "< 0.5",
           fastestPlayed && fastestShare < 0.5);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace fretlox::bench
