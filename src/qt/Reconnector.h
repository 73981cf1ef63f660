// Looks for a serial port that went away (a USB adapter pulled out) under
// the same device name, once a second, and opens it when it is back.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "qt/SerialPortLink.h"

namespace fretlox {

class Reconnector : public QObject {
    Q_OBJECT
public:
    explicit Reconnector(SerialPortLink& serial, QObject* parent = nullptr);

    // Looks for `device` from now on, once a second, until it opens or stop().
    void watch(const QString& device);
    void stop();
    bool watching() const { return !device_.isEmpty(); }
    // One look, as the timer takes it: true when the device opened.
    bool lookNow();
    // The once-a-second clock; a test stops it and looks itself.
    QTimer& clock() { return clock_; }

signals:
    void back(const QString& device);

private:
    SerialPortLink& serial_;
    QTimer clock_;
    QString device_;
};

}  // namespace fretlox
