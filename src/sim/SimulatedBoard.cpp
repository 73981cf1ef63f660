#include "sim/SimulatedBoard.h"

#include <algorithm>
#include <cmath>

namespace fretlox {
namespace {

// Which way each motor's second sense (its direction bit set) turns it, in
// model steps: the selector towards string 1, the carriage towards fret 12,
// the picker to the right, the presser down onto the string.
constexpr std::array<int, 5> kSecondSenseSign{0, -1, +1, +1, +1};

int motorOf(uint8_t select) {
    for (int m = 1; m <= 4; ++m)
        if (select == (1 << m) + 1) return m;
    return 0;
}

}  // namespace

SimulatedBoard::SimulatedBoard(Rates rates)
    : rates_{0, rates.selector, rates.carriage, rates.picker, rates.presser} {
    // Switched on with the mechanism somewhere off its references, as a real
    // robot is until it has been homed.
    position_ = {0, 40, 120, 12, 0};
}

void SimulatedBoard::receive(const CommandFrame& frame, int64_t nowUs) {
    // Reports that fell due before this frame still go out, on the next advanceTo.
    for (const BoardReport& r : advanceTo(nowUs)) undelivered_.push_back(r);
    const uint8_t lead = frame[0], control = frame[1], select = frame[2];
    const int count = DecodeSteps(frame[3], frame[4]);
    const uint8_t direction = frame[5];

    enabled_ = (control & 2) != 0;
    if ((control & 4) == 0) {  // the reset line is low: everything stops
        for (int m = 1; m <= 4; ++m) {
            stopMove(m, nowUs_);
            queued_[m].reset();
        }
        return;
    }
    const int motor = motorOf(select);
    if (motor == 0 || count <= 0) return;
    const bool secondSense = (direction & (1 << motor)) != 0;
    if (motorMoving(motor, nowUs_)) {
        if (count == 1) {  // a single step for a running motor is "stop"
            stopMove(motor, nowUs_);
            queued_[motor].reset();
        } else {
            queued_[motor] = Queued{lead, count, secondSense};  // runs when this move ends
        }
        return;
    }
    stopMove(motor, nowUs_);
    startMove(motor, nowUs_, lead, count, secondSense);
}

void SimulatedBoard::startMove(int motor, int64_t startUs, int lead, int count, bool secondSense) {
    Move move;
    move.active = true;
    move.startUs = startUs;
    move.startPosition = position_[motor];
    move.sign = secondSense ? kSecondSenseSign[motor] : -kSecondSenseSign[motor];
    move.intervalUs = 1e6 / rates_[motor];
    move.ticks = lead == 31;
    move.steps = count;
    const double at = position_[motor];

    switch (motor) {
        case 1:
            if (lead == 29 && move.sign < 0) {  // homing run: until the switch
                move.steps = std::max(0, static_cast<int>(std::lround(at - kSelectorSwitch)));
                move.endCode = 100;
            } else {
                move.endCode = 255;
            }
            break;
        case 2:
            if (lead == 27 && move.sign > 0) {
                move.steps = std::max(0, static_cast<int>(std::lround(kCarriageSwitch - at)));
                move.endCode = 120;
            } else {
                move.endCode = 127;
            }
            break;
        case 3:
            if (move.sign < 0) {  // towards home: the stop ends the swing
                const int toHome = std::max(0, static_cast<int>(std::lround(at - kPickerHome)));
                const bool reachesHome = count >= toHome;
                move.steps = std::min(count, toHome);
                if (reachesHome && lead == 7) move.endCode = 140;
                if (reachesHome && lead == 63) move.endCode = 112;
            }
            break;
        case 4: {  // the presser stops at the string and at its top
            const double room = move.sign > 0 ? kPresserDown - at : at - kPresserUp;
            move.steps = std::min(count, std::max(0, static_cast<int>(std::lround(room))));
            move.endCode = move.sign > 0 ? 220 : 200;
            break;
        }
        default:
            break;
    }
    move.steps = std::max(0, move.steps);
    moves_[motor] = move;
}

void SimulatedBoard::stopMove(int motor, int64_t atUs) {
    Move& move = moves_[motor];
    if (!move.active) return;
    position_[motor] = position(motor, atUs);
    move.active = false;
}

std::optional<std::pair<int64_t, uint8_t>> SimulatedBoard::nextEvent(int motor) const {
    const Move& move = moves_[motor];
    if (!move.active) return std::nullopt;
    const auto stepTime = [&](int k) {
        return move.startUs + static_cast<int64_t>(std::llround(k * move.intervalUs));
    };
    if (move.ticks && move.ticksSent < move.steps)
        return std::pair{stepTime(move.ticksSent + 1), static_cast<uint8_t>(motor)};
    if (!move.endSent && move.endCode != 0) return std::pair{stepTime(move.steps), move.endCode};
    return std::pair{stepTime(move.steps), uint8_t{0}};  // the move just ends
}

std::vector<BoardReport> SimulatedBoard::advanceTo(int64_t nowUs) {
    std::vector<BoardReport> out;
    out.swap(undelivered_);
    if (nowUs < nowUs_) nowUs = nowUs_;
    for (;;) {
        int next = 0;
        std::pair<int64_t, uint8_t> best{0, 0};
        for (int m = 1; m <= 4; ++m) {
            const auto event = nextEvent(m);
            if (event && event->first <= nowUs && (next == 0 || event->first < best.first)) {
                next = m;
                best = *event;
            }
        }
        if (next == 0) break;
        Move& move = moves_[next];
        if (move.ticks && move.ticksSent < move.steps) {
            ++move.ticksSent;
        } else if (!move.endSent && move.endCode != 0) {
            move.endSent = true;
        } else {
            position_[next] = move.startPosition + move.sign * move.steps;
            move.active = false;
            if (auto queued = queued_[next]) {
                queued_[next].reset();
                startMove(next, best.first, queued->lead, queued->count, queued->secondSense);
            }
            continue;
        }
        if (best.second != 0) out.push_back({best.first, best.second});
    }
    nowUs_ = nowUs;
    return out;
}

std::optional<int64_t> SimulatedBoard::nextReportUs() const {
    std::optional<int64_t> next;
    if (!undelivered_.empty()) next = undelivered_.front().atUs;
    for (int m = 1; m <= 4; ++m) {
        const Move& move = moves_[m];
        if (!move.active) continue;
        const bool reportsLeft = (move.ticks && move.ticksSent < move.steps) ||
                                 (!move.endSent && move.endCode != 0) || queued_[m].has_value();
        if (!reportsLeft) continue;
        const auto event = nextEvent(m);
        if (event && (!next || event->first < *next)) next = event->first;
    }
    return next;
}

double SimulatedBoard::position(int motor, int64_t atUs) const {
    if (motor < 1 || motor > 4) return 0;
    const Move& move = moves_[motor];
    if (!move.active) return position_[motor];
    const double done = std::clamp((atUs - move.startUs) / move.intervalUs, 0.0, double(move.steps));
    return move.startPosition + move.sign * std::floor(done);
}

bool SimulatedBoard::motorMoving(int motor, int64_t atUs) const {
    const Move& move = moves_[motor];
    return move.active && atUs < move.startUs + static_cast<int64_t>(std::llround(move.steps * move.intervalUs));
}

bool SimulatedBoard::isMoving(int64_t atUs) const {
    for (int m = 1; m <= 4; ++m)
        if (motorMoving(m, atUs)) return true;
    return false;
}

}  // namespace fretlox
