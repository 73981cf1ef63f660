/*
 * Builds the list of serial ports by merging three sources: the by-id links, a look through /dev,
 * and the serial library. MachinePortsNow() gathers the last two and ListMachinePorts() does the
 * merging, so the latter can be run on any folder and list. Devices are compared by the path they
 * finally resolve to, so a port reached by several names appears once.
 */
#include "qt/MachinePorts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>
#include <map>

namespace fretlox {
namespace {

// A device by what it is, whichever name leads to it.
QString identity(const QString& path) {
    // The canonical path is empty when the file does not exist; the cleaned path then stands in,
    // so ports that are not on disk still compare by name.
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(path) : real;
}

bool isAdapter(const QString& device) {
    const QString name = QFileInfo(device).fileName();
    return name.startsWith("ttyUSB") || name.startsWith("ttyACM");
}

// ttyUSB2 before ttyUSB10: the name, then its number.
bool inNumberOrder(const QString& a, const QString& b) {
    // The first group is lazy, so the second takes all the digits at the end. Of two numbers the
    // one with fewer digits is smaller, so 2 comes before 10 without converting either, however
    // long they are.
    static const QRegularExpression trailing(R"(^(.*?)(\d*)$)");
    const QRegularExpressionMatch x = trailing.match(a), y = trailing.match(b);
    if (x.captured(1) != y.captured(1)) return x.captured(1) < y.captured(1);
    if (x.captured(2).size() != y.captured(2).size()) return x.captured(2).size() < y.captured(2).size();
    return x.captured(2) < y.captured(2);
}

}  // namespace

std::vector<MachinePort> ListMachinePorts(const QString& byIdFolder, const std::vector<MachinePort>& ports) {
    // What is known of each device, kept from the first that says anything.
    std::map<QString, QString> described;
    // A port without a text adds nothing here, so an empty entry does not block a later one that
    // describes the same device.
    for (const MachinePort& port : ports)
        if (!port.text.isEmpty()) described.emplace(identity(port.device), port.text);
    const auto withDescription = [&described](QString text, const QString& device) {
        if (const auto known = described.find(identity(device)); known != described.end())
            text += "  " + known->second;
        return text;
    };

    std::vector<MachinePort> out;
    std::vector<QString> listed;  // identities
    const QDir byId(byIdFolder);
    // Links to device files count as system entries, so without QDir::System they would be
    // missing.
    const QFileInfoList links = byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        if (!link.isSymLink()) continue;
        const QString leadsTo = link.canonicalFilePath();
        if (leadsTo.isEmpty()) continue;  // the adapter has gone
        // When two links lead to one device, the first in name order is kept.
        if (std::find(listed.begin(), listed.end(), leadsTo) != listed.end()) continue;
        // The link itself is what gets opened, not the device it leads to now; that device appears
        // in the text only.
        out.push_back({link.absoluteFilePath(), withDescription(link.fileName() + "  (" + leadsTo + ")", leadsTo)});
        listed.push_back(leadsTo);
    }

    std::vector<QString> adapters, others;
    for (const MachinePort& port : ports) {
        const QString id = identity(port.device);
        if (std::find(listed.begin(), listed.end(), id) != listed.end()) continue;
        // Marked at once, so a repeat later in `ports` is dropped as well. The group is chosen by
        // the resolved path, but the name kept is the one given.
        listed.push_back(id);
        (isAdapter(id) ? adapters : others).push_back(port.device);
    }
    for (auto* group : {&adapters, &others}) {
        std::stable_sort(group->begin(), group->end(), inNumberOrder);
        for (const QString& device : *group) out.push_back({device, withDescription(device, device)});
    }
    return out;
}

std::vector<MachinePort> MachinePortsNow() {
    std::vector<MachinePort> ports;
    const QDir dev("/dev");
    // These go in first and without a text. If the library also reports /dev/ttyUSB0, its entry is
    // dropped as a repeat, yet its description is still found and shown.
    for (const QString& name : dev.entryList({"ttyUSB*", "ttyACM*"}, QDir::System | QDir::Files))
        ports.push_back({dev.filePath(name), {}});
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        QString text = info.description();
        // A description "X" from maker "Y" gives "X (Y)"; with no description it is "(Y)".
        if (!info.manufacturer().isEmpty()) text += (text.isEmpty() ? "(" : " (") + info.manufacturer() + ")";
        ports.push_back({info.systemLocation(), text});
    }
    return ListMachinePorts("/dev/serial/by-id", ports);
}

}  // namespace fretlox
