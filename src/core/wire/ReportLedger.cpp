#include "core/wire/ReportLedger.h"

#include <algorithm>

namespace fretlox {
namespace {

constexpr int16_t kResetLineBit = 4;

int motorOf(uint8_t select) {
    for (int m = kSelectorMotor; m <= kPresserMotor; ++m)
        if (select == MotorSelect(m)) return m;
    return 0;
}

}  // namespace

uint8_t ReportOwedFor(const CommandFrame& f) {
    const int motor = motorOf(f[2]);
    if (motor == 0 || DecodeSteps(f[3], f[4]) <= 0) return 0;
    const bool second = (f[5] & DirectionBit(motor)) != 0;
    const uint8_t lead = f[0];
    switch (motor) {
        case kSelectorMotor: return lead == 29 && second ? 100 : 255;
        case kCarriageMotor: return lead == 27 && second ? 120 : 127;
        case kPickerMotor:
            // Only the runs towards home end on a report; the swing to the
            // right and the plain moves bring none.
            if (second) return 0;
            return lead == 7 ? 140 : lead == 63 ? 112 : 0;
        case kPresserMotor: return second ? 220 : 200;
        default: return 0;
    }
}

ReportTicket ReportLedger::frameSent(const CommandFrame& f) {
    // The reset line low stops every motor and forgets what they held; the
    // drivers switched off stop them where they stand; switched on again,
    // the board has ignored every frame sent meanwhile. None of it reports.
    const bool driversOn = (f[1] & kMotorsEnabledBit) != 0;
    if ((f[1] & kResetLineBit) == 0 || driversOn != driversOn_) forgive();
    driversOn_ = driversOn;
    if ((f[1] & kResetLineBit) == 0) return 0;

    const int motor = motorOf(f[2]);
    const int count = DecodeSteps(f[3], f[4]);
    if (motor == 0 || count <= 0) return 0;
    std::vector<Debt>& debts = owed_[static_cast<size_t>(motor)];
    const uint8_t code = ReportOwedFor(f);
    if (!debts.empty()) {
        // A motor still owing its report is taken as running: one step stops
        // it with no report, anything else waits for the move to end and
        // replaces a frame already waiting.
        if (count == 1) {
            debts.clear();
            return 0;
        }
        if (debts.size() > 1) debts.pop_back();
    }
    if (code == 0) return 0;
    const ReportTicket ticket = nextTicket_++;
    debts.push_back({code, ticket});
    return ticket;
}

std::optional<ReportTicket> ReportLedger::settle(uint8_t code) {
    std::optional<ReportTicket> oldest;
    std::vector<Debt>* from = nullptr;
    for (std::vector<Debt>& debts : owed_)
        for (const Debt& d : debts)
            if (d.code == code && (!oldest || d.ticket < *oldest)) {
                oldest = d.ticket;
                from = &debts;
            }
    if (!from) return std::nullopt;
    from->erase(std::find_if(from->begin(), from->end(), [&](const Debt& d) { return d.ticket == *oldest; }));
    return oldest;
}

bool ReportLedger::empty() const {
    return std::all_of(owed_.begin(), owed_.end(), [](const std::vector<Debt>& d) { return d.empty(); });
}

bool ReportLedger::owes(ReportTicket ticket) const {
    for (const std::vector<Debt>& debts : owed_)
        for (const Debt& d : debts)
            if (d.ticket == ticket) return true;
    return false;
}

void ReportLedger::forgive() {
    for (std::vector<Debt>& debts : owed_) debts.clear();
}

}  // namespace fretlox
