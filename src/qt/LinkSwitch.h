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
    }

private:
    FrameSink* link_ = nullptr;
};

}  // namespace fretlox
