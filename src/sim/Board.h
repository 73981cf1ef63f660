// What the console, a pty server or a comparison needs of a robot board,
// whichever board it is: the model (SimulatedBoard) or the firmware in the
// emulator (FirmwareBoard, src/avr). Bytes go in at a time, the clock is
// moved on from outside, reports come out stamped with their arrival at the
// console. Every time is in microseconds from the board's power-on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/wire/CommandFrame.h"

namespace fretlox {

struct BoardReport {
    int64_t atUs;
    uint8_t code;
};

// What a board made of bytes from the line, in the order they came.
struct FramedBytes {
    enum class Kind {
        Frame,      // eight bytes, the eighth 0: acted on once the last has landed
        LostCount,  // eight bytes whose eighth is not 0: the board has lost count and drops them
        Skipped,    // dropped after a lost count, up to and including the next 0
    };
    Kind kind;
    int64_t atUs;  // when the last of them lands
    std::vector<uint8_t> bytes;
};

class Board {
public:
    virtual ~Board() = default;

    // Bytes the console starts sending at atUs (never earlier than the
    // board's clock), each a byte's time on the line behind the one before.
    // Returns how the line's bytes fall into frames, as every board counts
    // them (FrameCounter).
    virtual std::vector<FramedBytes> receiveBytes(std::span<const uint8_t> bytes, int64_t atUs) = 0;
    // A frame's eight bytes, read like any others: after a stray byte it is
    // not the frame the board acts on.
    void receive(const CommandFrame& frame, int64_t atUs) { receiveBytes(frame, atUs); }
    // Moves the clock on to atUs and returns the reports that have reached
    // the console by then, in order.
    virtual std::vector<BoardReport> advanceTo(int64_t atUs) = 0;
    // When to move the clock on to for the next report: no later than it
    // can arrive. A board that cannot tell ahead (a firmware) names a time
    // soon after its clock, again and again; nothing once it has nothing more
    // to say, or has stopped.
    virtual std::optional<int64_t> nextReportUs() const = 0;
    // The board's clock: as far as it has run.
    virtual int64_t nowUs() const = 0;
    // Where motor 1..4 stands at atUs, in steps (0 for any other motor). A
    // board that cannot tell ahead answers for its own clock.
    virtual double position(int motor, int64_t atUs) const = 0;
    // Why the board has stopped for good (a firmware that crashed): it then
    // makes no more reports. Nothing while it runs.
    virtual std::optional<std::string> stopped() const { return std::nullopt; }
};

// How every board counts the line's bytes into frames: eight bytes whose
// eighth is 0 are a frame; eight whose eighth is not mean the count was
// lost, and the board drops bytes up to and including the next 0 and counts
// afresh from the byte after it.
class FrameCounter {
public:
    // One byte, landing at landsUs, added to what has been read; the frame
    // it completes, if it does.
    std::optional<CommandFrame> take(uint8_t byte, int64_t landsUs, std::vector<FramedBytes>& read);

private:
    CommandFrame framing_{};
    size_t filled_ = 0;
    bool lostCount_ = false;
};

}  // namespace fretlox
