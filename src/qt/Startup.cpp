/*
 * Wires the reports of both links into the controller, settles which link the frames leave by, and
 * only then runs the controller's start-up. The serial port is tried unless simulation was asked
 * for; when it will not open, a warning or the chooser follows. Going over to the simulated board
 * also opens the robot view, placed below the console.
 */
#include "qt/Startup.h"

#include <QScreen>

#include "qt/MainWindow.h"

namespace fretlox {
namespace {

// The robot view goes under the console; where the screen is too short for
// both, the pair moves up together.
void placeBelow(QWidget& console, QWidget& robot) {
    const QScreen* screen = console.screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const int gap = 8;
    const int total = console.frameGeometry().height() + gap + robot.frameGeometry().height();
    // With 1080 free pixels from 0, a console 700 high at 200 and a robot view 300 high, 899 + 8 +
    // 300 passes 1079 while the total of 1008 fits, so the console moves up to 36. A pair too tall
    // for the screen leaves the console where it is.
    if (console.frameGeometry().bottom() + gap + robot.frameGeometry().height() > free.bottom() &&
        total <= free.height())
        console.move(console.x(), free.top() + (free.height() - total) / 2);
    robot.move(console.frameGeometry().left(), console.frameGeometry().bottom() + gap);
}

void useSimulated(MainWindow& window, ConsoleLinks& links) {
    links.sink.use(&links.simulated);
    links.robot = std::make_unique<RobotView>(links.simulated);
    placeBelow(window, *links.robot);
    links.robot->show();
    QObject::connect(&window, &MainWindow::exitRequested, links.robot.get(), &QWidget::close);
}

QString openFailure(const QString& port, const QString& why) {
    return QString("Could not open serial port %1: %2. Start Fretlox with --port DEVICE to choose another, "
                   "or with --simulate to try it without a robot.")
        .arg(port, why);
}

}  // namespace

PortChooser::Choice askWithDialog(MainWindow& window, const QString& port, const QString& why, SerialPortLink& serial) {
    PortChooser dialog(port, why, [&serial](const QString& device, QString* whyNot) { return serial.open(device, whyNot); },
                       &window);
    dialog.exec();
    return dialog.choice();
}

void startConsole(MainWindow& window, ConsoleLinks& links, const StartOptions& options, const ChoosePort& choose) {
    const auto toController = [&window](uint8_t code) { window.controller().onReport(code); };
    // Set before a port is opened, so that even the first report has somewhere to go.
    links.serial.setReportHandler(toController);
    links.simulated.setReportHandler(toController);
    QObject::connect(&links.serial, &SerialPortLink::failed, &window,
                     [&window](const QString& message) { window.warn(message.toStdString(), "Robot not connected"); });
    if (options.monitor) window.showTrafficMonitor();

    if (options.simulate) {
        useSimulated(window, links);
    } else {
        links.sink.use(&links.serial);
        QString whyNot;
        if (!links.serial.open(options.port, &whyNot)) {
            // With an empty `choose` there is no way to ask, so it warns as for a given port.
            if (options.portGiven || !choose)
                window.warn(openFailure(options.port, whyNot).toStdString(), "Robot not connected");
            else if (choose(options.port, whyNot, links.serial) == PortChooser::Choice::SimulatedBoard)
                useSimulated(window, links);
        }
    }
    // Reached even when no port opened; the sink then still points at the serial link.
    window.controller().startUp();
}

}  // namespace fretlox
