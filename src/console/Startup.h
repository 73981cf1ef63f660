// Opening the robot's serial line at start-up, and what the window says
// when it cannot be opened or fails later.
#pragma once

#include <QString>

namespace fretlox {

class MainWindow;
class SerialPortLink;

// Wires the link to the window, opens it (one warning box if that fails)
// and runs the start-up sequence, whose frames go out on whatever opened.
void connectAndStart(MainWindow& window, SerialPortLink& link, const QString& port);

}  // namespace fretlox
