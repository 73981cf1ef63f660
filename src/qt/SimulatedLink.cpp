#include "qt/SimulatedLink.h"

#include <algorithm>

namespace fretlox {

SimulatedLink::SimulatedLink(SimulatedBoard::Rates rates, QObject* parent) : QObject(parent), board_(rates) {
    clock_.start();
    next_.setSingleShot(true);
    next_.setTimerType(Qt::PreciseTimer);
    connect(&next_, &QTimer::timeout, this, &SimulatedLink::deliverDue);
}

void SimulatedLink::setStringHandler(std::function<void(const std::vector<StringEvent>&)> onStrings) {
    onStrings_ = std::move(onStrings);
    schedule();
}

void SimulatedLink::write(const CommandFrame& frame) {
    board_.receive(frame, nowUs());
    handOnStrings();
    schedule();  // even a report due at once waits for the event loop
    emit changed();
}

// Taken even with nobody listening, so a long session does not pile them up.
void SimulatedLink::handOnStrings() {
    std::vector<StringEvent> events = board_.takeStringEvents();
    if (!events.empty() && onStrings_) onStrings_(events);
}

void SimulatedLink::schedule() {
    auto due = board_.nextReportUs();
    if (onStrings_) {
        const auto string = board_.nextStringEventUs();
        if (string && (!due || *string < *due)) due = string;
    }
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
    handOnStrings();
    schedule();
    emit changed();
    reports_.drain();
}

}  // namespace fretlox
