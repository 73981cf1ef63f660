#include "qt/SimulatedLink.h"

namespace fretlox {

SimulatedLink::SimulatedLink(SimulatedBoard::Rates rates, WakeClock& clock, QObject* parent)
    : QObject(parent),
      board_(rates),
      clock_(clock),
      start_(clock.now()),
      next_(clock.alarm(WakeClock::Precision::Exact, [this] { deliverDue(); })) {}

int64_t SimulatedLink::nowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock_.now() - start_).count();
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
        next_->cancel();
        return;
    }
    next_->wakeAt(start_ + std::chrono::microseconds(*due));
}

void SimulatedLink::deliverDue() {
    for (const BoardReport& r : board_.advanceTo(nowUs())) reports_.append(r.code);
    handOnStrings();
    schedule();
    emit changed();
    reports_.drain();
}

}  // namespace fretlox
