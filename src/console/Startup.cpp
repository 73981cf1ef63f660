/*
 * Ties the serial link to the window in a fixed order: handlers first, then the port, then the
 * start-up sequence, which runs even if opening failed.
 */
#include "console/Startup.h"

#include "console/MainWindow.h"
#include "link/SerialPortLink.h"

namespace fretlox {

void connectAndStart(MainWindow& window, SerialPortLink& link, const QString& port) {
    // The handler holds a plain reference, so no report may be delivered once the window is gone.
    link.setReportHandler([&window](uint8_t code) { window.controller().onReport(code); });
    QObject::connect(&link, &SerialPortLink::failed, &window,
                     [&window](const QString& message) { window.warn(message.toStdString(), "Robot not connected"); });
    QString whyNot;
    if (!link.open(port, &whyNot))
        window.warn(QString("Could not open serial port %1: %2. Start Fretlox with --port DEVICE to "
                            "choose another, or with --simulate to try it without a robot.")
                        .arg(port, whyNot)
                        .toStdString(),
                    "Robot not connected");
    window.controller().startUp();
}

}  // namespace fretlox
