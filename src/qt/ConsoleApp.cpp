#include "qt/ConsoleApp.h"

#include <QCoreApplication>
#include <QScreen>

#include "qt/SoundSaver.h"

#include "timeline/SongTimeline.h"

namespace fretlox {
namespace {

// The robot view goes under the console; where the screen is too short for
// both, the pair moves up together.
void placeBelow(QWidget& console, QWidget& robot) {
    const QScreen* screen = console.screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const int gap = 8;
    const int total = console.frameGeometry().height() + gap + robot.frameGeometry().height();
    if (console.frameGeometry().bottom() + gap + robot.frameGeometry().height() > free.bottom() &&
        total <= free.height())
        console.move(console.x(), free.top() + (free.height() - total) / 2);
    robot.move(console.frameGeometry().left(), console.frameGeometry().bottom() + gap);
}

QString describeOpenFailure(const QString& port, const QString& why) {
    return QString("Could not open serial port %1: %2. Start Fretlox with --port DEVICE to choose another, "
                   "or with --simulate to try it without a robot.")
        .arg(port, why);
}

}  // namespace

PortChooser::Choice askWithDialog(QWidget& parent, const QString& port, const QString& why, SerialPortLink& serial) {
    const auto open = [&serial](const QString& device, QString* whyNot) { return serial.open(device, whyNot); };
    PortChooser dialog(port, why, open, &parent);
    dialog.exec();
    return dialog.choice();
}

ConsoleApp::ConsoleApp()
    : timers_([this](TimerId id) { controller_.onTimer(id); }), controller_(links_.sink, timers_, window_) {
    window_.forwardTo(controller_);
    // The time left comes from playing each loaded song on a model board in virtual time.
    controller_.setSongPredictor(PredictSong);
    const auto toController = [this](uint8_t code) { controller_.onReport(code); };
    links_.serial.setReportHandler(toController);
    links_.simulated.setReportHandler(toController);
    QObject::connect(&links_.serial, &SerialPortLink::failed, &window_,
                     [this](const QString& message) { window_.warn(message.toStdString(), "Robot not connected"); });
    QObject::connect(&window_, &MainWindow::trafficMonitorRequested, &window_, [this] { showTrafficMonitor(); });
    QObject::connect(&window_, &MainWindow::closing, &window_, [this] { shutDown(); });
    QObject::connect(&window_, &MainWindow::exitRequested, &window_, [this] {
        shutDown();
        QCoreApplication::exit(0);
    });
}

ConsoleApp::~ConsoleApp() {
    timers_.stopAll();
    controller_.setTrafficObserver(nullptr);
}

void ConsoleApp::start(const StartOptions& options, const ChoosePort& choose) {
    if (options.monitor) showTrafficMonitor();
    soundOn_ = !options.mute;
    if (options.simulate) {
        useSimulated();
    } else {
        links_.sink.use(&links_.serial);
        QString whyNot;
        if (!links_.serial.open(options.port, &whyNot)) {
            if (options.portGiven || !choose)
                window_.warn(describeOpenFailure(options.port, whyNot).toStdString(), "Robot not connected");
            else if (choose(options.port, whyNot, links_.serial) == PortChooser::Choice::SimulatedBoard)
                useSimulated();
        }
    }
    controller_.startUp();
}

void ConsoleApp::useSimulated() {
    links_.sink.use(&links_.simulated);
    robot_ = std::make_unique<RobotView>(links_.simulated);
    hearTheStrings();
    placeBelow(window_, *robot_);
    robot_->show();
}

// The simulated robot's strings through the sound output, and its window's
// Sound box and "Save sound..." button.
void ConsoleApp::hearTheStrings() {
    sound_ = std::make_unique<SoundOutput>();
    QObject::connect(sound_.get(), &SoundOutput::noDevice, robot_.get(),
                     [this] { robot_->setSoundNote("No sound device"); });
    links_.simulated.setStringHandler([this](const std::vector<StringEvent>& events) { sound_->hear(events); });
    robot_->setSoundOn(soundOn_);
    sound_->setSoundOn(soundOn_);
    QObject::connect(robot_.get(), &RobotView::soundToggled, robot_.get(), [this](bool on) {
        soundOn_ = on;
        sound_->setSoundOn(on);
    });
    auto* saver = new SoundSaver(*robot_, [this]() -> std::optional<SoundSaver::LoadedTune> {
        std::optional<Song> song = loadedSong();
        if (!song) return std::nullopt;
        return SoundSaver::LoadedTune{std::move(*song), controller_.snapshot().tempoPercent};
    });
    QObject::connect(robot_.get(), &RobotView::saveSoundRequested, saver, &SoundSaver::save);
}

// The song "Load Song" put in place, as a song again.
std::optional<Song> ConsoleApp::loadedSong() const {
    const ControllerSnapshot s = controller_.snapshot();
    if (!s.songLoaded || s.noteCount <= 0) return std::nullopt;
    Song song;
    song.title = s.songTitle;
    for (int n = 1; n <= s.noteCount && n < kNoteSlots; ++n)
        song.notes.push_back({NoteAt(s.noteBoard, n), NoteAt(s.noteString, n), NoteAt(s.noteLength, n), NoteAt(s.noteLyric, n)});
    return song;
}

void ConsoleApp::show() {
    window_.show();
    if (robot_) {
        window_.raise();
        window_.activateWindow();
    }
}

TrafficMonitor& ConsoleApp::showTrafficMonitor() {
    if (!monitor_) {
        monitor_ = std::make_unique<TrafficMonitor>();
        controller_.setTrafficObserver(monitor_.get());
    }
    monitor_->show();
    monitor_->raise();
    return *monitor_;
}

// Both ways out, "&Exit" and closing the window: no handler runs after this,
// the line is closed, and no other window of the console stays open.
void ConsoleApp::shutDown() {
    timers_.stopAll();
    links_.serial.close();
    if (monitor_) monitor_->close();
    if (sound_) sound_->setSoundOn(false);
    if (robot_) robot_->close();
}

}  // namespace fretlox
