// Starts the console: reads the command line and hands it to the console
// application, which picks the link to the robot board and starts up.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <optional>

#include "qt/ConsoleApp.h"

using namespace fretlox;

namespace {

// What the command line asks for; nothing when its options exclude each other.
std::optional<StartOptions> readStartOptions(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Console of the guitar-playing robot.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(
        "port", QString("Serial device of the robot board (default %1).").arg(defaultPortName()), "DEVICE");
    const QCommandLineOption simulateOption(
        "simulate", "Drive the built-in simulated board instead of a robot, and show it in a second window.");
    const QCommandLineOption monitorOption("monitor", "Open the traffic monitor (Ctrl+T) at start.");
    parser.addOptions({portOption, simulateOption, monitorOption});
    parser.process(app);
    if (parser.isSet(portOption) && parser.isSet(simulateOption)) {
        std::fprintf(stderr, "fretlox: --port and --simulate exclude each other\n");
        return std::nullopt;
    }

    StartOptions options;
    options.portGiven = parser.isSet(portOption);
    options.port = options.portGiven ? parser.value(portOption) : defaultPortName();
    options.simulate = parser.isSet(simulateOption);
    options.monitor = parser.isSet(monitorOption);
    return options;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("fretlox");
    QApplication::setApplicationVersion(FRETLOX_VERSION);
    const std::optional<StartOptions> options = readStartOptions(app);
    if (!options) return 2;

    ConsoleApp console;
    // Start-up runs before the window is first drawn, so the robot hears from
    // the console as early as it can.
    console.start(*options, [&console](const QString& port, const QString& why, SerialPortLink& serial) {
        return askWithDialog(console.window(), port, why, serial);
    });
    console.show();
    return app.exec();
}
