/*
 * Turns the program's arguments into one CommandLine: options to start with, a request to check
 * the installation, or a text and exit code to end with. WithoutQtOptions first takes out what Qt
 * handles itself; ReadCommandLine then splits off the MIDI source, parses the rest and tests it
 * rule by rule, leaving at the first one broken. Nothing is printed and the program is not ended
 * here; refuse and answer only fill in the texts for the caller. The rules that look at files come
 * after those that look only at words, and the one that may create a file comes last.
 */
#include "qt/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstring>

#include "output/AppendFile.h"
#include "qt/SerialPortLink.h"
#include "sim/ServerCommand.h"

namespace fretlox {
namespace {

const QString kTryHelp = QStringLiteral("Try 'fretlox --help'.\n");

// The options QGuiApplication and QApplication take out of the command line.
const QStringList kQtOptionsWithValue{"platform", "platformpluginpath", "platformtheme", "plugin",
                                      "qmljsdebugger", "qwindowgeometry", "qwindowicon", "qwindowtitle",
                                      "session", "display", "geometry", "style", "stylesheet"};
const QStringList kQtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync"};

// "-style" or "--style", with or without "=value": the bare name, or empty
// for anything that is not one of Qt's.
QString qtOptionName(const QString& arg, bool* hasInlineValue) {
    // A lone "-" or "--" names no option, and a word without a dash may be the song or an option's
    // value. This return leaves hasInlineValue untouched, which is why the caller sets it to false
    // beforehand.
    if (!arg.startsWith('-') || arg == "-" || arg == "--") return {};
    QString name = arg.mid(arg.startsWith("--") ? 2 : 1);
    *hasInlineValue = name.contains('=');
    // Cut at the first "=": "--style=fusion" gives "style" and reports the inline value.
    name = name.section('=', 0, 0);
    // The match is exact and minds case, so a longer word that only begins like one of Qt's
    // options is left for the console's own parser.
    return kQtOptionsWithValue.contains(name) || kQtFlags.contains(name) ? name : QString();
}

// The reason goes to err, with the program's name before it and the pointer to the help after it,
// so why should be a whole sentence without a line break.
CommandLine refuse(const QString& why) {
    CommandLine c;
    c.action = CommandLine::Action::Exit;
    c.exitCode = kExitUsage;
    c.err = "fretlox: " + why + "\n" + kTryHelp;
    return c;
}

CommandLine answer(const QString& text) {
    CommandLine c;
    c.action = CommandLine::Action::Exit;
    c.out = text;
    return c;
}

}  // namespace

// The order of what is left stays. {"fretlox", "-style", "fusion", "a.song"} becomes {"fretlox",
// "a.song"}; with "-style=fusion" only that one word goes.
QStringList WithoutQtOptions(const QStringList& arguments) {
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // The program's own name is kept whatever it looks like, because QCommandLineParser skips
        // the first word and would otherwise lose a real argument.
        if (i == 0) {
            out << arg;
            continue;
        }
        if (arg == "--") {  // everything after it is a song, even "-style"
            out << arguments.mid(i);
            break;
        }
        bool inlineValue = false;
        const QString name = qtOptionName(arg, &inlineValue);
        if (name.isEmpty()) {
            out << arg;
            continue;
        }
        if (kQtOptionsWithValue.contains(name) && !inlineValue) ++i;  // its value goes with it
    }
    return out;
}

