#include "import/LiveTimes.h"

#include "import/Fingering.h"

namespace fretlox {

namespace {

FretPlace placeOf(Place place) { return {place.fret, place.string}; }

}  // namespace

LiveTimes::LiveTimes(const RobotSettings& settings, SimulatedBoard::Rates rates)
    : times_(rates, StrokeMode::Quick, settings.swingMs, settings.quickLiftSteps),
      // A song's first note on fret 1 is pressed from the presser's top.
      pressedSteps_(times_.after(RobotState{}, {1, 1}).presserSteps),
      liftedSteps_(times_.liftedFrom(pressedSteps_)) {}

std::vector<Place> LiveTimes::placesOf(int key) const {
    std::vector<Place> places;
    for (FretPlace place : PlacesOf(key))
        places.push_back({static_cast<int16_t>(place.fret), static_cast<int16_t>(place.string)});
    return places;
}

// A live note is a quick-stroke note of no length: the pick goes as soon as
// the robot stands. Unlike a song note, it may start with the presser lifted
// by a note-off: nothing lifts then, and its own fret is pressed again.
double LiveTimes::pluckAfterMs(const LiveStand& stand, Place to) const {
    RobotState state;
    state.at = placeOf(stand.at);
    state.first = false;
    state.pickRight = stand.pickRight;
    state.presserSteps = stand.pressed ? pressedSteps_ : stand.presserTop ? 0 : liftedSteps_;
    int64_t standMs = 0;
    if (stand.pressed || to.fret == 0) {
        standMs = times_.standAfterStartMs(state, placeOf(to));
    } else if (to.fret != stand.at.fret) {
        // As a song's first note: no lift before the move, a press after it.
        state.first = true;
        standMs = times_.standAfterStartMs(state, placeOf(to));
    } else {
        // The selector's move, then the press where the carriage stands. Both
        // are timed from fret 0, which shares fret 1's place: the selector
        // alone from fret 0 to fret 0, the press alone from fret 0 to fret 1.
        RobotState open = state;
        open.at = {0, stand.at.string};
        if (to.string != stand.at.string) standMs += times_.standAfterStartMs(open, {0, to.string});
        open.at = {0, to.string};
        standMs += times_.standAfterStartMs(open, {1, to.string});
    }
    return static_cast<double>(standMs) + times_.pluckAfterPickMs();
}

double LiveTimes::freeAfterPluckMs(bool pickedRight) const {
    return static_cast<double>(times_.nextNoteAfterPickMs(pickedRight)) - times_.pluckAfterPickMs();
}

}  // namespace fretlox
