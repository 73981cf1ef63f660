// The robot is never driven where the console does not believe it is: any
// sequence of operator actions, at any pace, against the simulated board in
// virtual time. After every event the board's motors stay within their
// travel, and whenever all is still, carriage and selector stand where the
// console believes, however the last homing was started (a second press
// while a song or a click still moved waits for the robot's moves first).
// Each input runs against both kinds of board: one that ends every move
// with its report, and one that answers only moves of more than one step.
// Songs come with today's strokes, quick ones and legato ones; every move a
// quick song sends (lead 1) is watched as it lands: the carriage and the
// selector start only with the presser clear of the strings and the picker
// still, the presser goes down only with both standing, and the mechanism
// makes no fault (a dragged string, a caught picker, a muted pluck).
// Two things are exempt until the next completed homing: the motor test
// panel, which drives motors by hand anywhere, and "Enable Motors" cleared
// while something moved: the drivers stop the motors where they stand, no
// report comes, and the console waits, saying so, until a homing finds them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <deque>
#include <functional>
#include <optional>

#include "FuzzInput.h"
#include "core/motion/Positions.h"
#include "core/wire/StrokeTable.h"
#include "timeline/QuietConsole.h"
#include "timeline/VirtualRobot.h"

using namespace fretlox;

namespace {

using Input = FuzzInput;

const std::string& songPath() {
    static const std::string path = "/tmp/fretlox-safety-" + std::to_string(getpid()) + ".song";
    return path;
}

// Songs of every size, from an empty file to a dozen notes on any fret,
// with any of the three ways to play them.
void writeSong(Input& in) {
    const int lines = in.next() % 16;
    static constexpr const char* kLine2[] = {"", "Strokes: quick", "Strokes: quick legato"};
    const char* line2 = kLine2[in.next() % 3];
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (i < 3) {
            text += i == 0 ? "Title: safety\r\n" : i == 1 ? std::string(line2) + "\r\n" : "\r\n";
            continue;
        }
        const int board = in.next() % 13;
        const int string = 1 + in.next() % 6;
        const int length = 1 + in.next() * 4;
        text += std::to_string(board) + "\t" + std::to_string(string) + "\t" + std::to_string(length) + "\t;\r\n";
    }
    std::ofstream(songPath(), std::ios::binary | std::ios::trunc) << text;
}

