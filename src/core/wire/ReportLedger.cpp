#include "core/wire/ReportLedger.h"

#include <algorithm>
#include <cmath>

#include "core/wire/StrokeTable.h"

namespace fretlox {
namespace {

constexpr int16_t kResetLineBit = 4;
// A frame's eight bytes at 960 bytes a second.
constexpr double kFrameOnLineMs = 8 * 1000.0 / 960;
// A report's way back: its byte on the line, a USB adapter holding it up to
// 16 ms, the event loop: a few tens of milliseconds in all.
constexpr int64_t kReportWayMs = 50;
// Behind the ticks of lead-31 moves a report may wait for the board's whole
// queue to drain: 256 reports at 1.04 ms.
constexpr int64_t kTickQueueMs = 267;
// The codes of lapsed debts kept to name a late report for what it is.
constexpr size_t kLapsedKept = 8;

int motorOf(uint8_t select) {
    for (int m = kSelectorMotor; m <= kPresserMotor; ++m)
        if (select == MotorSelect(m)) return m;
    return 0;
}

}  // namespace

uint8_t ReportOwedFor(const CommandFrame& f) {
    const Stroke* stroke = StrokeTakenFor(f);
    return stroke ? stroke->report : 0;
}

int64_t ReportLedger::moveMs(int motor, int count) const {
    const int rate = std::max(1, slowest_[static_cast<size_t>(motor)]);
    return static_cast<int64_t>(std::ceil(count * 1000.0 / rate));
}

bool ReportLedger::running(int motor, int64_t nowMs) const {
    return !owed_[static_cast<size_t>(motor)].empty() || busyUntilMs_[static_cast<size_t>(motor)] > nowMs;
}

FrameEffect ReportLedger::frameSent(const CommandFrame& f, int64_t nowMs) {
    FrameEffect effect;
    expire(nowMs);
    // The reset line low stops every motor and forgets what they held; the
    // drivers switched off stop them where they stand; switched on again,
    // the board has ignored every frame sent meanwhile. None of it reports.
    const bool driversOn = (f[1] & kMotorsEnabledBit) != 0;
    const bool resetLow = (f[1] & kResetLineBit) == 0;
    if (resetLow || driversOn != driversOn_) {
        if (resetLow || !driversOn)
            for (int m = kSelectorMotor; m <= kPresserMotor; ++m)
                if (running(m, nowMs)) effect.stopped |= 1 << m;
        forgive();
        busyUntilMs_.fill(0);
    }
    driversOn_ = driversOn;
    if (resetLow) return effect;

    // The frame lands once the frames before it are through.
    const double landsMs = std::max(static_cast<double>(nowMs), lineFreeMs_) + kFrameOnLineMs;
    lineFreeMs_ = landsMs;
    const int motor = motorOf(f[2]);
    const int count = DecodeSteps(f[3], f[4]);
    if (motor == 0 || count <= 0) return effect;
    const auto m = static_cast<size_t>(motor);
    std::vector<Debt>& debts = owed_[m];
    int64_t startMs = static_cast<int64_t>(std::ceil(landsMs));
    if (running(motor, nowMs)) {
        // One step stops a running motor with no report; anything else waits
        // for the move to end and replaces a frame already waiting.
        if (count == 1) {
            debts.clear();
            busyUntilMs_[m] = nowMs;
            effect.stopped |= 1 << motor;
            return effect;
        }
        if (debts.size() > 1) debts.pop_back();
        effect.queued = true;
        startMs = std::max(startMs, debts.empty() ? busyUntilMs_[m] : debts.front().endMs);
    }
    const int64_t lasts = moveMs(motor, count);
    const int64_t endMs = startMs + lasts;
    busyUntilMs_[m] = endMs;
    if (f[0] == 31) ticksUntilMs_ = std::max(ticksUntilMs_, endMs);
    const uint8_t code = ReportOwedFor(f);
    if (code == 0) return effect;
    const int64_t way = kReportWayMs + (ticksUntilMs_ > startMs ? kTickQueueMs : 0);
    effect.ticket = nextTicket_++;
    debts.push_back({code, effect.ticket, endMs, endMs + way, lasts, way});
    return effect;
}

void ReportLedger::expire(int64_t nowMs) {
    for (std::vector<Debt>& debts : owed_)
        std::erase_if(debts, [&](const Debt& d) {
            if (d.dueMs > nowMs) return false;
            lapsed_.push_back(d.code);
            return true;
        });
    if (lapsed_.size() > kLapsedKept) lapsed_.erase(lapsed_.begin(), lapsed_.end() - kLapsedKept);
}

Settlement ReportLedger::settle(uint8_t code, int64_t nowMs) {
    if (const uint8_t stage = StageOfSeekFault(code)) {
        const Settlement settled = settle(stage, nowMs);
        forgive();
        busyUntilMs_.fill(0);
        return settled;
    }
    expire(nowMs);
    Debt* oldest = nullptr;
    size_t motor = 0;
    for (size_t m = 0; m < owed_.size(); ++m)
        for (Debt& d : owed_[m])
            if (d.code == code && (!oldest || d.ticket < oldest->ticket)) {
                oldest = &d;
                motor = m;
            }
    if (!oldest) {
        const auto lapsed = std::find(lapsed_.begin(), lapsed_.end(), code);
        if (lapsed == lapsed_.end()) return {};
        lapsed_.erase(lapsed);
        return {std::nullopt, true};
    }
    const ReportTicket ticket = oldest->ticket;
    std::vector<Debt>& debts = owed_[motor];
    debts.erase(std::find_if(debts.begin(), debts.end(), [&](const Debt& d) { return d.ticket == ticket; }));
    // The move ended now: the one waiting behind it starts now.
    if (debts.empty()) {
        busyUntilMs_[motor] = std::min(busyUntilMs_[motor], nowMs);
    } else {
        Debt& next = debts.front();
        next.endMs = std::min(next.endMs, nowMs + next.moveMs);
        next.dueMs = std::min(next.dueMs, next.endMs + next.wayMs);
        busyUntilMs_[motor] = next.endMs;
    }
    return {ticket, false};
}

bool ReportLedger::empty(int64_t nowMs) {
    expire(nowMs);
    return std::all_of(owed_.begin(), owed_.end(), [](const std::vector<Debt>& d) { return d.empty(); });
}

bool ReportLedger::nothingDue() const {
    return !lapsed_.empty() &&
           std::all_of(owed_.begin(), owed_.end(), [](const std::vector<Debt>& d) { return d.empty(); });
}

bool ReportLedger::owes(ReportTicket ticket) const {
    for (const std::vector<Debt>& debts : owed_)
        for (const Debt& d : debts)
            if (d.ticket == ticket) return true;
    return false;
}

std::optional<int64_t> ReportLedger::allDueAtMs(int64_t nowMs) {
    expire(nowMs);
    std::optional<int64_t> last;
    for (const std::vector<Debt>& debts : owed_)
        for (const Debt& d : debts)
            if (!last || d.dueMs > *last) last = d.dueMs;
    return last;
}

int ReportLedger::lastDueMotor(int64_t nowMs) {
    expire(nowMs);
    int motor = 0;
    int64_t last = 0;
    for (int m = kSelectorMotor; m <= kPresserMotor; ++m)
        for (const Debt& d : owed_[static_cast<size_t>(m)])
            if (motor == 0 || d.dueMs > last) {
                motor = m;
                last = d.dueMs;
            }
    return motor;
}

void ReportLedger::forgive() {
    for (std::vector<Debt>& debts : owed_) debts.clear();
    lapsed_.clear();
}

void ReportLedger::restarted() {
    forgive();
    busyUntilMs_.fill(0);
    ticksUntilMs_ = 0;
    driversOn_ = false;
}

}  // namespace fretlox
