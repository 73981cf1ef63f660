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
    // Report 200 of a lift the player waits for before it moves; a player
    // that moves on a timer after its lifts waits for none.
    virtual void liftReported() {}
    virtual bool liftAwaited() const { return false; }

protected:
    ~ModePlayer() = default;
};

}  // namespace fretlox
