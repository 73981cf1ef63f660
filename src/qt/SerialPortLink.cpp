#include "qt/SerialPortLink.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace fretlox {

QString defaultPortName() {
#ifdef Q_OS_WIN
    return QStringLiteral("COM1");
#else
    return QStringLiteral("/dev/ttyS0");
#endif
}

QString OpenFailureText(QSerialPort::SerialPortError error, const QString& errorString, const QString& deviceGroup) {
    if (error != QSerialPort::PermissionError) return errorString;
    // A serial device belongs to a group whose members may open it; on
    // Debian and most others that is dialout, and membership counts from
    // the next login.
    const QString group = deviceGroup.isEmpty() || deviceGroup == "root" ? QStringLiteral("dialout") : deviceGroup;
    return QString("%1: you must be in the group %2 to use it. Add yourself with "
                   "\"sudo adduser $USER %2\", then log out and in again")
        .arg(errorString, group);
}

QString DisconnectedText(const QString& port) {
    return QString("The robot's port %1 was disconnected. Nothing is sent to the robot until it is back: "
                   "Fretlox looks for it every second and connects again by itself; home the robot then.")
        .arg(port);
}

QString PortFailureText(QSerialPort::SerialPortError error, const QString& why, const QString& port) {
    // A device that went away (a USB adapter pulled out, the board switched
    // off) shows as a resource error, or as a write to a device that is no
    // longer there; neither text says anything to an operator.
    const bool gone = error == QSerialPort::ResourceError || error == QSerialPort::DeviceNotFoundError ||
                      !QFileInfo::exists(port);
    if (gone) return DisconnectedText(port);
    return QString("The serial port %1 stopped working: %2. Nothing is sent to the robot until it works again: "
                   "check the cable; Fretlox tries the port every second and connects again by itself.")
        .arg(port, why);
}

SerialPortLink::SerialPortLink(QObject* parent) : QObject(parent) {
    // Handled at once, in the pass of the event loop that read them: a queued
    // hand-over would cost every report a second pass. While a handler's
    // modal box runs, the port reads on but announces nothing (it does not
    // re-enter its own readyRead), so each pass of the box's event loop takes
    // what came meanwhile.
    connect(&port_, &QSerialPort::readyRead, this, &SerialPortLink::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPortLink::onError);
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance()) {
        const auto takeWhileInside = [this] {
            if (!insideReadyRead_) return;
            send();  // what the handler wrote before its box
            takeArrived();
        };
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, takeWhileInside);
        connect(loop, &QAbstractEventDispatcher::awake, this, takeWhileInside);
    }
}

bool SerialPortLink::open(const QString& portName, QString* whyNot) {
    if (port_.isOpen()) port_.close();
    portName_ = portName;
    port_.setPortName(portName);
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setParity(QSerialPort::NoParity);
    port_.setDataBits(QSerialPort::Data8);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (port_.open(QIODevice::ReadWrite)) {
        reports_.clear();
        return true;
    }
    if (whyNot) *whyNot = OpenFailureText(port_.error(), port_.errorString(), QFileInfo(portName).group());
    return false;
}

void SerialPortLink::close() {
    outgoing_.clear();
    if (port_.isOpen()) port_.close();
}

void SerialPortLink::write(const CommandFrame& frame) {
    if (!port_.isOpen()) return;
    outgoing_.append(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
    // The frames a report's handlers write leave together, in one write,
    // once the handlers are done with it.
    if (!insideReadyRead_) send();
}

void SerialPortLink::send() {
    if (outgoing_.isEmpty()) return;
    QByteArray frames = std::exchange(outgoing_, {});
    if (!port_.isOpen()) return;
#ifdef Q_OS_UNIX
    // Straight onto the line while the port holds nothing back. The port's
    // own buffer would write them too, but it watches the line for room
    // until it sees it empty: two more passes of the event loop after every
    // answer, which keep the processor from the kernel work that carries
    // the bytes on.
    if (port_.bytesToWrite() == 0) {
        ssize_t n;
        do n = ::write(port_.handle(), frames.constData(), static_cast<size_t>(frames.size()));
        while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN) {
            const int error = errno;
            const bool gone = error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
            fail(gone ? QSerialPort::ResourceError : QSerialPort::WriteError, QString::fromLocal8Bit(std::strerror(error)));
            return;
        }
        if (n > 0) frames.remove(0, n);
        if (frames.isEmpty()) return;
    }
    // The line is full (the board reads no more for now), or frames already
    // wait in the port: these queue behind them and the port writes them as
    // the line takes them. Its flush is not asked for: on a full line it
    // would take the wait for a failure.
    if (port_.write(frames) != frames.size()) fail(port_.error(), port_.errorString());
#else
    if (port_.write(frames) != frames.size()) {
        fail(port_.error(), port_.errorString());
        return;
    }
    port_.flush();
#endif
}

void SerialPortLink::onReadyRead() {
    LinkListener* core = reports_.listener();
    if (core) core->reportsBegin();
    insideReadyRead_ = true;
    // Bytes a box's last pass read stay unannounced: they are taken here.
    do takeArrived();
    while (port_.isOpen() && port_.bytesAvailable() > 0);
    insideReadyRead_ = false;
    send();
    if (core) core->reportsEnd();
}

void SerialPortLink::takeArrived() {
    if (port_.isOpen() && port_.bytesAvailable() > 0) reports_.append(port_.readAll());
    reports_.drain();
}

void SerialPortLink::onError(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::ResourceError:
        case QSerialPort::WriteError:
        case QSerialPort::ReadError:
            if (port_.isOpen()) fail(error, port_.errorString());
            break;
        default:
            break;
    }
}

void SerialPortLink::fail(QSerialPort::SerialPortError error, const QString& why) {
    if (!port_.isOpen()) return;
    port_.close();
    const QString message = PortFailureText(error, why, portName_);
    // Looking for the port again starts before the core's box, which waits for the operator.
    emit failed(message);
    if (LinkListener* core = reports_.listener())
        core->linkChanged({LinkState::Kind::Lost, portName_.toStdString(), message.toStdString()});
}

}  // namespace fretlox
