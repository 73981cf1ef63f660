// The four-stage homing conversation that brings selector, carriage and
// picker to their end switches and declares the robot ready to play.
#pragma once

#include <string>

#include "core/Messages.h"
#include "core/View.h"
#include "core/wire/StrokeTable.h"
#include "core/wire/Wire.h"

namespace fretlox {

inline constexpr int kHomingStartDelayMs = 800;

class Homing {
public:
    Homing(Wire& wire, Timers& timers, View& view) : wire_(wire), timers_(timers), view_(view) {}

    // "Initialize": gives up any run under way and homes as soon as the robot
    // owes no report, that is, once every motor has ended its move or must
    // have ended it.
    void request();
    // After every event: a requested homing starts once nothing is owed.
    void startOnceStill();
    void waitedTooLong();  // HomingAfterMoves expired: the moves must be over
    bool waitingForMoves() const { return waiting_; }

    void StartHoming();
    void HomingStage1();  // its timer: the presser has lifted
    void HomingStage(int code);  // 100, 120, 140
    // 101, 121, 141: the stage's run found no switch; the homing ends unfinished.
    void switchMissing(int code);
    // Report 127 that ends homing; true when this call declared the robot
    // ready. The box runs a nested event loop on a real screen, so the same
    // report may arrive again before it closes: one box only.
    bool complete(bool withBox = true);

    // A mode change, a new homing request or a song's end: home again first.
    void forget() { initialised_ = false; }
    // A run given up answers none of its late reports.
    void abandon() {
        waiting_ = false;
        timers_.stop(TimerId::HomingAfterMoves);
        giveUpRun();
    }
    // What the operator reads while the request waits; empty when it does not.
    std::string waitText();

    bool initialised() const { return initialised_; }
    // The stage (1..4) whose report the conversation waits for; 0: none.
    int awaitedStage() const { return awaitedStage_; }
    bool awaitingFinal() const { return awaitedStage_ == 4; }
    // The completion box is open: the last report came, the operator reads it.
    bool announcing() const { return boxOpen_; }
    // The one report the run under way answers next: the one its last stage
    // made owed. Any other report with the same code (a duplicate, a late
    // one of an earlier run, the end of a move owed before it) is not its own.
    bool owns(ReportTicket ticket) const { return awaited_ != 0 && ticket == awaited_; }

private:
    void giveUpRun() {
        initialised_ = false;
        awaitedStage_ = 0;
        awaited_ = 0;
    }
    ReportTicket send(int16_t select, int steps, int16_t direction);
    // A homing run as the stroke table has it; its lead is the stage's, set before.
    ReportTicket sendRun(StrokeId id);
    // Waits for the last debt to fall due; false when nothing is owed.
    bool armWait();

    Wire& wire_;
    Timers& timers_;
    View& view_;
    bool initialised_ = false;
    bool boxOpen_ = false;
    bool waiting_ = false;  // requested, and the robot still owes reports
    int awaitedStage_ = 0;
    ReportTicket awaited_ = 0;
};

}  // namespace fretlox
