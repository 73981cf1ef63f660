#include "qt/SimulatedLink.h"

namespace fretlox {

SimulatedLink::SimulatedLink(SimulatedBoard::Rates rates, WakeClock& clock, QObject* parent)
    : QObject(parent),
      board_(rates),
      clock_(clock),
      start_(clock.now()),
      next_(clock.alarm(WakeClock::Precision::Exact, [this] { deliverDue(); })),
      batch_(clock.alarm(WakeClock::Precision::Plain, [this] { deliverDue(); })) {}

int64_t SimulatedLink::nowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock_.now() - start_).count();
}

void SimulatedLink::setStringHandler(std::function<void(const std::vector<StringEvent>&)> onStrings) {
    onStrings_ = std::move(onStrings);
    schedule();
}

void SimulatedLink::setAnswers(SimulatedBoard::Answers answers) {
    board_.setAnswers(answers);
    schedule();  // a move still waiting to start now answers otherwise than the wake was found for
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

namespace {

// A step report of a test move: the motor's number. Nothing in the console
// waits on one; the motor panel only counts them.
bool isTick(uint8_t code) { return code >= 1 && code <= 4; }

// How long a tick may wait for the wake of the reports after it: a frame of
// the robot view, so the motor panel's counter still runs smoothly.
constexpr int64_t kTickWaitUs = 16'000;
// How far ahead the board is looked at, at most, in events.
constexpr int kMostEventsAhead = 4096;

}  // namespace

// The next wake: when a frame lands (the robot view starts drawing the move),
// a report someone waits on arrives, a string event falls while the strings
// are heard, or the first tick since the last wake has waited its longest,
// whichever comes first. A copy of the board is run ahead to find it; a
// frame written meanwhile changes the future, and the wake is found again
// from there.
std::optional<SimulatedLink::Wake> SimulatedLink::nextWake() const {
    std::optional<Wake> limit;
    const auto earliest = [&limit](std::optional<int64_t> at, bool exact) {
        if (at && (!limit || *at < limit->atUs || (*at == limit->atUs && exact))) limit = Wake{*at, exact};
    };
    if (onStrings_) earliest(board_.nextStringEventUs(), true);
    std::optional<int64_t> at = board_.nextReportUs();
    if (!at) return limit;
    SimulatedBoard ahead = board_;
    for (int events = 0; at && (!limit || *at < limit->atUs); ++events) {
        if (events == kMostEventsAhead) return Wake{*at, true};
        const size_t framesBefore = ahead.framesOnTheLine();
        for (const BoardReport& r : ahead.advanceTo(*at)) {
            if (!isTick(r.code)) earliest(r.atUs, true);
            earliest(r.atUs + kTickWaitUs, false);
        }
        if (ahead.framesOnTheLine() < framesBefore) earliest(*at, true);
        if (onStrings_) earliest(ahead.nextStringEventUs(), true);
        at = ahead.nextReportUs();
    }
    return limit;
}

// A wake for ticks alone may come a little late, so it is one sleep; the
// others end in a short second sleep to be on time.
void SimulatedLink::schedule() {
    const std::optional<Wake> due = nextWake();
    WakeClock::Alarm& use = due && !due->exact ? *batch_ : *next_;
    WakeClock::Alarm& other = &use == next_.get() ? *batch_ : *next_;
    other.cancel();
    if (!due) {
        use.cancel();
        return;
    }
    use.wakeAt(start_ + std::chrono::microseconds(due->atUs));
}

void SimulatedLink::deliverDue() {
    for (const BoardReport& r : board_.advanceTo(nowUs())) reports_.append(r.code);
    handOnStrings();
    schedule();
    emit changed();
    reports_.drain();
}

}  // namespace fretlox
