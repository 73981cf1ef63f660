// What a robot played, foretold from the frames sent to it, since a real
// robot reports no plucks: a pick sounds the string under the picker,
// stopped at the carriage's fret when the presser is down, and a lift damps
// it. The simulated board's own string events are the truth it is held to.
#pragma once

#include <optional>
#include <vector>

#include "core/motion/RobotBelief.h"
#include "core/wire/CommandFrame.h"

namespace fretlox {

struct PlayedNote {
    bool on;    // a pluck's note-on, or a damp's note-off
    int pitch;  // MIDI key
    bool operator==(const PlayedNote&) const = default;
};

class PlayedNotes {
public:
    // A frame as it went out, with the robot as the console believes it
    // stands once the frame is taken: the notes it starts or stops.
    std::vector<PlayedNote> frameSent(const CommandFrame& frame, const RobotBelief& belief);
    // Another robot, or the same one homed again: nothing sounds.
    void forget();

private:
    bool pressed_ = false;
    std::optional<int> sounding_;
};

}  // namespace fretlox
