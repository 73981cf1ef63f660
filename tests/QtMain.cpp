// The Qt tests share one application object, offscreen unless told otherwise,
// and a settings store of their own in a folder that goes with the process:
// no test reads or changes the user's settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#if defined(__SANITIZE_ADDRESS__) && defined(FRETLOX_SOUND_CLIENT_LEAK_RULES)
// The leak checker's walk of each thread's storage crashes the checker at
// exit once the sound system's client has failed to reach a sound server
// (its thread storage is left half torn down). Thread storage is then no
// root of reachable memory, which can only report more leaks, never fewer;
// the sound client's and its main loop's own are the system's, not ours.
// Built in here, so that the tests' listing at build time follows them too.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpulse.so.0\nleak:libpulsecommon\nleak:libglib-2.0.so.0\n";
}
#endif

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir settings;
    QCoreApplication::setOrganizationName("fretlox-tests");
    QCoreApplication::setApplicationName("fretlox-tests");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
