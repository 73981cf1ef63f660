// The serial line to the robot board: frames out as single writes, every
// received byte handed on as one report, in arrival order.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <cstdint>
#include <functional>

#include "core/wire/Ports.h"
#include "qt/ReportQueue.h"

namespace fretlox {

// Serial port 1 of the machine.
QString defaultPortName();

// Why a port did not open, in words an operator can act on: a refused
// permission says which group to join and how. deviceGroup is the device's
// group, empty when unknown.
QString OpenFailureText(QSerialPort::SerialPortError error, const QString& errorString, const QString& deviceGroup);
// What the operator reads when the port goes away under the console.
QString DisconnectedText(const QString& port);
// What the operator reads when the open port fails: DisconnectedText when the
// device went away, however the system put it (a resource error, "no such
// device", or its name gone from the file system); else what stopped working.
QString PortFailureText(QSerialPort::SerialPortError error, const QString& why, const QString& port);

class SerialPortLink : public QObject, public FrameSink {
    Q_OBJECT
public:
    explicit SerialPortLink(QObject* parent = nullptr);

    // 9600 baud, no parity, 8 data bits, 1 stop bit, no flow control.
    bool open(const QString& portName, QString* whyNot = nullptr);
    void close();
    bool isOpen() const { return port_.isOpen(); }
    QString portName() const { return portName_; }

    // Dropped silently while the port is closed.
    void write(const CommandFrame& frame) override;
    // Hears each report, and (the serial line) the line's failure. The
    // reports of one read come bracketed: the frames they write leave before
    // the bracket closes.
    void setListener(LinkListener* listener) { reports_.setListener(listener); }

signals:
    // The device went away or a write failed; the link is closed until opened again.
    void failed(const QString& message);

private:
    void onReadyRead();
    void takeArrived();
    void send();
    void onError(QSerialPort::SerialPortError error);
    void fail(QSerialPort::SerialPortError error, const QString& why);

    QSerialPort port_;
    QString portName_;
    ReportQueue reports_;
    bool insideReadyRead_ = false;
    QByteArray outgoing_;  // frames not yet on the line
};

}  // namespace fretlox