// The keys of the console and its windows, after the options.
const char* const kKeysHelp =
    "\n"
    "Keys:\n"
    "  Alt+E, Esc        Exit\n"
    "  Alt+L, Alt+P, Alt+S\n"
    "                    Load Song, Play Song, Stop Song\n"
    "  Alt+M             Enable Motors on or off\n"
    "  Alt+R             Reset\n"
    "  Alt+I             Initialize\n"
    "  Ctrl+P            pause after the note under way, or resume\n"
    "  Ctrl++, Ctrl+=, Ctrl+-\n"
    "                    tempo 5 % faster (Ctrl+= is the same key without Shift),\n"
    "                    5 % slower\n"
    "  Ctrl+L            Repeat on or off\n"
    "  Ctrl+M            Live MIDI on or off, in Manual Mode\n"
    "  Ctrl+T            open or close the traffic monitor, from any window\n"
    "  Ctrl+R            open or close the robot view, from any window\n"
    "  Ctrl+B            open or close the song's tab, from any window\n"
    "  Ctrl+K            Connect...: choose the robot's port or the simulated board\n"
    "  Alt+N, Ctrl+J     Songs...: open or close the song queue, from any window;\n"
    "                    in it Delete removes the selected entry, Ctrl+Up and\n"
    "                    Ctrl+Down move it, Alt+A adds files, Alt+Q plays the queue\n"
    "  Ctrl+1, Ctrl+2, Ctrl+3\n"
    "                    Automatic Mode, Manual Mode, Motor Testing Mode\n"
    "  Tab               move through the controls; the fretboard is one stop\n"
    "  arrow keys        move on the fretboard from the fret with the focus (a\n"
    "                    clicked fret takes it); Space or Enter plays that fret\n"
    "  Esc in the traffic monitor, the robot view, the tab or the song queue\n"
    "  closes that window only; each takes the keys when its key opens it.\n"
    "  In the traffic monitor: Ctrl+C copies the selected lines,\n"
    "  Alt+P pauses, Alt+R resumes, Alt+C clears, Alt+S saves; in Motor Testing\n"
    "  Mode, Enter in its send line or Alt+D sends the frame typed there.\n"
    "  In the tab: a click or the arrow keys select a note, Home and End the first\n"
    "  and the last, Enter plays from it; Ctrl+wheel, Ctrl+Up and Ctrl+Down zoom,\n"
    "  Ctrl+0 goes back to the first zoom.\n";

// Written by hand, since the options below are added without descriptions, so an option or rule
// changed in ReadCommandLine has to be changed here too. The %1 is filled before the keys are
// joined on, so a percent sign in kKeysHelp is out of reach of arg.
QString HelpText() {
    return QString(
               "Usage: fretlox [OPTIONS] [SONG]\n"
               "Console of the guitar-playing robot: plays songs, single notes from a\n"
               "fretboard and motor tests on the robot board over one serial line.\n"
               "\n"
               "SONG is a .song file, or a MIDI or karaoke file (.mid, .midi, .kar) that is\n"
               "arranged for the robot as \"Load Song\" does. It is loaded as soon as the\n"
               "robot has been initialised (\"Initialize\"); the status line says so until then.\n"
               "\n"
               "Options:\n"
               "  --port DEVICE     talk to the robot on DEVICE, for example /dev/ttyUSB0\n"
               "                    (default: the port used last, else %1)\n"
               "  --simulate        drive the built-in simulated board, shown live in a\n"
               "                    second window, instead of a robot\n"
               "  --answers KIND    with --simulate, how the simulated board answers: every\n"
               "                    (the default) sends an end report for every move, as\n"
               "                    Fretlox's own firmware does; promised sends only the\n"
               "                    reports the protocol promises, none for a frame of one\n"
               "                    step\n"
               "  --monitor         open the traffic monitor at start (Ctrl+T opens it later)\n"
               "  --robot-view      open the robot view at start, drawing where the console\n"
               "                    believes the robot stands (Ctrl+R opens it later)\n"
               "  --tab             open the tab of the loaded song at start (Ctrl+B opens it later)\n"
               "  --mute            start with the simulated robot's sound off (the Sound\n"
               "                    box in its window turns it on)\n"
               "  --log-traffic FILE\n"
               "                    append every line of the traffic monitor to FILE as it\n"
               "                    happens, whether the monitor is open or not\n"
               "  --midi-in[=PORT]  play the robot live from MIDI: manual mode with Live MIDI\n"
               "                    on, the MIDI input \"Fretlox\" open and, with PORT,\n"
               "                    connected to the source whose name holds PORT; what the\n"
               "                    robot plays goes out on \"Fretlox out\". Prints the\n"
               "                    same-place latency on start\n"
               "  --reset-settings  forget the remembered port, song folder, MIDI answer, song\n"
               "                    queue and window places, then start as on the first day\n"
               "  --check           check the installation: say where the fretboard pictures\n"
               "                    and the example songs are found, and exit\n"
               "  -h, --help        print this help and exit\n"
               "  -v, --version     print the version and exit\n"
               "\n"
               "Qt's own options, such as -platform NAME or -style NAME, are passed on.\n"
               "\n"
               "Exit status:\n"
               "  0  the program ended normally, or printed what was asked\n"
               "  1  --check found a picture or the example songs missing\n"
               "  2  the command line was wrong: an unknown option, a missing or empty\n"
               "     value, --port with --simulate, --answers without --simulate or with\n"
               "     a KIND other than every or promised, more than one SONG, a SONG that\n"
               "     is not a readable file, --midi-in= without a name, or a FILE for\n"
               "     --log-traffic that cannot be\n"
               "     appended to (a folder, a device or a named pipe among them)\n")
        .arg(defaultPortName()) +
           kKeysHelp;
}

