// fretlox-board: the simulated robot board on a pseudo-terminal, for running
// the console's real serial path without hardware.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/BoardServer.h"

namespace {

std::atomic<bool> stopRequested{false};

void onSignal(int) { stopRequested = true; }

void printUsage(FILE* to) {
    std::fputs(
        "usage: fretlox-board [--speed FACTOR] [--log]\n"
        "\n"
        "Opens a pseudo-terminal, prints its device path and serves the simulated\n"
        "robot board on it until Ctrl+C or until the console closes the line.\n"
        "Start the console with: fretlox --port DEVICE\n"
        "\n"
        "  --speed FACTOR  run the board's motors FACTOR times faster (default 1)\n"
        "  --log           print each frame received and report sent, with its time\n",
        to);
}

}  // namespace

int main(int argc, char* argv[]) {
    fretlox::BoardServer::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            return 0;
        } else if (arg == "--log") {
            options.log = [](double atMs, const std::string& what) {
                std::printf("%10.1f ms  %s\n", atMs, what.c_str());
                std::fflush(stdout);
            };
        } else if (arg == "--speed" && i + 1 < argc) {
            char* end = nullptr;
            options.speed = std::strtod(argv[++i], &end);
            if (!end || *end != '\0' || !(options.speed > 0)) {
                std::fprintf(stderr, "fretlox-board: --speed needs a positive number, not '%s'\n", argv[i]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "fretlox-board: unknown option '%s'\n", arg.c_str());
            printUsage(stderr);
            return 2;
        }
    }

    fretlox::BoardServer server(options);
    std::string whyNot;
    if (!server.open(&whyNot)) {
        std::fprintf(stderr, "fretlox-board: cannot open a pseudo-terminal: %s\n", whyNot.c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("Simulated board on %s\n", server.devicePath().c_str());
    std::fflush(stdout);
    server.serve(stopRequested);
    std::printf(stopRequested ? "Stopped.\n" : "The console closed the line; stopping.\n");
    return 0;
}
