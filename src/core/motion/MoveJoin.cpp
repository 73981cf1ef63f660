#include "core/motion/MoveJoin.h"

#include <cstdlib>

#include "core/motion/Positions.h"
#include "core/wire/StrokeTable.h"

namespace fretlox {

MoveOutcome MoveJoin::PlanMove(Place from, Place to) {
    FrameFields& f = wire_.fields;
    const int fretDelta = FretPosition(to.fret) - FretPosition(from.fret);
    const int stringDelta = StringPosition(to.string) - StringPosition(from.string);
    const bool fretSame = to.fret == from.fret;
    const bool stringSame = to.string == from.string;

    // A change of number with no steps to make (0 and 1 share a position)
    // gets no report from the board, so that axis counts as finished now; an
    // axis that moves waits for its report even when no lift (and so no 200)
    // cleared the last join, as after an open-string note.
    fretDone_ = fretSame || fretDelta == 0;
    stringDone_ = stringSame || stringDelta == 0;

    // The fields are set even when nothing goes out: the next frame carries them.
    f.motorSelect = StrokeOf(StrokeId::CarriageMove).select();
    f.directionByte = fretDelta < 0 ? kFirstSense : DirectionBit(kCarriageMotor);
    wire_.setSteps(std::abs(fretDelta));
    if (fretDelta != 0) wire_.SendFrame();

    f.motorSelect = StrokeOf(StrokeId::SelectorMove).select();
    f.directionByte = stringDelta < 0 ? DirectionBit(kSelectorMotor) : kFirstSense;
    wire_.setSteps(std::abs(stringDelta));
    if (stringDelta != 0) wire_.SendFrame();

    wire_.setSteps(0);

    if (fretSame && stringSame) return MoveOutcome::NothingMoves;
    // A number changed but nothing was sent: no report will complete the pair.
    if (fretDelta == 0 && stringDelta == 0) return MoveOutcome::Joined;
    moving_ = true;
    return MoveOutcome::Moving;
}

bool MoveJoin::OnMoveReport(int code) {
    if (code == StrokeOf(StrokeId::SelectorMove).report)
        stringDone_ = true;
    else
        fretDone_ = true;
    const bool joined = moving_ && stringDone_ && fretDone_;
    if (joined) moving_ = false;
    return joined;
}

void MoveJoin::OnLiftDone() {
    // A lift queued behind a press reports late, when the move after it may
    // already be under way: its 200 must not undo that move's reports.
    if (!moving_) clear();
}

}  // namespace fretlox
