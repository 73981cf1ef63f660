// Looks for a serial port that went away (a USB adapter pulled out) under
// the same device name, once a second, and opens it when it is back.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "qt/SerialPortLink.h"
#include "qt/WakeClock.h"

namespace fretlox {

class Reconnector : public QObject {
    Q_OBJECT
public:
    Reconnector(SerialPortLink& serial, WakeClock& clock, QObject* parent = nullptr);

    // Looks for `device` from now on, once a second, until it opens or stop().
    void watch(const QString& device);
    void stop();
    bool watching() const { return !device_.isEmpty(); }
    // One look, as the clock takes it: true when the device opened.
    bool lookNow();
    // The once-a-second wake-up; a test cancels it and looks itself.
    WakeClock::Alarm& clock() { return *look_; }

signals:
    void back(const QString& device);

private:
    void onLook();

    SerialPortLink& serial_;
    WakeClock& clock_;
    std::unique_ptr<WakeClock::Alarm> look_;
    WakeClock::time_point due_{};
    QString device_;
};

}  // namespace fretlox
