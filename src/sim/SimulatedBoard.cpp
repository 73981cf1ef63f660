#include "sim/SimulatedBoard.h"

#include <algorithm>
#include <cmath>

#include "core/motion/Pitch.h"
#include "core/motion/RobotSettings.h"
#include "core/wire/ReportRoute.h"

namespace fretlox {
namespace {

// The robot settings' defaults and limits are this board's: its picker's
// swing and its line make the default swing time, its presser's travel
// bounds a quick lift, and the default lift clears the string.
constexpr SimulatedBoard::Rates kOwnRates{};
static_assert(SwingMsFor(kOwnRates.picker, kOwnRates.lineBytesPerSecond) == kDefaultSwingMs);
static_assert(kMaxQuickLiftSteps == SimulatedBoard::kPresserDown);
static_assert(kDefaultQuickLiftSteps > SimulatedBoard::kPresserClearance);

// Which way each motor's second sense (its direction bit set) turns it, in
// model steps: the selector towards string 1, the carriage towards fret 12,
// the picker to the right, the presser down onto the string.
constexpr std::array<int, 5> kSecondSenseSign{0, -1, +1, +1, +1};

// A homing run ends at the switch whichever side the motor stands: the
// switch's flag tells the firmware which way to turn.
template <typename Move>
void seekSwitch(Move& move, double at, int switchAt) {
    const double gap = switchAt - at;
    move.sign = gap >= 0 ? +1 : -1;
    move.steps = static_cast<int>(std::lround(std::abs(gap)));
}

int motorOf(uint8_t select) {
    for (int m = 1; m <= 4; ++m)
        if (select == (1 << m) + 1) return m;
    return 0;
}

}  // namespace

SimulatedBoard::SimulatedBoard(Rates rates)
    : rates_{0, rates.selector, rates.carriage, rates.picker, rates.presser},
      byteUs_(rates.lineBytesPerSecond > 0 ? 1e6 / rates.lineBytesPerSecond : 0),
      clearance_(std::clamp(rates.presserClearance, 0, kPresserDown)),
      ticksHeard_(rates.ticksHeard),
      answers_(rates.answers) {
    // Switched on with the mechanism somewhere off its references, as a real
    // robot is until it has been homed.
    position_ = {0, 40, 120, 12, 0};
}

std::vector<FramedBytes> SimulatedBoard::receiveBytes(std::span<const uint8_t> bytes, int64_t nowUs) {
    nowUs = std::max(nowUs, nowUs_);
    // The bytes follow those still on their way.
    const double start = std::max(static_cast<double>(nowUs), inboundFreeUs_);
    std::vector<FramedBytes> read;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int64_t landsUs = RoundedUs(start + static_cast<double>(i + 1) * byteUs_);
        if (const auto frame = framing_.take(bytes[i], landsUs, read)) inbound_.push_back({landsUs, *frame});
    }
    inboundFreeUs_ = start + static_cast<double>(bytes.size()) * byteUs_;
    runTo(nowUs);
    return read;
}

void SimulatedBoard::runTo(int64_t atUs) {
    atUs = std::max(atUs, nowUs_);
    while (!inbound_.empty() && inbound_.front().atUs <= atUs) {
        const Landing landing = inbound_.front();
        inbound_.pop_front();
        // A frame is acted on as it lands: a step due at that instant
        // comes after it, as on the firmware's step tick.
        runMotorsTo(landing.atUs - 1);
        nowUs_ = std::max(nowUs_, landing.atUs);
        apply(landing.frame);
    }
    runMotorsTo(atUs);
}

void SimulatedBoard::restart() {
    for (int m = 1; m <= 4; ++m) {
        stopMove(m, nowUs_ - 1);
        queued_[m].reset();
    }
    enabled_ = false;
    framing_ = FrameCounter{};
    // What waited in the board's queue is lost, and so is the byte going
    // out: the reset cuts it short.
    while (!outbound_.empty() && outbound_.back().atUs > nowUs_) outbound_.pop_back();
    outboundFreeUs_ = outbound_.empty() ? 0 : static_cast<double>(outbound_.back().atUs);
    presserKnown_ = false;
    if (answers_ == Answers::Promised) return;
    send(kHello, nowUs_, false);
    send(kVersion, nowUs_, false);
}

