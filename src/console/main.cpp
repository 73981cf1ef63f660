// Starts the console: parses the command line, opens the link to the robot
// board (or the simulated one) and runs the start-up sequence.
#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <memory>

#include "console/MainWindow.h"
#include "console/RobotView.h"
#include "console/Startup.h"
#include "link/SerialPortLink.h"
#include "sim/SimulatedLink.h"

using namespace fretlox;

namespace {

// The robot view goes under the console; where the screen is too short for
// both, the pair moves up together.
void placeBelow(QWidget& console, QWidget& robot) {
    const QScreen* screen = console.screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const int gap = 8;
    const int total = console.frameGeometry().height() + gap + robot.frameGeometry().height();
    if (console.frameGeometry().bottom() + gap + robot.frameGeometry().height() > free.bottom() &&
        total <= free.height())
        console.move(console.x(), free.top() + (free.height() - total) / 2);
    robot.move(console.frameGeometry().left(), console.frameGeometry().bottom() + gap);
}

}  // namespace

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
    parser.addOption(portOption);
    parser.addOption(simulateOption);
    parser.process(app);
    if (parser.isSet(portOption) && parser.isSet(simulateOption)) {
        fprintf(stderr, "fretlox: --port and --simulate exclude each other\n");
        return 2;
    }

    if (parser.isSet(simulateOption)) {
        SimulatedLink link;
        MainWindow window(link, [] {});
        link.setReportHandler([&window](uint8_t code) { window.controller().onReport(code); });
        RobotView robot(link);
        window.show();
        placeBelow(window, robot);
        robot.show();
        window.raise();
        window.activateWindow();
        window.controller().startUp();
        QObject::connect(&window, &MainWindow::exitRequested, &robot, &QWidget::close);
        return app.exec();
    }

    SerialPortLink link;
    MainWindow window(link, [&link] { link.close(); });
    // Start-up runs while the window is being created, before it is first
    // drawn, so the robot hears from the console as early as it can.
    connectAndStart(window, link, parser.isSet(portOption) ? parser.value(portOption) : defaultPortName());
    window.show();
    return app.exec();
}
