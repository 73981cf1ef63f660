#include "qt/Reconnector.h"

#include <QFileInfo>

namespace fretlox {

Reconnector::Reconnector(SerialPortLink& serial, QObject* parent) : QObject(parent), serial_(serial) {
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &Reconnector::lookNow);
}

void Reconnector::watch(const QString& device) {
    device_ = device;
    clock_.start();
}

void Reconnector::stop() {
    device_.clear();
    clock_.stop();
}

bool Reconnector::lookNow() {
    if (device_.isEmpty() || serial_.isOpen()) return false;
    // A name that is not there yet costs no open and no lock file.
    if (!QFileInfo::exists(device_) || !serial_.open(device_)) return false;
    const QString device = device_;
    stop();
    emit back(device);
    return true;
}

}  // namespace fretlox
