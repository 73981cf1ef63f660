// Starts the console: reads the command line before anything needs a
// display, then hands it to the console application, which picks the link
// to the robot board and starts up.
#include <QApplication>
#include <QSettings>
#include <cstdio>

#include "qt/CommandLine.h"
#include "qt/ConsoleApp.h"
#include "qt/DataFiles.h"
#include "qt/ConsoleSettings.h"
#include "qt/StopSignals.h"

using namespace fretlox;

namespace {

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList out;
    for (int i = 0; i < argc; ++i) out << QString::fromLocal8Bit(argv[i]);
    return out;
}

void print(std::FILE* to, const QString& text) {
    if (text.isEmpty()) return;
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

void nameTheApplication() {
    QCoreApplication::setOrganizationName("fretlox");
    QCoreApplication::setApplicationName("fretlox");
    QCoreApplication::setApplicationVersion(FRETLOX_VERSION);
}

}  // namespace

int main(int argc, char* argv[]) {
    const CommandLine command = ReadCommandLine(argumentsOf(argc, argv));
    if (command.action == CommandLine::Action::Exit) {
        print(stdout, command.out);
        print(stderr, command.err);
        return command.exitCode;
    }
    if (command.action == CommandLine::Action::Check) {
        QCoreApplication app(argc, argv);  // for the executable's folder; no display needed
        nameTheApplication();
        const InstallationCheck check = CheckInstallation();
        print(stdout, check.report);
        return check.ok ? kExitOk : kExitCheckFailed;
    }

    QApplication app(argc, argv);
    nameTheApplication();
    QApplication::setDesktopFileName("fretlox");
    // Before the first settings write; the console answers in its event loop.
    ConsoleApp* running = nullptr;
    // A signal taken before the main loop runs (a box of the start-up was
    // open) ends that box's loop only: the main loop must not start after it.
    bool stopped = false;
    StopSignals stopSignals([&running, &stopped] {
        stopped = true;
        if (running) emit running->window().exitRequested();
        else QCoreApplication::exit(0);
    });
    ConsoleSettings settings;
    if (command.resetSettings) settings.forgetAll();

    StartOptions options = command.options;
    if (!options.portGiven) options.port = settings.lastPort().value_or(defaultPortName());

    ConsoleApp console;
    running = &console;
    // Start-up runs before the window is first drawn, so the robot hears from
    // the console as early as it can.
    console.start(options, [&console](const QString& port, const QString& why, SerialPortLink& serial) {
        return askWithDialog(console.window(), port, why, serial);
    });
    if (stopped) return 0;
    console.show();
    return app.exec();
}
