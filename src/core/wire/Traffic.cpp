/*
 * Turns command frames and report codes into short lines of text, working only from the arguments
 * and keeping no state between calls. For a frame, the origin in the context picks the wording,
 * since the same bytes can be sent for different reasons. Where the origin alone doesn't settle
 * it, the stroke table is asked for a name, and a frame it doesn't know is spelled out from its
 * motor, step and direction bytes. For a report, the route picks the wording and the code fills in
 * the details.
 */
#include "core/wire/Traffic.h"

#include "core/wire/StrokeTable.h"

namespace fretlox {
namespace {

std::string steps(int n) { return std::to_string(n) + (n == 1 ? " step" : " steps"); }

// The select byte for motor m is 2^m + 1, so 3, 5, 9 and 17 give motors 1 to 4. Every other value
// gives 0, which motion() words as "no motor".
int motorOf(uint8_t select) {
    for (int m = 1; m <= 4; ++m)
        if (select == (1 << m) + 1) return m;
    return 0;
}

// The move the bytes ask for, by motor.
std::string motion(const CommandFrame& f) {
    const int m = motorOf(f[2]);
    const int n = DecodeSteps(f[3], f[4]);
    // Each motor has its own direction bit, at the position of its number: motor 2 tests the bit
    // worth 4. With m at 0 the result goes unused.
    const bool second = (f[5] & (1 << m)) != 0;
    switch (m) {
        case 1: return "selector " + steps(n) + (second ? ", towards string 1" : ", towards string 6");
        case 2: return "carriage " + steps(n) + (second ? ", towards fret 12" : ", towards fret 1");
        case 3: return "picker " + steps(n) + (second ? ", right" : ", left");
        case 4: return "presser " + steps(n) + (second ? ", down" : ", up");
        default: return "select " + std::to_string(f[2]) + ", no motor";
    }
}

// The strokes by what they do, in the operator's words, as the stroke table
// names them.
std::string stroke(const CommandFrame& f) {
    const Stroke* named = StrokeNamedBy(f);
    if (!named) return motion(f);
    // A named stroke may have no outcome text; the decoded move then follows its name, so the
    // pointer is tested before use.
    return std::string(named->words) + ": " + (named->outcome ? named->outcome : motion(f));
}

// A stage's frames go out with the lead of its run: stage 2's with the
// carriage's, stage 3's with the picker's; stage 4's with the lead the song
// frames share.
std::string homingStage(const CommandFrame& f) {
    if (f[0] == StrokeOf(StrokeId::CarriageHomingRun).lead) return "homing stage 2: " + motion(f);
    if (f[0] == StrokeOf(StrokeId::PickerHomingRun).lead) return "homing stage 3: " + motion(f);
    if (f[0] == 31) return "homing stage 4: " + motion(f);
    return motion(f);
}

}  // namespace

std::string DescribeFrame(const CommandFrame& f, const FrameContext& context) {
    const std::string control = "control " + std::to_string(f[1]);
    switch (context.origin) {
        // A select byte of 1 goes unmentioned; any other is spelled out.
        case Origin::StartUp: return "start-up: " + control + (f[2] == 1 ? "" : ", select " + std::to_string(f[2]));
        // The bit worth 2 in the control byte decides the wording: 3 reads as on, 1 as off.
        case Origin::EnableMotors: return "enable motors: " + control + ((f[1] & 2) ? " (on)" : " (off)");
        case Origin::ResetPulse: return "reset pulse: " + control;
        case Origin::HomingStage1: return "homing stage 1: " + motion(f);
        case Origin::MotorOn:
            // The motor number comes from the context, not the select byte, so the caller must
            // fill it in for both motor origins.
            return "motor " + std::to_string(context.motor) + " ON, " + steps(DecodeSteps(f[3], f[4]));
        case Origin::MotorOff: return "motor " + std::to_string(context.motor) + " OFF";
        case Origin::ByHand: return "sent by hand: " + motion(f);
        case Origin::LineError: return "after a line error, the drivers restated: " + control + ((f[1] & 2) ? " (on)" : " (off)");
        case Origin::Report:
            if (context.route == ReportRoute::HomingStage) return homingStage(f);
            if (context.route == ReportRoute::PickerHome) return "picker home: " + motion(f);
            return stroke(f);
        case Origin::HomingButton: return "homing stage 0: " + stroke(f);
        default: return stroke(f);
    }
}

std::string DescribeReport(uint8_t code, ReportRoute route) {
    const std::string c = std::to_string(code);
    switch (route) {
        case ReportRoute::Tick: return "tick motor " + c;
        // Integer division: 120 to 139 all give stage 2.
        case ReportRoute::HomingStage: return c + " homing stage " + std::to_string((code - 80) / 20) + " done";
        case ReportRoute::MoveDone: return c + (code == 127 ? " carriage move done" : " selector move done");
        case ReportRoute::HomingComplete: return c + " homing done";
        case ReportRoute::HomingSwitchMissing:
            // Any code other than 101 and 121 is worded as the picker's.
            return c + (code == 101 ? " the selector's" : code == 121 ? " the carriage's" : " the picker's") +
                   " homing switch not found: drivers off";
        case ReportRoute::LiftDone: return c + " lift done";
        case ReportRoute::PressDone: return c + " press done";
        case ReportRoute::PickerHome: return c + " picker home";
        case ReportRoute::Hello: return c + " hello: the board has restarted";
        case ReportRoute::FirmwareVersion:
            // The last digit is the minor number: 25 reads as 2.5.
            return c + " firmware version " + std::to_string(code / 10) + "." + std::to_string(code % 10);
        case ReportRoute::LineError: return c + " line error: the board dropped a frame it could not read";
        case ReportRoute::PressRefused:
            return c + " press refused: the board has restarted and does not know where the presser stands";
        case ReportRoute::DroppedUnknown: return c + " ignored: unknown code";
        case ReportRoute::DroppedNotInitialised: return c + " ignored: not initialised";
        case ReportRoute::DroppedInitialised: return c + " ignored: already initialised";
        case ReportRoute::DroppedNotArmed: return c + " ignored: not armed";
        case ReportRoute::DroppedNotOwed: return c + " ignored: not owed";
        case ReportRoute::DroppedExpired: return c + " ignored: expired: the move must be over";
    }
    // Reached only by a route with no case above. With no default, compilers that check enum
    // switches can point out a missing one.
    return c;
}

}  // namespace fretlox
