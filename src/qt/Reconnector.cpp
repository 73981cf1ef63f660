#include "qt/Reconnector.h"

#include <QFileInfo>

namespace fretlox {
namespace {

constexpr auto kLookEvery = std::chrono::seconds(1);

}  // namespace

// A look a second apart needs no exactness: one plain sleep.
Reconnector::Reconnector(SerialPortLink& serial, WakeClock& clock, QObject* parent)
    : QObject(parent),
      serial_(serial),
      clock_(clock),
      look_(clock.alarm(WakeClock::Precision::Plain, [this] { onLook(); })) {}

void Reconnector::watch(const QString& device) {
    device_ = device;
    due_ = clock_.now() + kLookEvery;
    look_->wakeAt(due_);
}

void Reconnector::stop() {
    device_.clear();
    look_->cancel();
}

// The looks keep their one-second steps from the watch, whatever a look
// costs; a loop held up past a whole step looks once, then a second later.
void Reconnector::onLook() {
    due_ += kLookEvery;
    if (due_ <= clock_.now()) due_ = clock_.now() + kLookEvery;
    look_->wakeAt(due_);
    lookNow();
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
