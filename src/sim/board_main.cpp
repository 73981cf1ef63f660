// fretlox-board: the simulated robot board on a pseudo-terminal, for running
// the console's real serial path without hardware.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "command/ToolCommand.h"
#include "sim/BoardServer.h"
#include "sim/ServerCommand.h"

namespace {

// Set by the signal handler and handed to the serving loop; nothing clears it, so after serving it
// also tells which way the run ended.
std::atomic<bool> stopRequested{false};

// Only stores the flag, because a handler may interrupt the program inside printf or an
// allocation; the farewell is left to main.
void onSignal(int) { stopRequested = true; }

const char* const kUsage =
    "usage: fretlox-board [--speed FACTOR] [--answers every|promised] [--log]\n"
    "\n"
    "Opens a pseudo-terminal, prints its device path and serves the simulated\n"
    "robot board on it until Ctrl+C or until the console closes the line.\n"
    "Start the console with: fretlox --port DEVICE\n"
    "\n"
    "  --speed FACTOR  run the board's motors FACTOR times faster (default 1)\n"
    "  --answers every|promised\n"
    "                  every (the default): an end report for every move, as\n"
    "                  Fretlox's own firmware sends; promised: only the reports\n"
    "                  the protocol promises, none for a frame of one step, the\n"
    "                  least a board may answer and the console must work with\n"
    "  --log           print each frame received, bytes dropped and report sent,\n"
    "                  with its time\n"
    "  -h, --help      print this usage and exit\n";

}  // namespace

int main(int argc, char* argv[]) {
    fretlox::BoardServer::Options options;
    fretlox::SimulatedBoard::Rates rates;
    fretlox::ToolCommand command({"fretlox-board", kUsage,
                                  "fretlox-board [--speed FACTOR] [--answers every|promised] [--log]",
                                  [](const std::string& name) { return "unknown argument '" + name + "'"; }});
    fretlox::AddServerOptions(command.app, options.speed, options.log);
    fretlox::AddAnswersOption(command.app, rates.answers);
    // Must come before the board and server are built, since both take their settings from what is
    // parsed here. A status returned ends the program with that exit code.
    if (const auto status = command.read(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;

    // A board on a port is reset as the console opens it: it starts with its
    // hello, not knowing where the presser stands.
    auto board = std::make_unique<fretlox::SimulatedBoard>(rates);
    // With --answers promised no hello goes out, but the presser is still unknown: a press before
    // the first lift moves nothing and is answered with code 150.
    board->restart();
    // The server takes ownership, so `board` is null from here on.
    fretlox::BoardServer server(std::move(board), options);
    std::string whyNot;
    if (!server.open(&whyNot)) {
        std::fprintf(stderr, "fretlox-board: cannot open a pseudo-terminal: %s\n", whyNot.c_str());
        return 1;
    }
    // Installed before the path is printed, so a script that stops the program once it has read
    // the path still gets the orderly exit.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("Simulated board on %s\n", server.devicePath().c_str());
    // Into a pipe, stdout is fully buffered: without the flush a script waiting for the path could
    // see nothing while the board is being served.
    std::fflush(stdout);
    server.serve(stopRequested);
    // A signal that lands after the console has closed the line, but before this test, still
    // prints "Stopped."; the exit code is 0 both ways.
    std::printf(stopRequested ? "Stopped.\n" : "The console closed the line; stopping.\n");
    return 0;
}
