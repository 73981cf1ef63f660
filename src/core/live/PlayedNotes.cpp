/*
 * Turns each sent frame into note-offs and note-ons, carrying the presser state and the one
 * sounding pitch from frame to frame, so frames must be passed in the order they were sent.
 */
#include "core/live/PlayedNotes.h"

#include "core/motion/Pitch.h"
#include "core/wire/StrokeTable.h"

namespace fretlox {

std::vector<PlayedNote> PlayedNotes::frameSent(const CommandFrame& frame, const RobotBelief& belief) {
    std::vector<PlayedNote> notes;
    const Stroke* stroke = StrokeNamedBy(frame);
    if (!stroke) return notes;
    // Adds a note-off only if a pitch sounds, so repeated lifts or homing runs give no second one.
    const auto stop = [&] {
        if (sounding_) notes.push_back({false, *sounding_});
        sounding_.reset();
    };
    switch (stroke->id) {
        case StrokeId::Press: pressed_ = true; break;
        case StrokeId::Lift:
            pressed_ = false;
            stop();
            break;
        case StrokeId::SelectorHomingRun:
        case StrokeId::CarriageHomingRun:
        case StrokeId::PickerHomingRun:
            pressed_ = false;
            stop();
            break;
        case StrokeId::PickRight:
        case StrokeId::PickLeft: {
            const std::optional<double> selector = belief.position(kSelectorMotor);
            const std::optional<double> carriage = belief.position(kCarriageMotor);
            // Ends the old note before the positions are checked: a pick with either one unknown
            // still silences it but starts nothing.
            stop();
            if (!selector || !carriage) break;
            // String 1 at fret 3 gives 64 + 3 = 67 pressed, 64 lifted.
            const int pitch = SoundedPitch(StringAtSteps(*selector), FretAtSteps(*carriage), pressed_);
            notes.push_back({true, pitch});
            sounding_ = pitch;
            break;
        }
        case StrokeId::SelectorMove:
        case StrokeId::CarriageMove: break;
    }
    return notes;
}

void PlayedNotes::forget() {
    pressed_ = false;
    sounding_.reset();
}

}  // namespace fretlox
