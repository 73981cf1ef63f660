#include "qt/SerialPortLink.h"

namespace fretlox {

QString defaultPortName() {
#ifdef Q_OS_WIN
    return QStringLiteral("COM1");
#else
    return QStringLiteral("/dev/ttyS0");
#endif
}

SerialPortLink::SerialPortLink(QObject* parent) : QObject(parent) {
    // Queued, so the port is not inside its own readyRead while a handler's
    // modal box runs: bytes that arrive meanwhile are handled meanwhile.
    connect(&port_, &QSerialPort::readyRead, this, &SerialPortLink::onReadyRead, Qt::QueuedConnection);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPortLink::onError);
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
    if (whyNot) *whyNot = port_.errorString();
    return false;
}

void SerialPortLink::close() {
    if (port_.isOpen()) port_.close();
}

void SerialPortLink::write(const CommandFrame& frame) {
    if (!port_.isOpen()) return;
    const auto written = port_.write(reinterpret_cast<const char*>(frame.data()),
                                     static_cast<qint64>(frame.size()));
    if (written != static_cast<qint64>(frame.size())) {
        fail(port_.errorString());
        return;
    }
    port_.flush();
}

void SerialPortLink::onReadyRead() {
    reports_.append(port_.readAll());
    reports_.drain();
}

void SerialPortLink::onError(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::ResourceError:
        case QSerialPort::WriteError:
        case QSerialPort::ReadError:
            if (port_.isOpen()) fail(port_.errorString());
            break;
        default:
            break;
    }
}

void SerialPortLink::fail(const QString& why) {
    if (!port_.isOpen()) return;
    port_.close();
    emit failed(QString("The serial port %1 stopped working: %2. Nothing more is sent to the "
                        "robot; check the cable and start Fretlox again.")
                    .arg(portName_, why));
}

}  // namespace fretlox
