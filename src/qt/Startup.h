// Start-up of the console process: which link the frames go to (the robot's
// serial port, a port the operator picks, or the simulated board), then the
// start-up sequence, whose frames go out on whatever was chosen.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "qt/LinkSwitch.h"
#include "qt/PortChooser.h"
#include "qt/RobotView.h"
#include "qt/SerialPortLink.h"
#include "qt/SimulatedLink.h"

namespace fretlox {

class MainWindow;

struct StartOptions {
    QString port;            // the robot's port: --port, or serial port 1
    bool portGiven = false;  // --port: no chooser, one warning if it fails
    bool simulate = false;
    bool monitor = false;
};

// The links the console can end up on; the window writes to `sink`.
struct ConsoleLinks {
    LinkSwitch sink;
    SerialPortLink serial;
    SimulatedLink simulated;
    std::unique_ptr<RobotView> robot;
};

// Asked when the default port will not open; may open `serial` itself.
using ChoosePort = std::function<PortChooser::Choice(const QString& port, const QString& why, SerialPortLink& serial)>;
PortChooser::Choice askWithDialog(MainWindow& window, const QString& port, const QString& why, SerialPortLink& serial);

void startConsole(MainWindow& window, ConsoleLinks& links, const StartOptions& options, const ChoosePort& choose);

}  // namespace fretlox
