// Starts the console: parses the command line, opens the link to the robot
// board and runs the start-up sequence.
#include <QApplication>
#include <QCommandLineParser>

#include "console/MainWindow.h"
#include "link/SerialPortLink.h"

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
    parser.addOption(portOption);
    parser.process(app);

    SerialPortLink link;
    MainWindow window(link, [&link] { link.close(); });
    link.setReportHandler([&window](uint8_t code) { window.controller().onReport(code); });
    QObject::connect(&link, &SerialPortLink::failed, &window,
                     [&window](const QString& message) { window.warn(message.toStdString(), "Robot not connected"); });

    window.show();
    const QString port = parser.isSet(portOption) ? parser.value(portOption) : defaultPortName();
    QString whyNot;
    if (!link.open(port, &whyNot))
        window.warn(QString("Could not open serial port %1: %2. Start Fretlox with --port DEVICE to "
                            "choose another.")
                        .arg(port, whyNot)
                        .toStdString(),
                    "Robot not connected");
    window.controller().startUp();
    return app.exec();
}
