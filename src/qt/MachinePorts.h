// The serial ports "Connect..." offers. A USB or ACM adapter is listed under
// the name the system gives it in /dev/serial/by-id, which names the adapter
// itself and stays the same whichever /dev/ttyUSBn it gets when plugged in
// again (so the console finds it again under the name it remembers), with
// the device it leads to beside it; an adapter without such a name under its
// device; then every other port the serial library knows, each port once.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace fretlox {

struct MachinePort {
    QString device;  // what is opened: a by-id link or a device
    QString text;    // what the list shows
};

// From the links in `byIdFolder` and the ports named in `ports` (device
// paths, each with what is known of it, or nothing): the by-id names first,
// in name order, then the USB and ACM adapters without one, then the rest,
// each group in the order of their numbers. A link that leads nowhere (an
// adapter pulled out) is left out.
std::vector<MachinePort> ListMachinePorts(const QString& byIdFolder, const std::vector<MachinePort>& ports);

// This machine's: /dev/serial/by-id, the ttyUSB and ttyACM devices in /dev,
// and the ports the serial library reports, with its descriptions.
std::vector<MachinePort> MachinePortsNow();

}  // namespace fretlox
