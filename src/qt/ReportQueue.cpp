/*
 * Empties the queue into the listener, oldest byte first.
 */
#include "qt/ReportQueue.h"

namespace fretlox {

void ReportQueue::drain() {
    while (!pending_.empty()) {
        const uint8_t code = pending_.front();
        // Popped before the call, so a nested drain cannot repeat it.
        pending_.pop_front();
        if (listener_) listener_->onReport(code);
    }
}

}  // namespace fretlox
