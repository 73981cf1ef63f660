#include "core/motion/ManualPlayer.h"

namespace fretlox {

void ManualPlayer::enter() {
    current_ = {0, 0};
    firstPress_ = true;
    view_.edit().manualPosition = {0, 0};
}

void ManualPlayer::play(int fret, int row, bool initialised) {
    if (fret < 1 || fret > kFretColumns || row < 0 || row >= kStringRows) return;
    if (underWay_) {
        held_ = Click{fret, row};
        return;
    }
    if (!initialised) {
        view_.warn(kInitialiseFirstText, kInitialiseFirstTitle);
        return;
    }
    target_ = {static_cast<int16_t>(fret), static_cast<int16_t>(kStringRows - row)};
    underWay_ = true;
    leaveFret();
}

void ManualPlayer::leaveFret() {
    if (target_.fret == 1 && firstPress_) press();
    firstPress_ = false;
    if (target_.fret == current_.fret) {
        PlanManualMove();
        return;
    }
    if (current_.fret != 0) LiftStroke(wire_);
    timers_.arm(TimerId::ManualMoveAfterLift, kLiftSettleMs);
}

void ManualPlayer::lifted() {
    timers_.stop(TimerId::ManualMoveAfterLift);
    PlanManualMove();
}

void ManualPlayer::PlanManualMove() {
    switch (join_.PlanMove(current_, target_)) {
        case MoveOutcome::NothingMoves:
            if (!pressPending_) timers_.arm(TimerId::ManualPick, kPickWhenNothingMovedMs);
            break;
        case MoveOutcome::Joined: joined(); break;
        case MoveOutcome::Moving: break;
    }
}

// The mechanism stands where it was sent: press when the fret changed,
// otherwise go straight on to the pick.
void ManualPlayer::joined() {
    const bool fretUnchanged = target_.fret == current_.fret;
    current_ = target_;
    view_.edit().manualPosition = {current_.fret, current_.string};
    if (!fretUnchanged)
        press();
    else if (!pressPending_)
        timers_.arm(TimerId::ManualPick, kPickAfterPressMs);
}

void ManualPlayer::press() {
    PressStroke(wire_);
    pressPending_ = true;
}

// Plucked before its press lands, a note would sound the open string; a 220
// no click asked for plucks nothing.
void ManualPlayer::pressed() {
    if (!pressPending_) return;
    pressPending_ = false;
    if (join_.moving()) return;  // the join's last report plucks
    timers_.arm(TimerId::ManualPick, kPickAfterPressMs);
}

void ManualPlayer::pick(bool initialised) {
    timers_.stop(TimerId::ManualPick);
    picker_.DoPick();
    underWay_ = false;
    if (!held_) return;
    const Click click = *held_;
    held_.reset();
    play(click.fret, click.row, initialised);
}

}  // namespace fretlox
