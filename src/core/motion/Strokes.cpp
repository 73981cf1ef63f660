/*
 * Fills the wire's shared fields with a stroke's motor, count and direction, sends the frame and
 * rests the line; a lead of kCarriedLead, before or after, leaves the lead byte as it stands.
 */
#include "core/motion/Strokes.h"

#include "core/wire/Wire.h"

namespace fretlox {

void SendStroke(Wire& wire, const Stroke& stroke) { SendStroke(wire, stroke, stroke.steps); }

void SendStroke(Wire& wire, const Stroke& stroke, int steps) {
    FrameFields& f = wire.fields;
    if (stroke.lead != kCarriedLead) f.leadByte = stroke.lead;
    f.motorSelect = stroke.select();
    wire.setSteps(steps);
    f.directionByte = stroke.direction();
    wire.SendFrame();
    wire.rest();
    if (stroke.leadAfter != kCarriedLead) f.leadByte = stroke.leadAfter;
}

void PressStroke(Wire& wire) { SendStroke(wire, StrokeOf(StrokeId::Press)); }

void LiftStroke(Wire& wire, int steps) { SendStroke(wire, StrokeOf(StrokeId::Lift), steps); }

}  // namespace fretlox
