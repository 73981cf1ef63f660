/*
 * Sends the presser's two strokes, each as one frame: motor, steps and direction go into the
 * wire's shared fields before SendFrame, and rest() follows the send.
 */
#include "core/motion/Strokes.h"

#include "core/wire/Wire.h"

namespace fretlox {
namespace {

void presserStroke(Wire& wire, int steps, int16_t direction) {
    wire.fields.motorSelect = kSelectPresser;
    wire.setSteps(steps);
    wire.fields.directionByte = direction;
    wire.SendFrame();
    wire.rest();
}

}  // namespace

void PressStroke(Wire& wire) { presserStroke(wire, kPressSteps, kFirstSense | DirectionBit(kPresserMotor)); }

void LiftStroke(Wire& wire, int steps) { presserStroke(wire, steps, kFirstSense); }

}  // namespace fretlox
