// Report bytes from the board on their way to the handler, one at a time and
// in arrival order, for both links.
#pragma once

#include <cstdint>
#include <deque>

#include "core/wire/Ports.h"

namespace fretlox {

class ReportQueue {
public:
    void setListener(LinkListener* listener) { listener_ = listener; }
    LinkListener* listener() const { return listener_; }

    template <typename Bytes>
    void append(const Bytes& bytes) {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    }
    void append(uint8_t code) { pending_.push_back(code); }

    // A handler may open a modal box whose event loop brings more bytes and
    // drains again: they queue behind the ones not yet handed on, and the
    // inner drain hands on the rest, so the order holds.
    void drain();
    // Bytes from a line that has been reopened are no longer wanted.
    void clear() { pending_.clear(); }

private:
    std::deque<uint8_t> pending_;
    LinkListener* listener_ = nullptr;
};

}  // namespace fretlox
