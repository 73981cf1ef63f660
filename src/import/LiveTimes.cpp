#include "import/LiveTimes.h"

#include "import/Fingering.h"

namespace fretlox {

namespace {

FretPlace placeOf(Place place) { return {place.fret, place.string}; }

}  // namespace

LiveTimes::LiveTimes(const RobotSettings& settings, SimulatedBoard::Rates rates)
    // The live player's frames carry the lead of the manual mode, which
    // reports every step.
    : times_(rates, StrokeMode::Quick, settings.swingMs, settings.quickLiftSteps, true),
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
// the robot stands. Unlike a song note, its lift goes with its start rather
// than after the pick before, and it may start with the presser lifted by a
// note-off: nothing lifts then, and a fretted place is pressed again.
double LiveTimes::pluckAfterMs(const LiveStand& stand, Place to) const {
    RobotState state;
    state.at = placeOf(stand.at);
    state.first = false;
    state.pickRight = stand.pickRight;
    state.presserSteps = stand.pressed ? pressedSteps_ : stand.presserTop ? 0 : liftedSteps_;
    int64_t standMs = 0;
    if (stand.pressed && placeOf(to) != state.at) {
        standMs = times_.liftDoneAfterMs(pressedSteps_);
        state.presserSteps = liftedSteps_;
    }
    standMs += times_.standAfterStartMs(state, placeOf(to));
    return static_cast<double>(standMs) + times_.pluckAfterPickMs();
}

double LiveTimes::freeAfterPluckMs(bool pickedRight) const {
    return static_cast<double>(times_.nextNoteAfterPickMs(pickedRight)) - times_.pluckAfterPickMs();
}

}  // namespace fretlox
