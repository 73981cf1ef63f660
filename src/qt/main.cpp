// Starts the console: parses the command line, picks the link to the robot
// board (or the simulated one) and runs the start-up sequence.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "qt/MainWindow.h"
#include "qt/Startup.h"

using namespace fretlox;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("fretlox");
    QApplication::setApplicationVersion(FRETLOX_VERSION);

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
        return 2;
    }

    StartOptions options;
    options.portGiven = parser.isSet(portOption);
    options.port = options.portGiven ? parser.value(portOption) : defaultPortName();
    options.simulate = parser.isSet(simulateOption);
    options.monitor = parser.isSet(monitorOption);

    ConsoleLinks links;
    MainWindow window(links.sink, [&links] { links.serial.close(); });
    // Start-up runs while the window is being created, before it is first
    // drawn, so the robot hears from the console as early as it can.
    startConsole(window, links, options, [&window](const QString& port, const QString& why, SerialPortLink& serial) {
        return askWithDialog(window, port, why, serial);
    });
    window.show();
    if (links.robot) {
        window.raise();
        window.activateWindow();
    }
    return app.exec();
}