CommandLine ReadCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Makes "-port" mean "--port"; by default Qt would read it as the run of short options p, o,
    // r, t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    const QCommandLineOption port("port", {}, "DEVICE");
    const QCommandLineOption simulate("simulate");
    const QCommandLineOption answers("answers", {}, "KIND");
    const QCommandLineOption monitor("monitor");
    const QCommandLineOption robotView("robot-view");
    const QCommandLineOption tabView("tab");
    const QCommandLineOption mute("mute");
    const QCommandLineOption resetSettings("reset-settings");
    const QCommandLineOption check("check");
    const QCommandLineOption logTraffic("log-traffic", {}, "FILE");
    // Declared as a flag, so the parser would refuse "--midi-in=keyboard" for its unexpected
    // value; the loop below takes the value off first.
    const QCommandLineOption midiIn("midi-in");
    parser.addOptions({help, version, port, simulate, answers, monitor, robotView, tabView, mute, resetSettings, check,
                       logTraffic, midiIn});
    // The source is optional, so it comes only joined to the option: a word
    // after a bare --midi-in is the SONG.
    QStringList words = WithoutQtOptions(arguments);
    // Holds an entry for each joined form, even an empty one, so "--midi-in=" can be told from a
    // bare "--midi-in", which adds none.
    QStringList midiSources;
    for (QString& word : words)
        for (const char* form : {"--midi-in=", "-midi-in="})
            if (word.startsWith(form)) {
                // "--midi-in=keyboard" loses its first 10 characters and leaves "keyboard" here,
                // with the bare flag in its place among the words. That flag holds no "=", so the
                // second form cannot match it again.
                midiSources << word.mid(static_cast<qsizetype>(std::strlen(form)));
                word = "--midi-in";
            }
    // Unlike process, parse does not print or exit by itself, so an unknown option or a missing
    // value comes back as an ordinary refusal. It runs before help is looked at: "--help --bogus"
    // is refused.
    if (!parser.parse(words)) return refuse(parser.errorText());

    // Help and version come before the rules below, so "--help --port X --simulate" still prints
    // the help; with both asked for, help wins.
    if (parser.isSet(help)) return answer(HelpText());
    if (parser.isSet(version)) return answer(QStringLiteral("fretlox " FRETLOX_VERSION "\n"));
    // The parser's value() would quietly take the last of several, so a repeat is refused rather
    // than guessed at.
    if (parser.values(port).size() > 1) return refuse("--port is given more than once.");
    if (parser.isSet(port) && parser.value(port).trimmed().isEmpty())
        return refuse("--port needs a device, for example --port /dev/ttyUSB0.");
    if (parser.isSet(port) && parser.isSet(simulate)) return refuse("--port and --simulate exclude each other.");
    if (parser.values(answers).size() > 1) return refuse("--answers is given more than once.");
    if (parser.isSet(answers) && !parser.isSet(simulate))
        return refuse("--answers is for the simulated board: give it with --simulate.");
    // Read even when the option is absent; the refusal below therefore asks isSet first.
    const auto answersRead = ReadAnswers(parser.value(answers).toStdString());
    if (parser.isSet(answers) && !answersRead)
        return refuse(QString("--answers takes every or promised, not '%1'.").arg(parser.value(answers)));
    const QStringList songs = parser.positionalArguments();
    // The second song is the first one too many: for "a.song b.song" the message names b.song.
    if (songs.size() > 1) return refuse(QString("one SONG at most; '%1' is one too many.").arg(songs[1]));
    if (parser.values(logTraffic).size() > 1) return refuse("--log-traffic is given more than once.");
    if (parser.isSet(logTraffic) && parser.value(logTraffic).trimmed().isEmpty())
        return refuse("--log-traffic needs a file, for example --log-traffic traffic.log.");
    // Only joined sources count, so a bare --midi-in may stand beside one that names its source.
    if (midiSources.size() > 1) return refuse("--midi-in names a source more than once.");
    if (!midiSources.isEmpty() && midiSources.front().trimmed().isEmpty())
        return refuse("--midi-in= needs a source's name, for example --midi-in=keyboard, or no '='.");

    CommandLine c;
    // Leaves with no options filled in: with --check the song is not looked up and the log file is
    // not made, though the rules above have applied.
    if (parser.isSet(check)) {
        c.action = CommandLine::Action::Check;
        return c;
    }
    c.resetSettings = parser.isSet(resetSettings);
    StartOptions& o = c.options;
    o.portGiven = parser.isSet(port);
    if (o.portGiven) o.port = parser.value(port);
    o.simulate = parser.isSet(simulate);
    if (answersRead) o.answers = *answersRead;
    o.monitor = parser.isSet(monitor);
    o.robotView = parser.isSet(robotView);
    o.tabView = parser.isSet(tabView);
    o.mute = parser.isSet(mute);
    // Set by the joined form too, as the loop above turned it into the flag.
    o.midiIn = parser.isSet(midiIn);
    if (!midiSources.isEmpty()) o.midiSource = midiSources.front().trimmed();
    if (!songs.isEmpty()) {
        // Said now, on the terminal, rather than in a box after homing.
        const QFileInfo song(songs.front());
        // QFileInfo follows symbolic links, so a link to nothing counts as not existing and a link
        // to a file is accepted as that file.
        if (!song.exists()) return refuse(QString("the song '%1' does not exist.").arg(songs.front()));
        if (!song.isFile() || !song.isReadable())
            return refuse(QString("the song '%1' is not a readable file.").arg(songs.front()));
        // Made absolute against the current folder now, so a later change of folder does not
        // matter: "a.song" from /work becomes "/work/a.song".
        o.song = song.absoluteFilePath();
    }
    if (parser.isSet(logTraffic)) {
        // Tried last, once nothing else is refused: a log that can be
        // written is made here if it was not there, and only then.
        const QString path = QFileInfo(parser.value(logTraffic)).absoluteFilePath();
        // Opened only to try it: what the file holds stays, since AppendFile appends, and leaving
        // this block closes it again. The options carry just the path.
        AppendFile log;
        std::string why;
        if (!log.open(path.toStdString(), &why))
            return refuse(QString("cannot log the traffic to '%1': %2.").arg(parser.value(logTraffic),
                                                                            QString::fromStdString(why)));
        o.trafficLog = path;
    }
    return c;
}

}  // namespace fretlox
