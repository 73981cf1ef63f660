/*
 * Runs a controller and a board in step on one virtual clock, jumping from event to event. The
 * controller's frames go through the sink straight into the board, whose reports come back to it
 * in runUntil, while timer expiries reach it through the handler installed by setUp. Timers count
 * milliseconds and the board microseconds, so times are converted where the two meet.
 */
#include "timeline/VirtualRobot.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace fretlox {

std::array<int, 5> SlowestRatesOf(const SimulatedBoard::Rates& rates) {
    // The result is at least 1: a rate of 301 gives 150, and a rate of 1 would otherwise give 0.
    const auto half = [](double stepsPerSecond) { return std::max(1, static_cast<int>(stepsPerSecond / 2)); };
    return {0, half(rates.selector), half(rates.carriage), half(rates.picker), half(rates.presser)};
}

VirtualRobot::VirtualRobot(Console& console, SimulatedBoard::Rates rates)
    : model_(std::in_place, rates), board(*model_), controller(sink_, timers, console) {
    setUp(rates);
}

VirtualRobot::VirtualRobot(Console& console, Board& other, const SimulatedBoard::Rates& rates)
    : board(other), controller(sink_, timers, console) {
    setUp(rates);
}

void VirtualRobot::setUp(const SimulatedBoard::Rates& rates) {
    timers.setExpiry([this](TimerId id) { controller.onTimer(id); });
    RobotSettings settings;
    settings.slowestStepsPerSecond = SlowestRatesOf(rates);
    controller.setRobotSettings(settings);
}

SimulatedBoard& VirtualRobot::model() {
    if (!model_) throw std::logic_error("this virtual robot talks to another board than its own model");
    return *model_;
}

void VirtualRobot::Sink::write(const CommandFrame& frame) {
    robot_.sent.push_back({robot_.timers.nowMs(), frame});
    robot_.board.receive(frame, robot_.timers.nowMs() * 1000);
    if (robot_.onFrame) robot_.onFrame(frame);
}

bool VirtualRobot::runUntil(int64_t limitMs, const std::function<bool()>& done) {
    for (;;) {
        if (done && done()) return true;
        const auto timer = timers.nextDueMs();
        std::optional<int64_t> report;
        // Rounded up, so a report at 1500 us arrives at 2 ms.
        if (const auto us = board.nextReportUs()) report = (*us + 999) / 1000;
        if (report && *report < timers.nowMs()) report = timers.nowMs();
        // On a tie the report goes first, so a timer that the controller stops on it does not
        // fire.
        const bool reportFirst = report && (!timer || *report <= *timer);
        const std::optional<int64_t> next = reportFirst ? report : timer;
        if (!next || *next > limitMs) break;
        if (reportFirst) {
            timers.setNow(*report);
            for (const BoardReport& r : board.advanceTo(*report * 1000)) {
                if (onReport) onReport(timers.nowMs(), r.code);
                if (countTicks || !IsTick(r.code)) controller.onReport(r.code);
            }
        } else {
            timers.fireNext(*next);
        }
    }
    // Nothing is due up to the limit any more; both clocks are just brought to it.
    timers.advanceTo(limitMs);
    board.advanceTo(limitMs * 1000);
    return done ? done() : true;
}

bool VirtualRobot::startAndHome(int64_t limitMs) {
    controller.startUp();
    controller.applyEnableMotors(true);
    controller.startHoming();
    return runFor(limitMs, [this] { return controller.snapshot().initialised; });
}

}  // namespace fretlox
