// The firmware in the emulator as a Board: what the console, the pty server
// and the conformance runner need of any board, in microseconds, over the
// emulator's cycles.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avr/AvrBoard.h"
#include "sim/Board.h"

namespace fretlox {

class FirmwareBoard : public Board {
public:
    // How soon after its clock the firmware is looked at again for reports:
    // it cannot be asked ahead, only run. A report is then taken at most this
    // late, as the console's event loop takes one at the next whole
    // millisecond.
    static constexpr int64_t kLookAgainUs = 1000;

    explicit FirmwareBoard(std::unique_ptr<AvrBoard> avr);
    // The ELF in a fresh emulator; null, with the reason, if it will not load.
    static std::unique_ptr<FirmwareBoard> load(const std::string& elfPath, std::string* whyNot);

    std::vector<FramedBytes> receiveBytes(std::span<const uint8_t> bytes, int64_t atUs) override;
    std::vector<BoardReport> advanceTo(int64_t atUs) override;
    std::optional<int64_t> nextReportUs() const override;
    int64_t nowUs() const override { return nowUs_; }
    // Where the STEP pulses have taken the motor by the emulator's clock.
    double position(int motor, int64_t atUs) const override;
    std::optional<std::string> stopped() const override { return stopped_; }

    const AvrBoard& avr() const { return *avr_; }
    AvrBoard& avr() { return *avr_; }

private:
    static int64_t usOf(uint64_t cycle) { return std::llround(AvrBoard::usOfCycles(cycle)); }

    std::unique_ptr<AvrBoard> avr_;
    FrameCounter framing_;
    // Sent by the UART but not yet through to the console, at the end of a
    // run: stamped with their stop bit, which may fall past the run's end.
    std::deque<BoardReport> onTheLine_;
    int64_t nowUs_ = 0;
    std::optional<std::string> stopped_;
};

}  // namespace fretlox
