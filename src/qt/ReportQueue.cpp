#include "qt/ReportQueue.h"

namespace fretlox {

void ReportQueue::drain() {
    while (!pending_.empty()) {
        const uint8_t code = pending_.front();
        pending_.pop_front();
        if (handler_) handler_(code);
    }
}

}  // namespace fretlox
