// The command line, read before any window exists: --help and --version
// answer on a machine without a display, and a mistyped option is refused
// before the robot hears anything.
#pragma once

#include <QString>
#include <QStringList>

#include "sim/SimulatedBoard.h"

namespace fretlox {

struct StartOptions {
    QString port;            // the robot's port: --port, the one used last, or serial port 1
    bool portGiven = false;  // --port: no chooser, one warning if it fails
    bool simulate = false;
    // --answers: how the simulated board answers its moves.
    SimulatedBoard::Answers answers = SimulatedBoard::Answers::EveryMove;
    bool monitor = false;
    bool robotView = false;  // open "Fretlox robot" at start, with a real robot too
    bool tabView = false;    // open "Fretlox tab" at start
    bool mute = false;  // the simulated robot's strings start unheard
    QString song;  // loaded once the robot has been homed; empty: none
    QString trafficLog;  // --log-traffic: every line of the traffic appended to it; empty: none
    // --midi-in[=PORT]: manual mode with Live MIDI on from the start, the
    // input connected to the source whose name holds PORT.
    bool midiIn = false;
    QString midiSource;
};

// Exit statuses, as the help and the manual page list them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitCheckFailed = 1;
inline constexpr int kExitUsage = 2;

struct CommandLine {
    enum class Action { Run, Check, Exit };
    Action action = Action::Run;
    int exitCode = kExitOk;  // for Exit
    QString out;             // for Exit: what goes to standard output
    QString err;             // for Exit: what goes to standard error
    StartOptions options;    // for Run; port is left empty unless --port names one
    bool resetSettings = false;
};

// arguments[0] is the program. Qt's own options (-platform NAME, -style
// NAME, ...) are left for the application object and not looked at.
CommandLine ReadCommandLine(const QStringList& arguments);
QString HelpText();
// The arguments without Qt's own options, which the application object takes.
QStringList WithoutQtOptions(const QStringList& arguments);

}  // namespace fretlox
