// What the robot's reports tell the player of the current mode (the song
// player in automatic mode, the manual player in manual mode): one interface,
// so a report reaches the player without asking which mode it is.
#pragma once

namespace fretlox {

class ModePlayer {
public:
    // Both moves of the join have reported: the mechanism stands at the target.
    virtual void joined() = 0;
    // Report 220: the presser is down.
    virtual void pressed() = 0;
    // The picker may go again.
    virtual void plucked() = 0;
    // A press is out and its 220 not yet in.
    virtual bool pressPending() const = 0;

protected:
    ~ModePlayer() = default;
};

}  // namespace fretlox