// Reports with this code in the queue at a time: made, and not yet begun
// on the line.
size_t SimulatedBoard::waitingAt(int64_t atUs, uint8_t code) const {
    size_t waiting = 0;
    for (auto it = outbound_.rbegin(); it != outbound_.rend(); ++it) {
        if (static_cast<double>(it->atUs) - byteUs_ <= static_cast<double>(atUs)) break;
        waiting += it->code == code;
    }
    return waiting;
}

void SimulatedBoard::send(uint8_t code, int64_t madeUs, bool tick) {
    // The motor panel's counter then undercounts; the move's end report and
    // the homing stages still go out.
    if (tick && waitingAt(madeUs, code) >= kTickRoomEach) {
        ++ticksDropped_;
        return;
    }
    const double start = std::max(static_cast<double>(madeUs), outboundFreeUs_);
    outboundFreeUs_ = start + byteUs_;
    outbound_.push_back({RoundedUs(outboundFreeUs_), code});
}

void SimulatedBoard::apply(const CommandFrame& frame) {
    const uint8_t lead = frame[0], control = frame[1], select = frame[2];
    const int count = DecodeSteps(frame[3], frame[4]);
    const uint8_t direction = frame[5];

    enabled_ = (control & 2) != 0;
    // The reset line low stops everything; so do drivers switched off, and
    // while they are off no frame moves a motor.
    // A step due as the frame lands is not made before it.
    const int64_t stepsBeforeUs = nowUs_ - 1;
    if ((control & 4) == 0 || !enabled_) {
        for (int m = 1; m <= 4; ++m) {
            stopMove(m, stepsBeforeUs);
            queued_[m].reset();
        }
        return;
    }
    const int motor = motorOf(select);
    if (motor == 0 || count <= 0) return;
    const bool secondSense = (direction & (1 << motor)) != 0;
    if (running(motor)) {
        if (count == 1) {  // a single step for a running motor is "stop"
            stopMove(motor, stepsBeforeUs);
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
    // The carriage drags a string the presser touches; the selector and the
    // carriage catch a picker that is swinging through the strings.
    const auto touching = [&] {
        const Move& presser = moves_[kPresserMotor];
        const bool goingDown = presser.active && presser.sign > 0 && motorMoving(kPresserMotor, startUs);
        return goingDown || position(kPresserMotor, startUs) >= kPresserDown - clearance_;
    };
    if (motor == kCarriageMotor && touching())
        faults_.push_back({startUs, MechanismFault::Kind::CarriageMovedWhileTouching});
    if (motor == kPresserMotor && secondSense && motorMoving(kCarriageMotor, startUs))
        faults_.push_back({startUs, MechanismFault::Kind::CarriageMovedWhileTouching});
    const bool picking = motor == kPickerMotor ? motorMoving(kSelectorMotor, startUs) || motorMoving(kCarriageMotor, startUs)
                                               : (motor == kSelectorMotor || motor == kCarriageMotor) &&
                                                     motorMoving(kPickerMotor, startUs);
    if (picking) faults_.push_back({startUs, MechanismFault::Kind::MovedWhilePicking});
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
            if (lead == 29 && move.sign < 0) {  // homing run: to the switch, from either side
                seekSwitch(move, at, kSelectorSwitch);
                move.endCode = 100;
                if (switchDead_[1]) {
                    move.steps = kSeekLimit[1];
                    move.endCode = kSeekFault[1];
                    move.seekFails = true;
                }
            } else {
                move.endCode = 255;
            }
            break;
        case 2:
            if (lead == 27 && move.sign > 0) {
                seekSwitch(move, at, kCarriageSwitch);
                move.endCode = 120;
                if (switchDead_[2]) {
                    move.steps = kSeekLimit[2];
                    move.endCode = kSeekFault[2];
                    move.seekFails = true;
                }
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
                if (switchDead_[3]) {  // past home to the hard stop, or the count's end
                    move.steps = std::min(count, kSeekLimit[3]);
                    move.endCode = 0;
                    if (count > kSeekLimit[3]) {
                        move.endCode = kSeekFault[3];
                        move.seekFails = true;
                    }
                }
            }
            break;
        case 4: {  // the presser stops at the string and at its top
            if (!presserKnown_) {
                if (move.sign > 0) {  // it may be down already: no press before a lift
                    move.steps = 0;
                    move.endCode = kPresserUnknown;
                } else {  // to the top switch, or the whole travel into the top stop
                    move.steps = presserTopSwitch_ ? static_cast<int>(std::lround(at - kPresserUp)) : kPresserSeek;
                    move.endCode = 200;
                    move.findsTop = true;
                }
                break;
            }
            const double room = move.sign > 0 ? kPresserDown - at : at - kPresserUp;
            move.steps = std::min(count, std::max(0, static_cast<int>(std::lround(room))));
            move.endCode = move.sign > 0 ? 220 : 200;
            break;
        }
        default:
            break;
    }
    move.steps = std::max(0, move.steps);
    if (answers_ == Answers::Promised && count == 1) move.endCode = 0;
    markStringSteps(move, motor);
    move.endUs = move.stepUs(move.steps);
    move.nextUs = move.nextTickOrEndUs();
    moves_[motor] = move;
}

// Which step of a picker swing crosses the string, and which step of a
// presser lift leaves it; the sound follows the mechanism, not the frames.
void SimulatedBoard::markStringSteps(Move& move, int motor) {
    const double from = move.startPosition, to = from + move.sign * move.steps;
    if (motor == kPickerMotor && std::min(from, to) < kPickerAtString && kPickerAtString < std::max(from, to))
        move.crossStep = static_cast<int>(std::ceil(std::abs(kPickerAtString - from)));
    if (motor == kPresserMotor && move.sign < 0 && from >= kPresserDown && move.steps > 0) move.leaveStep = 1;
    if (const int step = std::max(move.crossStep, move.leaveStep); step > 0) move.stringUs = move.stepUs(step);
}

std::optional<int64_t> SimulatedBoard::nextStringEvent(int* motor) const {
    const Move& picker = moves_[kPickerMotor];
    const Move& presser = moves_[kPresserMotor];
    const bool crossing = picker.active && picker.crossStep != 0;
    const bool leaving = presser.active && presser.leaveStep != 0;
    if (crossing && (!leaving || picker.stringUs <= presser.stringUs)) {
        *motor = kPickerMotor;
        return picker.stringUs;
    }
    if (leaving) {
        *motor = kPresserMotor;
        return presser.stringUs;
    }
    return std::nullopt;
}

void SimulatedBoard::sound(int motor, int64_t atUs) {
    Move& move = moves_[motor];
    const int string = StringAtSteps(position(kSelectorMotor, atUs));
    const int fret = FretAtSteps(position(kCarriageMotor, atUs));
    if (motor == kPickerMotor) {
        move.crossStep = 0;
        const double presser = position(kPresserMotor, atUs);
        const bool pressed = presser >= kPresserDown;
        const bool muted = !pressed && presser >= kPresserDown - clearance_;
        const int pitch = SoundedPitch(string, fret, pressed || muted);
        stringEvents_.push_back({atUs, StringEvent::Kind::Pluck, string, pitch, muted});
        if (muted) {
            faults_.push_back({atUs, MechanismFault::Kind::MutedPluck});
            stringEvents_.push_back({atUs, StringEvent::Kind::Damp, string, pitch});
        }
    } else {
        move.leaveStep = 0;
        stringEvents_.push_back({atUs, StringEvent::Kind::Damp, string, SoundedPitch(string, fret, true)});
    }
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
    if (move.ticks && move.ticksSent < move.steps) return std::pair{move.nextUs, static_cast<uint8_t>(motor)};
    if (!move.endSent && move.endCode != 0) return std::pair{move.endUs, move.endCode};
    return std::pair{move.endUs, uint8_t{0}};  // the move just ends
}

void SimulatedBoard::runMotorsTo(int64_t atUs) {
    // At one instant every motor's step comes first, then the moves' ends,
    // each in motor order: the firmware's step tick makes all the steps it
    // is due and its main loop then ends the moves.
    const auto rank = [this](int m) {
        const Move& move = moves_[m];
        if (move.ticks && move.ticksSent < move.steps) return 0;
        return !move.endSent && move.endCode != 0 ? 1 : 2;
    };
    for (;;) {
        int next = 0;
        std::pair<int64_t, uint8_t> best{0, 0};
        for (int m = 1; m <= 4; ++m) {
            const auto event = nextEvent(m);
            if (event && event->first <= atUs &&
                (next == 0 || event->first < best.first || (event->first == best.first && rank(m) < rank(next)))) {
                next = m;
                best = *event;
            }
        }
        // A pluck or damp falls mid-move, before the move's own next event.
        int stringMotor = 0;
        const auto stringAt = nextStringEvent(&stringMotor);
        if (stringAt && *stringAt <= atUs && (next == 0 || *stringAt <= best.first)) {
            sound(stringMotor, *stringAt);
            continue;
        }
        if (next == 0) break;
        Move& move = moves_[next];
        if (move.ticks && move.ticksSent < move.steps) {
            ++move.ticksSent;
            move.nextUs = move.nextTickOrEndUs();
        } else if (!move.endSent && move.endCode != 0) {
            move.endSent = true;
            if (move.seekFails) {  // the drivers go off: every motor stops
                send(best.second, best.first, false);
                enabled_ = false;
                for (int m = 1; m <= 4; ++m) {
                    queued_[m].reset();
                    if (m != next) stopMove(m, best.first);
                }
                continue;
            }
        } else {
            position_[next] = move.startPosition + move.sign * move.steps;
            if (next == kPresserMotor) position_[next] = std::max<double>(kPresserUp, position_[next]);
            if (move.findsTop) presserKnown_ = true;
            move.active = false;
            if (auto queued = queued_[next]) {
                queued_[next].reset();
                startMove(next, best.first, queued->lead, queued->count, queued->secondSense);
            }
            continue;
        }
        if (best.second != 0) send(best.second, best.first, best.second <= 4);
    }
    nowUs_ = std::max(nowUs_, atUs);
}

std::vector<BoardReport> SimulatedBoard::advanceTo(int64_t nowUs) {
    runTo(nowUs);
    std::vector<BoardReport> out;
    while (!outbound_.empty() && outbound_.front().atUs <= nowUs) {
        out.push_back(outbound_.front());
        outbound_.pop_front();
    }
    return out;
}

std::optional<int64_t> SimulatedBoard::nextReportUs() const {
    std::optional<int64_t> next;
    auto consider = [&next](int64_t atUs) {
        if (!next || atUs < *next) next = atUs;
    };
    const auto heard = std::find_if(outbound_.begin(), outbound_.end(),
                                    [this](const BoardReport& r) { return ticksHeard_ || !IsTick(r.code); });
    if (heard != outbound_.end()) consider(heard->atUs);
    if (!inbound_.empty()) consider(inbound_.front().atUs);
    for (int m = 1; m <= 4; ++m) {
        const Move& move = moves_[m];
        if (!move.active) continue;
        const bool ticksLeft = move.ticks && move.ticksSent < move.steps;
        // The end report, and a queued frame's move, come at the move's end.
        const bool endLeft = (!move.endSent && move.endCode != 0) || queued_[m].has_value();
        if (ticksHeard_ && (ticksLeft || endLeft)) {
            if (const auto event = nextEvent(m)) consider(event->first);
        } else if (endLeft) {
            consider(move.endUs);
        }
    }
    return next;
}

double SimulatedBoard::position(int motor, int64_t atUs) const {
    if (motor < 1 || motor > 4) return 0;
    const Move& move = moves_[motor];
    if (!move.active) return position_[motor];
    const double done = std::clamp((atUs - move.startUs) / move.intervalUs, 0.0, double(move.steps));
    const double at = move.startPosition + move.sign * std::floor(done);
    // The presser's top is a stop: steps against it turn nothing.
    return motor == kPresserMotor ? std::max<double>(kPresserUp, at) : at;
}

bool SimulatedBoard::motorMoving(int motor, int64_t atUs) const {
    const Move& move = moves_[motor];
    return move.active && atUs < move.endUs;
}

bool SimulatedBoard::isMoving(int64_t atUs) const {
    for (int m = 1; m <= 4; ++m)
        if (motorMoving(m, atUs)) return true;
    return false;
}

}  // namespace fretlox
