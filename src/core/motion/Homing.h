// The four-stage homing conversation that brings selector, carriage and
// picker to their end switches and declares the robot ready to play.
#pragma once

#include "core/Messages.h"
#include "core/wire/Wire.h"

namespace fretlox {

inline constexpr int kHomingStartDelayMs = 800;
inline constexpr int kHomingRunSteps = 25344;

class Homing {
public:
    Homing(Wire& wire, Timers& timers, Console& console) : wire_(wire), timers_(timers), console_(console) {}

    void StartHoming();
    void HomingStage1();  // its timer: the presser has lifted
    void HomingStage(int code);  // 100, 120, 140
    // Report 127 that ends homing; true when this call declared the robot
    // ready. The box runs a nested event loop on a real screen, so the same
    // report may arrive again before it closes: one box only.
    bool complete(bool withBox = true);

    // A mode change, a new homing request or a song's end: home again first.
    void forget() { initialised_ = false; }
    void abandon() {
        awaitingFinal_ = false;
        initialised_ = false;
        awaitedStage_ = 0;
    }

    bool initialised() const { return initialised_; }
    // The stage (1..4) whose report the conversation waits for; 0: none.
    int awaitedStage() const { return awaitedStage_; }
    bool awaitingFinal() const { return awaitingFinal_; }

private:
    void send(int16_t select, int steps, int16_t direction);

    Wire& wire_;
    Timers& timers_;
    Console& console_;
    bool initialised_ = false;
    bool awaitingFinal_ = false;
    bool boxOpen_ = false;
    int awaitedStage_ = 0;
};

}  // namespace fretlox
