// The controller as a whole under any sequence of events: the input bytes
// choose reports, timer expiries and operator actions in any mode.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FuzzInput.h"
#include "core/Controller.h"
#include "timeline/ManualTimers.h"
#include "timeline/QuietConsole.h"

using namespace fretlox;

namespace {

using Input = FuzzInput;

// Aborts on a frame that is not eight bytes long or whose last byte is not zero; the abort is what
// makes the fuzzer keep the input.
class CheckingSink : public FrameSink {
public:
    void write(const CommandFrame& frame) override {
        if (frame.size() != 8 || frame[7] != 0) std::abort();
        ++frames;
    }
    size_t frames = 0;
};

// The process id keeps fuzzers running side by side from overwriting each other's song; the path
// is built once per process.
const std::string& songPath() {
    static const std::string path = "/tmp/fretlox-fuzz-" + std::to_string(getpid()) + ".song";
    return path;
}

// A song from the input: a few note lines with numbers picked by the bytes.
void writeSong(Input& in) {
    // Three header lines, the title and two blank ones, come before the first note line.
    std::string text = "Title: fuzz\r\n\r\n\r\n";
    const int notes = in.next() % 8;
    for (int i = 0; i < notes; ++i) {
        // The signed byte keeps its sign through the remainder, so boards run from -15 to 15 and
        // strings from -8 to 8, including values no real song has.
        const int board = static_cast<int8_t>(in.next()) % 16;
        const int string = static_cast<int8_t>(in.next()) % 9;
        // One pick in four takes a raw signed byte, so zero and negative lengths occur; the rest
        // give 1 to 766.
        const int length = in.next() % 4 == 0 ? static_cast<int8_t>(in.next()) : 1 + in.next() * 3;
        text += std::to_string(board) + "\t" + std::to_string(string) + "\t" + std::to_string(length) + "\tla;\r\n";
    }
    std::ofstream(songPath(), std::ios::binary | std::ios::trunc) << text;
}

// Step counts as text: nothing, 0 to 76500 in steps of 300, 65000 to 65255, or text that is not a
// plain number.
std::string stepEntry(Input& in) {
    switch (in.next() % 4) {
        case 0: return "";
        case 1: return std::to_string(in.next() * 300);
        case 2: return std::to_string(65000 + in.next());
        default: return "1e3 x";
    }
}

bool sameSongArrays(const ControllerSnapshot& a, const ControllerSnapshot& b) {
    return a.noteBoard == b.noteBoard && a.noteString == b.noteString && a.noteLength == b.noteLength &&
           a.noteLyric == b.noteLyric;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckingSink sink;
    ManualTimers timers;
    QuietConsole console;
    console.songPath = songPath();
    Controller controller(sink, timers, console);
    // Set before startUp, so that a timer started there already has its way back to the
    // controller.
    timers.setExpiry([&](TimerId id) { controller.onTimer(id); });
    controller.startUp();

    Input in{data, size};
    ControllerSnapshot songs = controller.snapshot();
    for (int events = 0; !in.empty() && events < 4000; ++events) {
        const uint8_t op = in.next();
        bool loading = false;
        switch (op % 18) {
            case 0: case 1: case 2: controller.onReport(in.next()); break;
            case 3: timers.fireNext(INT64_MAX); break;
            case 4: timers.advance(in.next() * 8); break;
            case 5: controller.fretboardClick(in.next() % 14, in.next() % 7); break;
            case 6: controller.motorOn(in.next() % 5, stepEntry(in)); break;
            case 7: controller.motorOff(in.next() % 5); break;
            case 8: controller.directionClick(in.next() % 5, in.next() & 1); break;
            // The file must be written before loadSong is called. The flag marks the one event
            // that may change the note arrays.
            case 9: writeSong(in); loading = true; controller.loadSong(); break;
            case 10: controller.playSong(); break;
            case 11: controller.stopSong(); break;
            case 12: controller.startHoming(); break;
            case 13: controller.selectMode(static_cast<Mode>(in.next() % 3)); break;
            case 14: controller.applyEnableMotors(in.next() & 1); break;
            case 15: controller.sendResetPulse(); break;
            case 16:  // a board that answers the homing at once
                for (uint8_t code : {100, 120, 140, 127}) controller.onReport(code);
                break;
            default:
                // Lets up to eight timers expire in a row and stops early once fireNext returns
                // false; the condition does the work.
                for (int i = 0; i < 8 && timers.fireNext(INT64_MAX); ++i) {
                }
                break;
        }
        const ControllerSnapshot s = controller.snapshot();
        if (s.noteIndex < 0 || s.noteIndex > kMaxNotes + 1) std::abort();
        // Playing, homing or changing mode must leave the loaded notes alone: they are compared
        // with the arrays after the last load, or after start-up if there was none.
        if (!loading && !sameSongArrays(s, songs)) std::abort();
        if (loading) songs = s;
    }
    return 0;
}
