/*
 * Turns predicted note starts into one duration per note and sums them from a given note to the
 * end. startNote() runs as each note begins: it records the tempo and compares elapsed with
 * predicted time. The resulting ratio stays in force for later fromNoteStart() calls.
 */
#include "core/song/TimeLeft.h"

#include <algorithm>
#include <cmath>

namespace fretlox {
namespace {

// Early on a few milliseconds of difference would swing the correction.
constexpr int64_t kTrustObservedAfterMs = 2000;

}  // namespace

int64_t ScaledLengthMs(int lengthMs, int tempoPercent) {
    if (tempoPercent <= 0) tempoPercent = 100;
    return std::max<int64_t>(1, std::llround(lengthMs * 100.0 / tempoPercent));
}

std::string FormatMinutes(int64_t ms) {
    // Adding 999 before dividing rounds up: 64001 ms becomes 65 s, shown as 1:05.
    const int64_t seconds = (std::max<int64_t>(0, ms) + 999) / 1000;
    const int64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

TimeLeft::TimeLeft(const SongPrediction& prediction, std::vector<int> lengthsMs) : lengthsMs_(std::move(lengthsMs)) {
    const auto& starts = prediction.noteStartMs;
    // Leaves durationsMs_ empty, so known() stays false and both time queries return 0.
    if (starts.empty() || starts.size() != lengthsMs_.size()) return;
    for (size_t i = 0; i < starts.size(); ++i) {
        const int64_t next = i + 1 < starts.size() ? starts[i + 1] : prediction.endMs;
        durationsMs_.push_back(std::max<int64_t>(0, next - starts[i]));
    }
    durationsMs_.front() += starts.front();  // the wait before the first note counts with it
}

int64_t TimeLeft::durationAt(int k, int tempoPercent) const {
    const size_t i = static_cast<size_t>(k - 1);
    const int length = lengthsMs_[i];
    // Only the note's length follows the tempo: 1300 ms holding a 1000 ms length gives 800 at 200
    // %.
    return durationsMs_[i] - ScaledLengthMs(length, 100) + ScaledLengthMs(length, tempoPercent);
}

int64_t TimeLeft::fromNoteStart(int k, int tempoPercent) const {
    if (!known() || k < 1) return 0;
    int64_t ms = 0;
    for (int i = k; i <= static_cast<int>(durationsMs_.size()); ++i) ms += durationAt(i, tempoPercent);
    return std::llround(ms * ratio_);
}

int64_t TimeLeft::startNote(int k, int tempoPercent, int64_t elapsedMs) {
    if (!known() || k < 1 || k > static_cast<int>(durationsMs_.size())) return 0;
    // Growing gives skipped notes this tempo; going back to an earlier note drops the later
    // entries.
    tempoUsed_.resize(static_cast<size_t>(k), tempoPercent);
    tempoUsed_[static_cast<size_t>(k - 1)] = tempoPercent;
    int64_t predicted = 0;
    for (int i = 1; i < k; ++i) predicted += durationAt(i, tempoUsed_[static_cast<size_t>(i - 1)]);
    // 11000 ms elapsed over 10000 predicted gives 1.1; the threshold also rules out dividing by
    // zero.
    ratio_ = predicted >= kTrustObservedAfterMs ? static_cast<double>(elapsedMs) / predicted : 1.0;
    return fromNoteStart(k, tempoPercent);
}

}  // namespace fretlox
