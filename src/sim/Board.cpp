/*
 * Sorts line bytes one at a time into frames and dropped runs for the caller's list, while the
 * count carries over between calls.
 */
#include "sim/Board.h"

#include <utility>

namespace fretlox {

std::optional<CommandFrame> FrameCounter::take(uint8_t byte, int64_t landsUs, std::vector<FramedBytes>& read) {
    if (lostCount_) {
        // A skip that goes on into a new, empty list gets its own entry there.
        if (read.empty() || read.back().kind != FramedBytes::Kind::Skipped)
            read.push_back({FramedBytes::Kind::Skipped, landsUs, {}});
        read.back().bytes.push_back(byte);
        read.back().atUs = landsUs;
        lostCount_ = byte != 0;
        return std::nullopt;
    }
    framing_[filled_++] = byte;
    if (filled_ < framing_.size()) return std::nullopt;
    filled_ = 0;
    std::vector<uint8_t> whole(framing_.begin(), framing_.end());
    if (framing_.back() != 0) {
        // The eighth byte is dropped with its group, so skipping starts at the ninth.
        lostCount_ = true;
        read.push_back({FramedBytes::Kind::LostCount, landsUs, std::move(whole)});
        return std::nullopt;
    }
    read.push_back({FramedBytes::Kind::Frame, landsUs, std::move(whole)});
    return framing_;
}

}  // namespace fretlox
