// The console's one frame sink, standing for whichever link start-up ended
// with: the serial port, the simulated board, or none.
#pragma once

#include <functional>

#include "core/wire/Ports.h"

namespace fretlox {

class LinkSwitch : public FrameSink {
public:
    void use(FrameSink* link) { link_ = link; }
    FrameSink* current() const { return link_; }
    void write(const CommandFrame& frame) override {
        if (link_) link_->write(frame);
        if (sent_) sent_();
    }
    // Told after every frame, for a view of the console's belief.
    void setOnSent(std::function<void()> sent) { sent_ = std::move(sent); }

private:
    FrameSink* link_ = nullptr;
    std::function<void()> sent_;
};

}  // namespace fretlox
