#include "avr/Conformance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "avr/FirmwareBoard.h"
#include "sim/SimulatedBoard.h"
#include "timeline/VirtualRobot.h"

namespace fretlox {
namespace {

CommandFrame frame(int lead, int control, int select, int steps, int direction) {
    return {static_cast<uint8_t>(lead),
            static_cast<uint8_t>(control),
            static_cast<uint8_t>(select),
            static_cast<uint8_t>(steps / 255 + 1),
            static_cast<uint8_t>(steps % 255 + 1),
            static_cast<uint8_t>(direction),
            1,
            0};
}

constexpr int64_t ms = 1000;
// The first frame comes once the firmware has set up its UART.
constexpr int64_t kFirstUs = 5 * ms;
// The direction byte of one motor's second sense.
int second(int motor) { return 1 | (1 << motor); }

// A console that answers nothing and picks one song file.
class ScriptConsole : public Console {
public:
    explicit ScriptConsole(std::string song) : song_(std::move(song)) {}
    void warn(const std::string&, const std::string&) override {}
    void inform(const std::string&, const std::string&) override {}
    std::string chooseSongFile() override { return song_; }
    void viewChanged(const ViewState&) override {}

private:
    std::string song_;
};

// The frames the console itself sends, with their times, as it talks to
// the model in virtual time: start-up, "Enable Motors", homing, and with a
// song, the whole song.
Script consoleScript(const std::string& name, const std::string& songPath) {
    ScriptConsole console(songPath);
    VirtualRobot robot(console);
    robot.timers.setNow(kFirstUs / ms);
    robot.startAndHome();
    if (!songPath.empty()) {
        robot.controller.loadSong();
        robot.controller.playSong();
        robot.runFor(120'000, [&] { return !robot.controller.snapshot().initialised; });
    }
    Script script{name, {}};
    for (const SentFrame& s : robot.sent) script.frames.push_back({s.atMs * ms, s.frame});
    return script;
}

std::string codesOf(const std::vector<TimedReport>& reports) {
    std::string out;
    for (const TimedReport& r : reports) {
        char one[32];
        std::snprintf(one, sizeof one, "%s%d@%.1f", out.empty() ? "" : " ", r.code, r.atUs / 1000.0);
        out += one;
    }
    return out;
}

bool isTick(int code) { return code >= 1 && code <= 4; }

// The same codes in the same order, each in time. Where the model's queue
// dropped ticks, which ticks drop turns on microseconds (a step on the
// firmware's 50 us tick against the model's exact time, next to a byte
// leaving the line): there the end and stage reports must be the same and
// in time, and each motor's ticks as many within 2 %.
void compareReports(ScriptOutcome& out) {
    std::vector<TimedReport> model = out.model, firmware = out.firmware;
    if (out.ticksDroppedByModel > 0) {
        std::array<int, 5> modelTicks{}, firmwareTicks{};
        for (const TimedReport& r : model)
            if (isTick(r.code)) ++modelTicks[r.code];
        for (const TimedReport& r : firmware)
            if (isTick(r.code)) ++firmwareTicks[r.code];
        for (int m = 1; m <= 4; ++m)
            if (std::abs(modelTicks[m] - firmwareTicks[m]) > 2 + modelTicks[m] / 50)
                out.differences.push_back("motor " + std::to_string(m) + ": model " + std::to_string(modelTicks[m]) +
                                          " ticks, firmware " + std::to_string(firmwareTicks[m]));
        std::erase_if(model, [](const TimedReport& r) { return isTick(r.code); });
        std::erase_if(firmware, [](const TimedReport& r) { return isTick(r.code); });
    }
    const size_t common = std::min(model.size(), firmware.size());
    for (size_t i = 0; i < common; ++i) {
        const TimedReport &m = model[i], &f = firmware[i];
        char line[160];
        if (m.code != f.code) {
            std::snprintf(line, sizeof line, "report %zu: model %d at %.2f ms, firmware %d at %.2f ms", i + 1, m.code,
                          m.atUs / 1000.0, f.code, f.atUs / 1000.0);
            out.differences.push_back(line);
            break;  // after the first code that differs, the rest says little
        }
        if (!WithinTolerance(f.atUs, m.atUs)) {
            std::snprintf(line, sizeof line, "report %zu (%d): model at %.2f ms, firmware at %.2f ms", i + 1, m.code,
                          m.atUs / 1000.0, f.atUs / 1000.0);
            out.differences.push_back(line);
        }
    }
    if (model.size() != firmware.size())
        out.differences.push_back("model reports " + std::to_string(model.size()) + ", firmware " +
                                  std::to_string(firmware.size()));
}

void take(std::vector<TimedReport>& into, const std::vector<BoardReport>& reports) {
    for (const BoardReport& r : reports) into.push_back({r.atUs, r.code});
}

// The script's bytes to a board, each frame at its time, with the reports
// that come meanwhile; the script's resets on the way.
void sendScript(const Script& script, Board& board, std::vector<TimedReport>& reports,
                const std::function<void()>& reset) {
    size_t nextReset = 0;
    const auto resetsUpTo = [&](int64_t us) {
        for (; nextReset < script.resetsAtUs.size() && script.resetsAtUs[nextReset] <= us; ++nextReset) {
            take(reports, board.advanceTo(script.resetsAtUs[nextReset]));
            reset();
        }
    };
    for (const ScriptFrame& f : script.frames) {
        resetsUpTo(f.atUs);
        take(reports, board.advanceTo(f.atUs));
        board.receiveBytes({f.frame.data(), std::min(f.bytes, f.frame.size())}, f.atUs);
    }
    resetsUpTo(INT64_MAX);
}

// One script to both boards through what every board offers: the model,
// which can tell when it has said everything, says when the script ends,
// and both run on to some time past that.
void playOnBoth(const Script& script, SimulatedBoard& model, FirmwareBoard& firmware, ScriptOutcome& out) {
    sendScript(script, model, out.model, [&] { model.restart(); });
    sendScript(script, firmware, out.firmware, [&] { firmware.avr().reset(); });
    int64_t endUs = script.frames.empty() ? 0 : script.frames.back().atUs;
    for (;;) {
        take(out.model, model.advanceTo(endUs));
        const auto next = model.nextReportUs();
        if (!next) break;
        endUs = std::max(endUs, *next);
    }
    endUs += 500 * ms;
    take(out.model, model.advanceTo(endUs));
    take(out.firmware, firmware.advanceTo(endUs));
    out.endUs = endUs;
    for (int m = 1; m <= 4; ++m) {
        out.modelPositions[m] = static_cast<int>(std::lround(model.position(m, endUs)));
        out.firmwarePositions[m] = static_cast<int>(std::lround(firmware.position(m, endUs)));
    }
}

}  // namespace

std::vector<Script> ConformanceTable(const std::string& songPath) {
    const int on = 6, off = 5;
    std::vector<Script> table;
    auto add = [&](std::string name, std::vector<ScriptFrame> frames) {
        table.push_back({std::move(name), std::move(frames)});
    };
    const int64_t t = kFirstUs;

    add("start-up", {{t, {0, 7, 1, 1, 1, 1, 1, 0}},
                     {t, {1, 6, 1, 1, 1, 1, 1, 0}},
                     {t, {1, 5, 1, 1, 1, 1, 1, 0}},
                     {t, {1, 5, 2, 1, 1, 1, 1, 0}},
                     {t, {1, 5, 4, 1, 1, 1, 1, 0}},
                     {t, {1, 5, 8, 1, 1, 1, 1, 0}},
                     {t, {1, 5, 16, 1, 1, 1, 1, 0}},
                     {t + 200 * ms, {1, 6, 16, 1, 1, 1, 1, 0}},
                     {t + 400 * ms, {1, 5, 16, 1, 1, 1, 1, 0}}});
    table.push_back(consoleScript("enable and homing", ""));

    // Each homing run from the side power-on leaves it, then from the other
    // once the firmware knows where the motor stands.
    add("selector homing from either side",
        {{t, frame(29, on, 3, 25344, second(1))},
         {t + 300 * ms, frame(1, on, 3, 6, second(1))},          // 6 steps past the switch
         {t + 400 * ms, frame(29, on, 3, 25344, second(1))},     // back to it the other way
         {t + 500 * ms, frame(29, on, 3, 25344, second(1))}});   // on it: at once
    // From power-on the firmware does not know where a motor stands, but a
    // move that runs through the switch tells it; the model seeks from
    // either side all the same.
    add("homing after driving past the switches from power-on",
        {{t, frame(1, on, 3, 50, second(1))},                    // selector 40 to -10, through its switch
         {t + 200 * ms, frame(29, on, 3, 25344, second(1))},     // back up to -1
         {t + 300 * ms, frame(1, on, 5, 250, second(2))},        // carriage 120 to 370, through its switch
         {t + 700 * ms, frame(27, on, 5, 25344, second(2))}});   // back down to 319
    add("carriage homing from either side",
        {{t, frame(27, on, 5, 25344, second(2))},
         {t + 400 * ms, frame(1, on, 5, 100, second(2))},        // 100 steps past the switch
         {t + 600 * ms, frame(27, on, 5, 25344, second(2))},
         {t + 800 * ms, frame(27, on, 5, 25344, second(2))}});
    add("picker homing and swings",
        {{t, frame(7, on, 9, 25344, 1)},
         {t + 100 * ms, frame(7, on, 9, 25344, 1)},              // home already
         {t + 200 * ms, frame(63, on, 9, 29, second(3))},        // PickRight: no report
         {t + 400 * ms, frame(63, on, 9, 25344, 1)},             // PickLeft: 112 at home
         {t + 600 * ms, frame(31, on, 9, 1, 1)},                 // one step home: nothing
         {t + 700 * ms, frame(31, on, 9, 5, second(3))},         // ticks to the right
         {t + 800 * ms, frame(63, on, 9, 3, 1)}});               // short of home: no 112
    add("the other leads and senses of the homing motors are plain moves",
        {{t, frame(29, on, 3, 10, 1)},                           // selector first sense: 255
         {t + 100 * ms, frame(27, on, 5, 10, 1)},                // carriage first sense: 127
         {t + 200 * ms, frame(29, on, 5, 10, second(2))},        // carriage with 29: 127
         {t + 300 * ms, frame(7, on, 3, 10, second(1))}});       // selector with 7: 255
    // After a reset the presser's first lift goes all the way up (240
    // steps into its top stop), before any press.
    const ScriptFrame firstLift{t, frame(1, on, 17, 199, 1)};
    add("moves of every motor both ways, with and without ticks",
        {firstLift,
         {t, frame(1, on, 3, 30, 1)},
         {t + 150 * ms, frame(31, on, 3, 20, second(1))},
         {t + 250 * ms, frame(1, on, 5, 50, second(2))},
         {t + 350 * ms, frame(31, on, 5, 30, 1)},
         {t + 450 * ms, frame(31, on, 9, 8, second(3))},
         {t + 550 * ms, frame(1, on, 9, 4, 1)},
         {t + 650 * ms, frame(31, on, 17, 220, second(4))},      // down to the string and a step more
         {t + 1100 * ms, frame(31, on, 17, 50, 1)},
         {t + 1250 * ms, frame(1, on, 17, 200, 1)},              // up, stopping at the top
         {t + 1700 * ms, frame(1, on, 17, 200, 1)}});            // up already: at once
    add("two motors at once",
        {{t, frame(31, on, 5, 90, second(2))}, {t, frame(31, on, 3, 89, 1)}});
    add("one step stops a running motor",
        {{t, frame(31, on, 3, 100, 1)},
         {t + 50 * ms, frame(31, on, 3, 1, 1)},
         {t + 100 * ms, frame(31, on, 5, 300, second(2))},
         {t + 200 * ms, frame(31, on, 5, 1, second(2))},
         {t + 300 * ms, frame(31, on, 5, 1, second(2))}});       // standing: one step and 127
    add("a frame for a running motor waits; a later one replaces it",
        {firstLift,
         {t, frame(1, on, 3, 90, 1)},
         {t + 100 * ms, frame(1, on, 3, 11, second(1))},
         {t + 500 * ms, frame(1, on, 17, 219, second(4))},
         {t + 520 * ms, frame(31, on, 17, 199, 1)},              // a lift behind a press
         {t + 800 * ms, frame(1, on, 5, 200, second(2))},
         {t + 850 * ms, frame(1, on, 5, 20, 1)},
         {t + 900 * ms, frame(31, on, 5, 10, 1)}});              // replaces the 20
    add("drivers off mid-move",
        {{t, frame(1, on, 5, 1000, second(2))},
         {t + 30 * ms, frame(31, on, 3, 50, 1)},
         {t + 200 * ms, frame(1, off, 1, 0, 1)},
         {t + 300 * ms, frame(1, off, 3, 20, 1)},                // ignored while off
         {t + 400 * ms, frame(1, on, 1, 0, 1)},
         {t + 500 * ms, frame(1, on, 3, 20, 1)}});
    add("the reset pulse",
        {{t, frame(1, on, 5, 400, second(2))},
         {t + 50 * ms, frame(1, on, 5, 50, 1)},                  // waiting: forgotten by the reset
         {t + 100 * ms, frame(31, 2, 16, 0, 1)},
         {t + 150 * ms, frame(31, on, 16, 0, 1)},
         {t + 200 * ms, frame(31, on, 3, 10, 1)},
         {t + 300 * ms, frame(31, 1, 1, 0, 1)},                  // reset with the motors off
         {t + 350 * ms, frame(31, on, 1, 0, 1)}});
    // Selector and carriage tick 1,200 times a second, the line takes 961:
    // the queue fills, ticks drop, the end reports come through. (With all
    // four motors the picker's and presser's steps fall within the
    // firmware's 50 us tick of the others', and which of two such ticks
    // comes first is a matter of that tick: the four-motor flood is held
    // to the firmware's own rules in its test.)
    add("a step flood",
        {{t, frame(31, on, 5, 2400, second(2))},
         {t, frame(31, on, 3, 1200, 1)},
         {t + 2500 * ms, frame(31, on, 5, 800, 1)},
         {t + 2500 * ms, frame(31, on, 3, 300, second(1))}});
    // A stray 0 before the reset pulse: the board counts "0 31 2 1 1 1 1 1",
    // whose eighth byte is not 0, drops up to the 0 after it and counts
    // afresh, so the reset low is lost and the carriage move still runs.
    add("a stray byte costs the frame it shifts",
        {{t, {0, 7, 1, 1, 1, 1, 1, 0}},
         {t, {1, 6, 1, 1, 1, 1, 1, 0}},
         {t, {0}, 1},
         {t, {31, 2, 1, 1, 1, 1, 1, 0}},
         {t, {31, 6, 1, 1, 1, 1, 1, 0}},
         {t, frame(1, on, 5, 100, 1)}});                      // carriage 100 steps: 127
    // A switch that never closes: the homing run stops at its motor's seek
    // limit, reports the motor's seek fault and switches the drivers off,
    // which stops the other motors; the next frame turns them on again.
    for (const auto& [motor, home] : {std::pair{1, frame(29, on, 3, 25344, second(1))},
                                      std::pair{2, frame(27, on, 5, 25344, second(2))},
                                      std::pair{3, frame(7, on, 9, 25344, 1)}}) {
        const int other = motor == 2 ? 3 : 2;  // moving as the seek fails
        table.push_back({"a dead switch stops the homing run of motor " + std::to_string(motor),
                         {{t, frame(31, on, 1 + (1 << other), 4000, second(other))},
                          {t + 21 * ms, home},  // the other's steps fall apart from the seek's end
                          {t + 4000 * ms, frame(1, on, 3, 10, 1)}},
                         motor});
    }
    // The same with the carriage's step falling on the very instant the
    // selector's seek fails (its 128th step, 320 ms after its frame lands,
    // is the carriage's 260th): the step is made, then the drivers go off.
    table.push_back({"a seek fails on the instant of another motor's step",
                     {{t, frame(31, on, 5, 4000, second(2))},
                      {t + 5 * ms, frame(29, on, 3, 25344, second(1))},
                      {t + 4000 * ms, frame(1, on, 3, 10, 1)}},
                     1});
    add("a picker swing home with a dead switch ends at its count",
        {{t, frame(63, on, 9, 30, 1)}, {t + 300 * ms, frame(1, on, 3, 10, 1)}});
    table.back().deadSwitch = 3;
    // Fault rows. A selector switch that bounces for the last 2 ms before it
    // really closes (the run from 40 meets its near edge, at 1, 97.5 ms
    // after its frame lands): the run still ends on the switch's middle at
    // the model's time.
    add("a bouncing switch is not taken until it holds",
        {{t, frame(29, on, 3, 25344, second(1))}});
    table.back().bounce = {1, t + 8'320 + 95'500, t + 8'320 + 97'500, 250, 500};
    // The board reset as the presser goes down (the console reopening the
    // port): both say the hello again, refuse the press that follows with
    // 150 and lift all the way up on the next lift; the press after that
    // stops on the string.
    add("a reset mid-press",
        {firstLift,
         {t + 500 * ms, frame(31, on, 17, 219, second(4))},
         {t + 750 * ms, frame(1, on, 17, 219, second(4))},
         {t + 800 * ms, frame(1, on, 17, 199, 1)},
         {t + 1300 * ms, frame(1, on, 17, 219, second(4))}});
    table.back().resetsAtUs = {t + 700 * ms};
    // All four motors ticking, 2,100 ticks a second against the line's
    // 961: each motor's ticks have their own room, so the two boards drop
    // the same motors' ticks.
    add("the four-motor tick flood",
        {firstLift,
         {t + 500 * ms, frame(31, on, 5, 2144, second(2))},
         {t + 500 * ms, frame(31, on, 3, 1045, 1)},
         {t + 500 * ms, frame(31, on, 9, 820, second(3))},
         {t + 500 * ms, frame(31, on, 17, 219, second(4))},
         {t + 1000 * ms, frame(31, on, 17, 199, 1)}});
    if (!songPath.empty()) table.push_back(consoleScript("a whole song", songPath));
    return table;
}

Script AlignedEndsScript() {
    const int on = 6;
    const int64_t t = kFirstUs;
    // Each frame lands 8.32 ms after it is sent; every move ends at
    // kAlignedEndUs: 200 selector steps at 400 a second, 393 carriage steps
    // at 800, 140 picker steps at 300 and the presser's first lift, 240
    // steps at 600.
    return {"move ends aligned, a frame waiting behind each",
            {{t, frame(31, on, 3, 200, 1)},
             {t + 8'750, frame(31, on, 5, 393, second(2))},
             {t + 33'333, frame(31, on, 9, 140, second(3))},
             {t + 100'000, frame(31, on, 17, 199, 1)},
             {t + 300 * ms, frame(31, on, 3, 20, second(1))},
             {t + 300 * ms, frame(31, on, 5, 40, 1)},
             {t + 300 * ms, frame(31, on, 9, 29, 1)},
             {t + 300 * ms, frame(31, on, 17, 219, second(4))}}};
}

bool WithinTolerance(int64_t firmwareUs, int64_t modelUs) {
    return std::llabs(firmwareUs - modelUs) <= std::llround(0.02 * static_cast<double>(modelUs)) + 2000;
}

ScriptOutcome RunScript(const Script& script, const std::string& elfPath, std::string* whyNot) {
    ScriptOutcome out;
    SimulatedBoard::Rates rates;
    rates.lineBytesPerSecond = kFirmwareLineBytesPerSecond;
    SimulatedBoard model(rates);
    auto firmware = FirmwareBoard::load(elfPath, whyNot);
    if (!firmware) return out;

    // Power-on is a reset: the firmware starts afresh, and so does the model.
    model.restart();
    if (script.deadSwitch != 0) {
        model.setSwitchDead(script.deadSwitch, true);
        firmware->avr().setSwitchDead(script.deadSwitch, true);
    }
    if (const Script::Bounce& b = script.bounce; b.motor != 0)
        for (int64_t at = b.fromUs; at < b.toUs; at += b.periodUs)
            firmware->avr().glitchSwitch(b.motor, AvrBoard::cyclesOfUs(static_cast<double>(at)),
                                         AvrBoard::cyclesOfUs(static_cast<double>(at + b.onUs)));
    playOnBoth(script, model, *firmware, out);
    if (const auto why = firmware->stopped()) {
        if (whyNot) *whyNot = *why;
        return out;
    }
    out.worstInterruptCycles = firmware->avr().worstInterruptCycles();

    out.ticksDroppedByModel = model.ticksDropped();
    compareReports(out);
    if (!out.differences.empty() && out.model.size() + out.firmware.size() < (std::getenv("FRETLOX_CONFORM_ALL") ? 100000u : 80u)) {
        out.differences.push_back("model:    " + codesOf(out.model));
        out.differences.push_back("firmware: " + codesOf(out.firmware));
    }
    for (int m = 1; m <= 4; ++m)
        if (out.modelPositions[m] != out.firmwarePositions[m])
            out.differences.push_back("motor " + std::to_string(m) + " stands at " +
                                      std::to_string(out.firmwarePositions[m]) + ", the model's at " +
                                      std::to_string(out.modelPositions[m]));
    return out;
}

}  // namespace fretlox
