// Every kind of run the console asks of a motor, in one table that the
// frames' builders and their readers share, as one message table serves an
// encoder and a decoder alike: the frame bytes a run fixes (its motor, its
// count, its direction, its lead where it sets one), the report the board
// sends when it ends, and the operator's word for it. The strokes and moves
// are built from it (core/motion), the ledger owes a frame's report by it
// (ReportOwedFor), the traffic monitor names a frame by it, and the
// importer's model of the robot's times counts its steps and waits by it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/wire/CommandFrame.h"

namespace fretlox {

// The presser's travel from its top down to the string, where the board
// stops a press.
inline constexpr int kPresserTravelSteps = 219;
// A run the board ends itself, at a switch or at home: its count only has to
// be long.
inline constexpr int kRunToStopSteps = 25344;

enum class StrokeId {
    SelectorHomingRun,  // homing stage 1: to the selector's switch
    SelectorMove,       // across the strings
    CarriageHomingRun,  // homing stage 2: to the carriage's switch
    CarriageMove,       // along the neck
    PickerHomingRun,    // homing stage 3: the picker home
    PickRight,          // the swing across the string to the right
    PickLeft,           // ... and back home to the left
    Press,              // the presser down onto the string
    Lift,               // ... and up off it
};

// Which way a run turns its motor: with the motor's direction bit clear
// (its first sense) or set (its second), or either way.
enum class Sense : uint8_t { First, Second, Either };

// The run goes out with the lead byte the last sender left.
inline constexpr int16_t kCarriedLead = -1;
// A plain move: the board reports its end and no tick for each step. Quick
// songs send their moves and strokes with it, so the line back carries only
// the end reports the player waits for.
inline constexpr int16_t kQuietLead = 1;

struct Stroke {
    StrokeId id;
    int motor;
    int16_t lead;  // kCarriedLead: whatever the fields hold
    Sense sense;
    // The count it goes out with; 0: the move's own.
    int steps;
    // Only that count makes a frame this stroke in the operator's words; a
    // lift is a lift however far the robot's settings raise the presser.
    bool countNames;
    uint8_t report;  // what the board sends when it ends; 0: nothing
    const char* words;     // the operator's name for it; nullptr: it is told by its motion
    const char* outcome;   // told instead of its motion; nullptr: its motion
    int16_t leadAfter;     // the lead it leaves the next sender; kCarriedLead: untouched

    constexpr int16_t select() const { return MotorSelect(motor); }
    // The direction byte it goes out with; a run of either sense sets its own.
    constexpr int16_t direction() const {
        return sense == Sense::Second ? static_cast<int16_t>(kFirstSense | DirectionBit(motor)) : kFirstSense;
    }
};

// The board answers a run by its motor, its lead and its sense, whatever the
// count: a homing run reports its stage, a move its end, a swing home the
// picker's 112; the swing to the right, a lead-31 picker move and a one-step
// stop report nothing. The first row a frame fits is the one it is taken
// for, so within a motor a row with a fixed lead comes before the catch-all.
inline constexpr std::array<Stroke, 9> kStrokes{{
    // id                         motor           lead          sense          steps                countNames report words         outcome             leadAfter
    {StrokeId::SelectorHomingRun, kSelectorMotor, 29,           Sense::Second, kRunToStopSteps,     false,     100,   nullptr,      nullptr,            kCarriedLead},
    {StrokeId::SelectorMove,      kSelectorMotor, kCarriedLead, Sense::Either, 0,                   false,     255,   nullptr,      nullptr,            kCarriedLead},
    {StrokeId::CarriageHomingRun, kCarriageMotor, 27,           Sense::Second, kRunToStopSteps,     false,     120,   nullptr,      nullptr,            kCarriedLead},
    {StrokeId::CarriageMove,      kCarriageMotor, kCarriedLead, Sense::Either, 0,                   false,     127,   nullptr,      nullptr,            kCarriedLead},
    {StrokeId::PickerHomingRun,   kPickerMotor,   7,            Sense::First,  kRunToStopSteps,     false,     140,   nullptr,      nullptr,            kCarriedLead},
    {StrokeId::PickRight,         kPickerMotor,   63,           Sense::Second, 29,                  true,      0,     "pick right", nullptr,            31},
    {StrokeId::PickLeft,          kPickerMotor,   63,           Sense::First,  kRunToStopSteps,     true,      112,   "pick left",  "picker back home", 31},
    {StrokeId::Press,             kPresserMotor,  kCarriedLead, Sense::Second, kPresserTravelSteps, true,      220,   "press",      nullptr,            kCarriedLead},
    // The full lift leaves the presser 20 steps short of its top.
    {StrokeId::Lift,              kPresserMotor,  kCarriedLead, Sense::First,  199,                 false,     200,   "lift",       nullptr,            kCarriedLead},
}};

constexpr const Stroke& StrokeOf(StrokeId id) { return kStrokes[static_cast<size_t>(id)]; }

// The row the board takes a frame for: the first whose motor, lead and sense
// the frame carries. Nothing for a frame that moves no motor (no motor
// selected, or no steps) or that no row holds.
const Stroke* StrokeTakenFor(const CommandFrame& frame);
// The stroke the operator reads a frame as: the row it is taken for, when
// that row has words and the frame its count where the count names it.
const Stroke* StrokeNamedBy(const CommandFrame& frame);

}  // namespace fretlox
