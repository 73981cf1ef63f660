#include "qt/SimulatedLink.h"

#include <algorithm>

namespace fretlox {

SimulatedLink::SimulatedLink(SimulatedBoard::Rates rates, QObject* parent) : QObject(parent), board_(rates) {
    clock_.start();
    next_.setSingleShot(true);
    next_.setTimerType(Qt::PreciseTimer);
    connect(&next_, &QTimer::timeout, this, &SimulatedLink::deliverDue);
}

void SimulatedLink::write(const CommandFrame& frame) {
    board_.receive(frame, nowUs());
    schedule();  // even a report due at once waits for the event loop
    emit changed();
}

void SimulatedLink::schedule() {
    const auto due = board_.nextReportUs();
    if (!due) {
        next_.stop();
        return;
    }
    // Whole milliseconds, rounded down: a report due within the millisecond is
    // picked up by the next pass of the event loop instead of a millisecond late.
    const int64_t waitUs = std::max<int64_t>(0, *due - nowUs());
    next_.start(static_cast<int>(waitUs / 1000));
}

void SimulatedLink::deliverDue() {
    for (const BoardReport& r : board_.advanceTo(nowUs())) reports_.append(r.code);
    schedule();
    emit changed();
    reports_.drain();
}

}  // namespace fretlox