// A violation names itself before the fuzzer keeps the input.
#define check(ok)                                                     \
    do {                                                              \
        if (!(ok)) {                                                  \
            std::fprintf(stderr, "violated: %s\n", #ok);               \
            std::abort();                                             \
        }                                                             \
    } while (false)

// The model, looked at as each frame of a quick song lands: what a move
// may start beside.
class WatchedBoard : public Board {
public:
    explicit WatchedBoard(const SimulatedBoard::Rates& rates) : model(rates) {}

    std::vector<FramedBytes> receiveBytes(std::span<const uint8_t> bytes, int64_t atUs) override {
        std::vector<FramedBytes> read = model.receiveBytes(bytes, atUs);
        for (const FramedBytes& f : read)
            if (f.kind == FramedBytes::Kind::Frame && f.bytes[0] == kQuietLead && f.bytes[1] >= 6)
                landings_.push_back({f.atUs, f.bytes[2], f.bytes[5]});
        return read;
    }
    std::vector<BoardReport> advanceTo(int64_t atUs) override {
        std::vector<BoardReport> out;
        while (!landings_.empty() && landings_.front().atUs <= atUs) {
            const Landing landing = landings_.front();
            landings_.pop_front();
            const std::vector<BoardReport> before = model.advanceTo(landing.atUs - 1);
            out.insert(out.end(), before.begin(), before.end());
            noFaultSince();
            look(landing);
        }
        const std::vector<BoardReport> rest = model.advanceTo(atUs);
        out.insert(out.end(), rest.begin(), rest.end());
        noFaultSince();
        return out;
    }
    std::optional<int64_t> nextReportUs() const override { return model.nextReportUs(); }
    int64_t nowUs() const override { return model.nowUs(); }
    double position(int motor, int64_t atUs) const override { return model.position(motor, atUs); }

    SimulatedBoard model;
    // While a quick song plays on motors that stand where the console
    // believes (not driven by hand, not stopped by the drivers, since the
    // last homing). Today's strokes and the fretboard keep their own ways.
    std::function<bool()> watching;

private:
    struct Landing {
        int64_t atUs;
        uint8_t select;
        uint8_t direction;
    };
    void noFaultSince() {
        if (watching && watching()) check(model.faults().size() == faultsSeen_);
        faultsSeen_ = model.faults().size();
    }
    void look(const Landing& landing) {
        if (!watching || !watching()) return;
        const int64_t at = landing.atUs;
        const bool down = model.motorMoving(kPresserMotor, at) &&
                          model.position(kPresserMotor, at + 100000) > model.position(kPresserMotor, at);
        if (landing.select == kSelectSelector || landing.select == kSelectCarriage) {
            const int motor = landing.select == kSelectSelector ? kSelectorMotor : kCarriageMotor;
            if (model.motorMoving(motor, at)) return;  // it waits behind its own move
            check(model.position(kPresserMotor, at) < SimulatedBoard::kPresserDown - SimulatedBoard::kPresserClearance);
            check(!down);
            check(!model.motorMoving(kPickerMotor, at));
        }
        if (landing.select == kSelectPresser && (landing.direction & DirectionBit(kPresserMotor)) != 0) {
            check(!model.motorMoving(kSelectorMotor, at));
            check(!model.motorMoving(kCarriageMotor, at));
        }
    }
    std::deque<Landing> landings_;
    size_t faultsSeen_ = 0;
};

// Remembers whether a song plays.
struct SafetyConsole : QuietConsole {
    void viewChanged(const ViewState& state) override {
        QuietConsole::viewChanged(state);
        player = state.player;
    }
    PlayerState player = PlayerState::Idle;
};

struct Watch {
    VirtualRobot& robot;
    const SimulatedBoard& model;
    bool handDriven = false;  // the panel, or drivers cut mid-move, since the last homing
    bool wasInitialised = false;
    bool handSincePress = false;  // the same, since the last homing press

    double at(int motor) const { return robot.board.position(motor, robot.board.nowUs()); }

    void afterEvent() {
        const ControllerSnapshot s = robot.controller.snapshot();
        if (s.initialised && !wasInitialised) handDriven = handSincePress;
        wasInitialised = s.initialised;
        check(s.noteIndex >= 0 && s.noteIndex <= kMaxNotes + 1);
        for (const SentFrame& f : robot.sent) check(f.frame[7] == 0);
        robot.sent.clear();
        if (std::getenv("FRETLOX_SAFETY_TRACE"))
            std::fprintf(stderr, "carriage %.1f selector %.1f presser %.1f picker %.1f belief %d/%d\n", at(2), at(1),
                         at(4), at(3), s.manualCurrentFret, s.manualCurrentString);
        if (!s.initialised || handDriven) return;
        // Within the travel: the fret and string places, the presser's stroke,
        // the picker's swing.
        check(at(2) >= -0.5 && at(2) <= kFretSteps[12] + 0.5);
        check(at(1) >= -0.5 && at(1) <= kStringSteps[6] + 0.5);
        check(at(4) >= -0.5 && at(4) <= SimulatedBoard::kPresserDown + 0.5);
        check(at(3) >= -0.5 && at(3) <= 29.5);
        if (!still() || (!s.manualMode && !s.automaticMode)) return;
        const RobotBelief& belief = robot.controller.belief();
        check(belief.position(2) && *belief.position(2) == at(2));
        check(belief.position(1) && *belief.position(1) == at(1));
        if (s.manualMode) {
            check(at(2) == FretPosition(s.manualCurrentFret));
            check(at(1) == StringPosition(s.manualCurrentString));
        }
    }
    // Nothing moving, nothing on the line, no timer but the wait's own.
    bool still() const {
        const SimulatedBoard& board = model;
        const int64_t nowUs = board.nowUs();
        if (board.isMoving(nowUs) || board.reportsOnTheLine() || board.framesOnTheLine()) return false;
        for (TimerId id : kAllTimers)
            if (id != TimerId::WaitingForRobot && id != TimerId::PickHomeArm && robot.timers.isRunning(id)) return false;
        return !board.nextReportUs().has_value();
    }
};

void runAgainst(SimulatedBoard::Answers answers, const uint8_t* data, size_t size) {
    SafetyConsole console;
    console.songPath = songPath();
    SimulatedBoard::Rates rates;
    rates.answers = answers;
    WatchedBoard board(rates);
    VirtualRobot robot(console, board, rates);
    robot.controller.startUp();
    Watch watch{robot, board.model};
    board.watching = [&] {
        const auto tune = robot.controller.loadedTune();
        return !watch.handDriven && console.player != PlayerState::Idle && tune && IsQuick(tune->song.strokes);
    };
    Input in{data, size};
    bool motorsEnabled = false;  // start-up leaves "Enable Motors" clear
    for (int events = 0; !in.empty() && events < 400; ++events) {
        const uint8_t op = in.next();
        switch (op % 12) {
            case 0: case 1: case 2: case 3:
                robot.controller.fretboardClick(1 + in.next() % 12, in.next() % 6);
                break;
            case 4: robot.runFor(in.next() * 10); break;
            case 5:
                watch.handSincePress = false;
                robot.controller.startHoming();
                break;
            case 6: robot.controller.selectMode(static_cast<Mode>(in.next() % 3)); break;
            case 7: writeSong(in); robot.controller.loadSong(); break;
            case 8: robot.controller.playSong(); break;
            case 9: robot.controller.stopSong(); break;
            case 10:  // a check box: each press turns it the other way
                motorsEnabled = !motorsEnabled;
                if (!motorsEnabled && !watch.still()) watch.handDriven = watch.handSincePress = true;
                robot.controller.applyEnableMotors(motorsEnabled);
                break;
            default:
                watch.handDriven = true;
                watch.handSincePress = true;
                robot.controller.directionClick(1 + in.next() % 4, in.next() & 1);
                robot.controller.motorOn(1 + in.next() % 4, std::to_string(in.next() * 20));
                break;
        }
        watch.afterEvent();
    }
    robot.runFor(60000);
    watch.afterEvent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runAgainst(SimulatedBoard::Answers::EveryMove, data, size);
    runAgainst(SimulatedBoard::Answers::Promised, data, size);
    return 0;
}
