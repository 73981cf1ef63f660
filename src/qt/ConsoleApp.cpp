#include "qt/ConsoleApp.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <utility>

#include "qt/Placement.h"
#include "qt/ConsoleSettings.h"

#include "qt/SoundStack.h"

#include "timeline/SongTimeline.h"

namespace fretlox {

PortChooser::Choice askWithDialog(QWidget& parent, const QString& port, const QString& why, SerialPortLink& serial) {
    const auto open = [&serial](const QString& device, QString* whyNot) { return serial.open(device, whyNot); };
    PortChooser dialog(port, why, open, &parent);
    dialog.exec();
    return dialog.choice();
}

ConsoleApp::ConsoleApp()
    : timers_([this](TimerId id) { controller_.onTimer(id); }), controller_(links_.sink, timers_, *this) {
    // The time left comes from playing each loaded song on a model board in virtual time.
    controller_.setSongPredictor(PredictSong);
    controller_.setImporter(&importer_);
    links_.serial.setListener(&controller_);
    links_.simulated.setListener(&controller_);
    // Recording from the start: the monitor opened later shows what happened.
    monitor_ = std::make_unique<TrafficMonitor>();
    monitor_->setLineOpen([this] { return lineOpen(); });
    controller_.setTrafficObserver(monitor_.get());
    links_.sink.setOnSent([this] {
        if (robot_) robot_->frameSent();
    });
}

MainWindow& ConsoleApp::window() {
    if (!window_) buildWindow();
    return *window_;
}

// Clicks reach the controller from here on; the window draws the core's
// state as it stands.
void ConsoleApp::buildWindow() {
    window_ = std::make_unique<MainWindow>();
    MainWindow* window = window_.get();
    window->forwardTo(controller_);
    QObject::connect(window, &MainWindow::trafficMonitorRequested, window, [this] { showTrafficMonitor(); });
    QObject::connect(window, &MainWindow::robotViewRequested, window, [this] { showRobotView(); });
    QObject::connect(window, &MainWindow::closing, window, [this] { shutDown(); });
    QObject::connect(window, &MainWindow::exitRequested, window, [this] {
        shutDown();
        QCoreApplication::exit(0);
    });
    window->render(controller_.view());
}

void ConsoleApp::warn(const std::string& text, const std::string& title) { window().warn(text, title); }

void ConsoleApp::inform(const std::string& text, const std::string& title) { window().inform(text, title); }

std::string ConsoleApp::chooseSongFile() { return window().chooseSongFile(); }

void ConsoleApp::show(const ViewState& state) {
    if (window_) window_->render(state);
}

ConsoleApp::~ConsoleApp() {
    ConsoleSettings::listen(nullptr);
    timers_.stopAll();
    controller_.setTrafficObserver(nullptr);
}

// The start-up frames leave as soon as the line is open; the windows are
// built after them, so the robot hears from the console without waiting for
// some two hundred widgets and the fonts they need.
void ConsoleApp::start(const StartOptions& options, const ChoosePort& choose) {
    wantRobotView_ = options.robotView;
    soundOn_ = !options.mute;
    bool simulated = options.simulate;
    if (!simulated) {
        links_.sink.use(&links_.serial);
        QString whyNot;
        if (!links_.serial.open(options.port, &whyNot)) {
            if (options.portGiven || !choose)
                controller_.linkChanged({LinkState::Kind::Unopened, options.port.toStdString(), whyNot.toStdString()});
            else if (choose(options.port, whyNot, links_.serial) == PortChooser::Choice::SimulatedBoard)
                simulated = true;
            else if (!links_.serial.isOpen())  // the chooser has said why
                controller_.linkChanged({LinkState::Kind::Unopened, options.port.toStdString(), {}});
        }
    }
    if (simulated) links_.sink.use(&links_.simulated);
    controller_.startUp();

    window();
    // A store that cannot be written is said once, after the core's text,
    // however many changes are lost.
    ConsoleSettings::listen([this](const QString& text) { controller_.settingsNotKept(text.toStdString()); });
    ConsoleSettings().checkWritable();
    if (links_.serial.isOpen()) ConsoleSettings().setLastPort(links_.serial.portName());
    if (!options.song.isEmpty()) controller_.loadAtStart(options.song.toStdString());
    if (simulated) showSimulatedRobot();
    if (options.monitor) showTrafficMonitor();
}

bool ConsoleApp::lineOpen() const {
    const FrameSink* link = links_.sink.current();
    if (link == &links_.serial) return links_.serial.isOpen();
    return link != nullptr;
}

void ConsoleApp::showSimulatedRobot() {
    robot_ = std::make_unique<RobotView>(links_.simulated);
    robot_->setBelief(&controller_.belief());
    hearTheStrings();
    placeWindows();
    robot_->show();
}

// Where the windows stood last time, while that is still on a screen; else
// the robot view below, beside or over the console, whichever fits.
void ConsoleApp::placeWindows() {
    placed_ = true;
    ConsoleSettings settings;
    MainWindow& console = window();
    const bool consoleRestored = settings.restoreWindow("console", console);
    const bool robotRestored = robot_ && settings.restoreWindow("robot", *robot_);
    const QScreen* screen = console.screen() ? console.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    if (!robot_) {
        if (!consoleRestored) console.move(PlaceAlone(free, FrameSizeOf(console)));
        return;
    }
    const WindowPlaces places = PlaceWindows(free, FrameSizeOf(console), FrameSizeOf(*robot_));
    if (!consoleRestored) console.move(places.console);
    if (!robotRestored) robot_->move(places.robot);
}

// The simulated robot's strings through the sound output, and its window's
// Sound box and "Save sound..." button. The sound stack is opened only when
// it is first wanted: sound on, or a save.
void ConsoleApp::hearTheStrings() {
    robot_->setSoundOn(soundOn_);
    setSoundOn(soundOn_);
    QObject::connect(robot_.get(), &RobotView::soundToggled, robot_.get(), [this](bool on) {
        soundOn_ = on;
        setSoundOn(on);
    });
    QObject::connect(robot_.get(), &RobotView::saveSoundRequested, robot_.get(), [this] {
        if (!saveSound_) {
            SoundStack* stack = soundStack();
            if (!stack) return;
            saveSound_ = stack->soundSaver(*robot_, [this]() -> std::optional<TuneToSave> {
                std::optional<Song> song = loadedSong();
                if (!song) return std::nullopt;
                return TuneToSave{std::move(*song), controller_.snapshot().tempoPercent};
            });
        }
        saveSound_();
    });
}

SoundStack* ConsoleApp::soundStack() {
    QString why;
    SoundStack* stack = loadSoundStack(&why);
    if (!stack && robot_ && !toldNoSound_) {
        toldNoSound_ = true;
        robot_->setSoundNote("No sound: " + why);
    }
    return stack;
}

// The link wakes for the strings only while someone hears them.
void ConsoleApp::setSoundOn(bool on) {
    if (on && !sound_) {
        SoundStack* stack = soundStack();
        if (!stack) return;
        sound_ = stack->liveSound([this] {
            if (robot_) robot_->setSoundNote("No sound device");
        });
    }
    if (!sound_) return;
    sound_->setSoundOn(on);
    if (on)
        links_.simulated.setStringHandler([this](const std::vector<StringEvent>& events) { sound_->hear(events); });
    else
        links_.simulated.setStringHandler(nullptr);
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
    if (wantRobotView_ && !robot_) robot_ = std::make_unique<RobotView>(controller_.belief());
    if (!placed_) placeWindows();
    if (robot_) robot_->show();
    window().show();
    if (robot_) {
        window_->raise();
        window_->activateWindow();
    }
}

RobotView& ConsoleApp::showRobotView() {
    if (!robot_) {
        robot_ = std::make_unique<RobotView>(controller_.belief());
        // Where it stood last time, else beside the console as it stands now.
        MainWindow& console = window();
        const QScreen* screen = console.screen() ? console.screen() : QGuiApplication::primaryScreen();
        if (!ConsoleSettings().restoreWindow("robot", *robot_) && screen)
            robot_->move(PlaceWindows(screen->availableGeometry(), FrameSizeOf(console), FrameSizeOf(*robot_)).robot);
    }
    robot_->show();
    robot_->raise();
    return *robot_;
}

TrafficMonitor& ConsoleApp::showTrafficMonitor() {
    if (!monitorShown_) {
        monitorShown_ = true;
        monitor_->fitToLines();  // before the place it had, which may be narrower
        ConsoleSettings().restoreWindow("traffic", *monitor_);
    }
    monitor_->show();
    monitor_->raise();
    return *monitor_;
}

// Both ways out, "&Exit" and closing the window: no handler runs after this,
// the line is closed, and no other window of the console stays open. Where
// the windows stood is kept for the next start.
void ConsoleApp::shutDown() {
    timers_.stopAll();
    links_.serial.close();
    ConsoleSettings settings;
    if (window_ && window_->isVisible()) settings.saveWindow("console", *window_);
    if (robot_ && robot_->isVisible()) settings.saveWindow("robot", *robot_);
    if (monitor_->isVisible()) settings.saveWindow("traffic", *monitor_);
    settings.keepOnlyOurs();
    monitor_->close();
    if (sound_) sound_->setSoundOn(false);
    if (robot_) robot_->close();
}

}  // namespace fretlox
