// fretlox-avr: the board firmware in the AVR emulator, on a pseudo-terminal
// for the console in real time, or held to the board model (--conform).
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "avr/Conformance.h"
#include "avr/FirmwareBoard.h"
#include "command/ToolCommand.h"
#include "sim/BoardServer.h"
#include "sim/ServerCommand.h"

namespace {

// Runs a firmware ELF in the emulator in one of two ways, chosen on the command line. With
// --conform, each script of the conformance table is run on firmware and model, and the
// differences found become the exit status. Otherwise the firmware is loaded as a board, handed to
// a server on a pseudo-terminal and served until a signal, a closed line or a stopped firmware
// ends it. The signal handler and the serving loop share one atomic flag, which also picks the
// closing message.
std::atomic<bool> stopRequested{false};

// Storing to an atomic flag is about all a signal handler may safely do, so the messages and the
// exit status are left to main once serve returns.
void onSignal(int) { stopRequested = true; }

const char* const kUsage =
    "usage: fretlox-avr FIRMWARE.elf [--speed FACTOR] [--log]\n"
    "       fretlox-avr FIRMWARE.elf --conform [SONG]\n"
    "\n"
    "Runs the board firmware on an emulated ATmega328P at 16 MHz with its UART\n"
    "on a pseudo-terminal, prints the device path and serves until Ctrl+C or\n"
    "until the console closes the line. Start the console with:\n"
    "fretlox --port DEVICE\n"
    "Reports leave at the line's rate, 9600 baud; while the emulated chip runs\n"
    "behind real time (a loaded machine) it says how far, on standard error.\n"
    "\n"
    "  --speed FACTOR  run the firmware FACTOR times faster than real time (default 1)\n"
    "  --log           print each frame received, report sent and where the motors\n"
    "                  came to stand, with the firmware's time, and how far behind\n"
    "                  real time it runs, in place of standard error's notices\n"
    "  --conform       send the conformance scripts to the firmware and to the board\n"
    "                  model, as fast as the emulator goes, and compare their reports\n"
    "                  and positions; SONG (default twinkle-twinkle.song beside this\n"
    "                  program) is the song of the last script. Exit status 1 if any\n"
    "                  script differs; with FRETLOX_CONFORM_ALL=1 in the environment a\n"
    "                  differing script lists every report of both, however many\n"
    "  -h, --help      print this usage and exit\n";

std::string oneTooMany(const std::string& name) { return "one firmware at a time: '" + name + "' is one too many"; }

// Takes the directory from the running executable's own link, so the working directory and a bare
// argv[0] found through PATH do not matter: /usr/bin/fretlox-avr gives /usr/bin/ plus the name.
// argv[0] serves only when the link cannot be read, and a path without a slash means the current
// directory.
std::string besideProgram(const char* argv0, const std::string& name) {
    char self[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv0);
    const auto slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + name;
}

// Returns 0 only if every script ran without differences. A differing script is counted and the
// rest still run, while a firmware that will not load or crashes ends the check at once, without a
// summary.
int conform(const std::string& elf, const std::string& song) {
    int failed = 0;
    uint64_t worst = 0;
    std::string why;
    for (const fretlox::Script& script : fretlox::ConformanceTable(song)) {
        const fretlox::ScriptOutcome out = fretlox::RunScript(script, elf, &why);
        if (!why.empty()) {
            std::fprintf(stderr, "fretlox-avr: %s: %s\n", script.name.c_str(), why.c_str());
            return 1;
        }
        worst = std::max(worst, out.worstInterruptCycles);
        const bool ok = out.differences.empty();
        failed += ok ? 0 : 1;
        // The time shown is the script's endUs in seconds: 2,500,000 prints as 2.5 s.
        std::printf("%-4s %-68s %4zu reports, %5.1f s, longest interrupt %4llu cycles\n", ok ? "ok" : "FAIL",
                    script.name.c_str(), out.model.size(), out.endUs / 1e6,
                    static_cast<unsigned long long>(out.worstInterruptCycles));
        for (const std::string& d : out.differences) std::printf("       %s\n", d.c_str());
    }
    std::string whyNot;
    // Loaded once more only to read its memory sizes; should that fail, the line is left out and
    // the exit status stays as the scripts decided it. At 16 cycles to the microsecond, a worst
    // interrupt of 800 cycles prints as 50.0 us.
    const auto board = fretlox::AvrBoard::load(elf, &whyNot);
    if (board)
        std::printf("firmware: %zu bytes of flash (of 32768), %zu bytes of RAM (of 2048) before the stack; "
                    "longest interrupt %llu cycles (%.1f us)\n",
                    board->flashBytes(), board->ramBytes(), static_cast<unsigned long long>(worst),
                    static_cast<double>(worst) / 16.0);
    // The second text has no conversion, so printf ignores the extra argument.
    std::printf(failed ? "%d scripts differ from the model\n" : "the firmware answers every script as the model does\n",
                failed);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    fretlox::BoardServer::Options options;
    options.logPositions = true;
    std::string elf, song;
    bool conformance = false;
    fretlox::ToolCommand command({"fretlox-avr", kUsage,
                                  "fretlox-avr FIRMWARE.elf [--speed FACTOR] [--log], or FIRMWARE.elf --conform [SONG]",
                                  oneTooMany});
    fretlox::AddServerOptions(command.app, options.speed, options.log);
    command.app.add_option("FIRMWARE.elf", elf);
    // The firmware first; a second name is a song, and only after --conform.
    command.app.add_option("SONG", song)->check(CLI::Validator(
        [&](std::string&) { return conformance ? std::string() : std::string("only after --conform"); }, ""));
    command.app.add_flag_callback("--conform", [&] { conformance = true; });
    if (const auto status = command.read(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;
    // The parser is not told that the firmware name is required, so its absence is caught here,
    // for both modes.
    if (elf.empty())
        return command.refuse("which firmware? Give its ELF file (build/firmware/fretlox-board.elf)", std::cerr);
    if (conformance) {
        // The last script plays the whole song: without it the check would
        // pass having checked far less, and say nothing of it.
        const std::string example = "twinkle-twinkle.song";
        std::vector<std::string> places{song};
        // A song named by the user is the only place tried; the two default places never stand in
        // for it when it cannot be read.
        if (song.empty())
            places = {besideProgram(argv[0], example), besideProgram(argv[0], "../share/fretlox/songs/" + example)};
        for (const std::string& place : places)
            if (std::ifstream(place).good()) return conform(elf, place);
        return command.refuse(song.empty() ? "no song to play beside the program: name one after --conform"
                                           : "the song " + song + " cannot be read",
                              std::cerr);
    }

    std::string whyNot;
    auto board = fretlox::FirmwareBoard::load(elf, &whyNot);
    if (!board) {
        std::fprintf(stderr, "fretlox-avr: %s\n", whyNot.c_str());
        return 1;
    }
    // An emulated chip that cannot keep up with the wall clock says so: its
    // moves and reports are late by as much, which a console may take for a
    // fault. With --log the log says it in its place.
    if (!options.log)
        options.behind = [](double atMs, double behindMs, double pace) {
            if (behindMs > 0)
                std::fprintf(stderr,
                             "fretlox-avr: at %.1f s the emulated chip runs %.0f ms behind real time, at %.2f x real "
                             "time over the last second\n",
                             atMs / 1000, behindMs, pace);
            else
                std::fprintf(stderr, "fretlox-avr: at %.1f s the emulated chip has caught up with real time\n",
                             atMs / 1000);
        };
    // The server takes over the board, leaving this pointer null; the options, with the callback
    // above, must be complete by now.
    fretlox::BoardServer server(std::move(board), options);
    if (!server.open(&whyNot)) {
        std::fprintf(stderr, "fretlox-avr: cannot open a pseudo-terminal: %s\n", whyNot.c_str());
        return 1;
    }
    // Installed before the device path is printed, so that whoever waits for the path and then
    // signals gets the orderly ending rather than the default kill.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("Firmware %s on %s\n", elf.c_str(), server.devicePath().c_str());
    // Into a pipe or file stdout is block buffered, and the path would stay unseen while serve
    // runs.
    std::fflush(stdout);
    server.serve(stopRequested);
    if (server.worstLagMs() > fretlox::BoardServer::kBehindToSayMs)
        std::fprintf(stderr, "fretlox-avr: the emulated chip ran up to %.0f ms behind real time\n",
                     server.worstLagMs());
    // Asked before the closing message, so a stopped firmware gives status 1 even if a signal came
    // too.
    if (const auto why = server.stopped()) {
        std::fprintf(stderr, "fretlox-avr: %s\n", why->c_str());
        return 1;
    }
    std::printf(stopRequested ? "Stopped.\n" : "The console closed the line; stopping.\n");
    return 0;
}
