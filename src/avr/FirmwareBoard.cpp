#include "avr/FirmwareBoard.h"

#include <algorithm>

namespace fretlox {

FirmwareBoard::FirmwareBoard(std::unique_ptr<AvrBoard> avr) : avr_(std::move(avr)) {
    nowUs_ = usOf(avr_->cycle());
}

std::unique_ptr<FirmwareBoard> FirmwareBoard::load(const std::string& elfPath, std::string* whyNot) {
    auto avr = AvrBoard::load(elfPath, whyNot);
    if (!avr) return nullptr;
    return std::make_unique<FirmwareBoard>(std::move(avr));
}

std::vector<FramedBytes> FirmwareBoard::receiveBytes(std::span<const uint8_t> bytes, int64_t atUs) {
    std::vector<FramedBytes> read;
    const uint64_t at = AvrBoard::cyclesOfUs(static_cast<double>(std::max(atUs, nowUs_)));
    // The firmware does its own counting; this is the line's view of it,
    // the same for every board, for the log.
    for (const uint8_t byte : bytes) framing_.take(byte, usOf(avr_->sendAt(at, byte)), read);
    return read;
}

std::vector<BoardReport> FirmwareBoard::advanceTo(int64_t atUs) {
    if (atUs > nowUs_ && !stopped_) {
        nowUs_ = atUs;
        if (!avr_->runTo(AvrBoard::cyclesOfUs(static_cast<double>(atUs)))) stopped_ = "the firmware stopped or crashed";
        for (const AvrBoard::Report& r : avr_->takeReports()) onTheLine_.push_back({usOf(r.cycle), r.code});
        // Nothing here wants each step; left, they would pile up for good.
        avr_->takeSteps();
    }
    std::vector<BoardReport> out;
    while (!onTheLine_.empty() && onTheLine_.front().atUs <= atUs) {
        out.push_back(onTheLine_.front());
        onTheLine_.pop_front();
    }
    return out;
}

std::optional<int64_t> FirmwareBoard::nextReportUs() const {
    if (!onTheLine_.empty()) return onTheLine_.front().atUs;
    if (stopped_) return std::nullopt;
    return nowUs_ + kLookAgainUs;
}

double FirmwareBoard::position(int motor, int64_t) const {
    if (motor < 1 || motor > 4) return 0;
    return avr_->position(motor);
}

}  // namespace fretlox
