// A pseudo-terminal pair for a test: the program opens the device end like a
// serial port, the test plays the board on the other end.
#pragma once

#include <QString>

#include "sim/PseudoTerminal.h"

namespace fretlox::testing {

class Pty : public PseudoTerminal {
public:
    Pty() { open(); }

    bool ok() const { return isOpen(); }
    QString device() const { return QString::fromStdString(devicePath()); }
};

}  // namespace fretlox::testing
