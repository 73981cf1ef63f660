#include "qt/ConsoleApp.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <utility>

#include "core/Messages.h"
#include "qt/Placement.h"
#include "qt/ConsoleSettings.h"

#include "qt/SoundStack.h"

#include "timeline/SongTimeline.h"

namespace fretlox {
namespace {

const QScreen* screenOf(const QWidget& window) {
    if (QScreen* screen = QGuiApplication::screenAt(window.pos())) return screen;
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

QRect frameOf(const QWidget& window) { return {window.pos(), FrameSizeOf(window)}; }

void putAt(QWidget& window, const QRect& frame) {
    window.resize(frame.size() - (FrameSizeOf(window) - window.size()));
    window.move(frame.topLeft());
}

bool inSight(const QWidget* window) { return window && window->isVisible() && !window->isMinimized(); }

// A window opened for the operator to read takes the keys: the Esc meant for
// it must not reach the console, where it is Exit.
void bringUp(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

// The connection line's name for the board in the program.
constexpr const char* kSimulatedBoardName = "Simulated board";

PortChooser::Choice askWithDialog(QWidget& parent, const QString& port, const QString& why, SerialPortLink& serial) {
    const auto open = [&serial](const QString& device, QString* whyNot) { return serial.open(device, whyNot); };
    PortChooser dialog(port, why, open, &parent);
    dialog.exec();
    return dialog.choice();
}

ConsoleApp::ConsoleApp(WakeClock& clock)
    : clock_(clock),
      links_(clock),
      timers_([this](TimerId id) { controller_.onTimer(id); }, clock),
      controller_(links_.sink, timers_, *this) {
    // The time left comes from playing each loaded song on a model board in virtual time.
    controller_.setSongPredictor(PredictSong);
    controller_.setRobotSettings(ConsoleSettings().robot());
    controller_.setImporter(&importer_);
    liveTimes_ = std::make_unique<LiveTimes>(ConsoleSettings().robot());
    controller_.setLivePlanner(liveTimes_.get());
    QObject::connect(&midi_, &LiveMidi::message, &midi_, [this](const std::vector<uint8_t>& bytes) {
        controller_.liveMessage(bytes);
        showMidiConnection();
    });
    traffic_.played = [this](const CommandFrame& frame) { playedFrame(frame); };
    links_.serial.setListener(&controller_);
    links_.simulated.setListener(&controller_);
    // Recording from the start: the monitor opened later shows what happened.
    monitor_ = std::make_unique<TrafficMonitor>(clock_);
    monitor_->setLineOpen([this] { return lineOpen(); });
    // The monitor and the robot view hear the core's traffic; the view of a
    // real robot redraws the belief the frame or report moved.
    traffic_.monitor = monitor_.get();
    traffic_.robot = [this] {
        if (robot_) robot_->frameSent();
    };
    controller_.setTrafficObserver(&traffic_);
    monitor_->setHandSender([this](const CommandFrame& frame) { return controller_.sendByHand(frame); });
    addWindowKeys(*monitor_);
    // A port that went away is looked for again under its name; back, the
    // robot must be homed first (the core says so).
    QObject::connect(&links_.serial, &SerialPortLink::failed, &reconnector_,
                     [this] { reconnector_.watch(links_.serial.portName()); });
    QObject::connect(&reconnector_, &Reconnector::back, &reconnector_, [this] { tellOpened(); });
}

// Said of a line that opened; the port it names is remembered by whoever
// chose it (a reconnect reopens the one remembered already).
void ConsoleApp::tellOpened() {
    if (links_.sink.current() == &links_.simulated) {
        controller_.linkChanged({LinkState::Kind::Open, kSimulatedBoardName, {}});
        return;
    }
    controller_.linkChanged({LinkState::Kind::Open, links_.serial.portName().toStdString(), {}});
}

// The port that was open stays open when the one chosen will not; the
// chooser says why and the operator tries another or leaves.
void ConsoleApp::choosePort() {
    SerialPortLink& serial = links_.serial;
    const auto open = [this, &serial](const QString& device, QString* whyNot) {
        const bool onSerial = links_.sink.current() == &serial;
        const QString before = serial.portName();
        const bool wasOpen = serial.isOpen();
        if (serial.open(device, whyNot)) return true;
        if (onSerial && wasOpen) serial.open(before);
        return false;
    };
    // The connection line without its hint, which would point at this dialog.
    QString now = QString::fromStdString(connection_);
    if (const qsizetype hint = now.indexOf(QString::fromUtf8(kChoosePortText)); hint >= 0) now = now.left(hint).trimmed();
    std::unique_ptr<PortChooser> chooser(PortChooser::toChange(now, open, &window()));
    const PortChooser::Choice choice = changePort_ ? changePort_(*chooser) : (chooser->exec(), chooser->choice());
    switch (choice) {
        case PortChooser::Choice::SerialPort:
            reconnector_.stop();
            links_.sink.use(&serial);
            leaveSimulatedRobot();
            ConsoleSettings().setLastPort(serial.portName());
            tellOpened();
            break;
        case PortChooser::Choice::SimulatedBoard:
            reconnector_.stop();
            serial.close();
            useSimulatedBoard();
            break;
        case PortChooser::Choice::NoRobot: break;
    }
}

// The simulated board hears no more frames once the port has them, and its
// view would stand still: the robot the console now drives is drawn as the
// console believes it, in the same place.
void ConsoleApp::leaveSimulatedRobot() {
    if (!robot_ || !robotSimulated_) return;
    const bool shown = robot_->isVisible();
    const QRect at = robot_->geometry();
    makeBeliefView();
    robot_->setGeometry(at);
    if (shown) robot_->show();
}

// A real robot's view: only the console's belief to draw.
void ConsoleApp::makeBeliefView() {
    saveSound_ = nullptr;  // it opens beside the view it was made for
    robot_ = std::make_unique<RobotView>(controller_.belief(), clock_);
    robotSimulated_ = false;
    addWindowKeys(*robot_);
}

void ConsoleApp::useSimulatedBoard() {
    links_.sink.use(&links_.simulated);
    if (!robot_ || !robotSimulated_) {
        // The robot view of a real robot draws the console's belief; the
        // simulated board's own view replaces it.
        if (robot_) robot_->close();
        showSimulatedRobot();
    }
    tellOpened();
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
    QObject::connect(window, &MainWindow::trafficMonitorRequested, window, [this] { toggleTrafficMonitor(); });
    QObject::connect(window, &MainWindow::robotViewRequested, window, [this] { toggleRobotView(); });
    QObject::connect(window, &MainWindow::tabViewRequested, window, [this] { toggleTabView(); });
    QObject::connect(window, &MainWindow::connectRequested, window, [this] { choosePort(); });
    QObject::connect(window, &MainWindow::songsRequested, window, [this] { toggleSongQueue(); });
    QObject::connect(window, &MainWindow::closing, window, [this] { shutDown(); });
    QObject::connect(window, &MainWindow::exitRequested, window, [this] {
        shutDown();
        QCoreApplication::exit(0);
    });
    if (unshown_) window->render(*unshown_);
    unshown_.reset();
}

// A box waits for the operator; the core has shown the state it stands over.
void ConsoleApp::warn(const std::string& text, const std::string& title) { window().warn(text, title); }

void ConsoleApp::inform(const std::string& text, const std::string& title) { window().inform(text, title); }

std::string ConsoleApp::chooseSongFile() { return window().chooseSongFile(); }

// The core tells the state once a batch of reports is handled and its frames
// have left; before the window is built, the last one is kept for it.
void ConsoleApp::viewChanged(const ViewState& state) {
    monitor_->setMode(state.mode);  // its send line, whether or not a window is drawn
    connection_ = state.connection;
    keepQueue(state);
    if (songs_) songs_->render(state);
    if (robot_) robot_->setLiveNote(QString::fromStdString(state.live));
    followLiveMidi(state);
    if (!window_) {
        unshown_ = state;
        return;
    }
    window_->render(state);
    if (tab_) retab(state);
}

// The tab follows the console's state; the song and its times are read again
// only when a song was loaded or the tempo changed.
void ConsoleApp::retab(const ViewState& state) {
    if (state.songsLoaded != tabSongs_ || state.tempoPercent != tabTempo_) {
        tabSongs_ = state.songsLoaded;
        tabTempo_ = state.tempoPercent;
        TabInput input;
        if (std::optional<Controller::LoadedTune> tune = controller_.loadedTune()) {
            input.arrangement = importer_.arrangementOf(tune->path, tune->song);
            input.song = std::move(tune->song);
            input.prediction = std::move(tune->prediction);
            input.tempoPercent = tune->tempoPercent;
        }
        tab_->setTab(input);
    }
    tab_->render(state);
}

void ConsoleApp::makeTabView() {
    tab_ = std::make_unique<TabView>(clock_);
    addWindowKeys(*tab_);
    // The console's belief, and the simulated board's own place while it is the one played.
    const auto placeOf = [](std::optional<double> selector, std::optional<double> carriage) -> std::optional<TabPlace> {
        if (!selector || !carriage) return std::nullopt;
        return TabPlace{RobotView::stringAt(*selector), RobotView::fretAt(*carriage)};
    };
    tab_->setPlaces(
        [this, placeOf] {
            const RobotBelief& belief = controller_.belief();
            return placeOf(belief.position(kSelectorMotor), belief.position(kCarriageMotor));
        },
        [this, placeOf]() -> std::optional<TabPlace> {
            if (links_.sink.current() != &links_.simulated) return std::nullopt;
            const SimulatedBoard& board = links_.simulated.board();
            const int64_t now = links_.simulated.nowUs();
            return placeOf(board.position(kSelectorMotor, now), board.position(kCarriageMotor, now));
        });
    QObject::connect(tab_.get(), &TabView::playFromRequested, tab_.get(),
                     [this](int note) { controller_.playSongFrom(note); });
    tabSongs_ = -1;
    retab(controller_.view());
}

TabView& ConsoleApp::showTabView() {
    if (!tab_) {
        makeTabView();
        std::vector<QRect> others;
        if (inSight(robot_.get())) others.push_back(frameOf(*robot_));
        if (inSight(monitor_.get())) others.push_back(frameOf(*monitor_));
        if (placed_) placeCompanion("tab", *tab_, others);
    }
    bringUp(*tab_);
    return *tab_;
}

void ConsoleApp::toggleTabView() {
    if (inSight(tab_.get()))
        tab_->close();
    else
        showTabView();
}

// The input opens after the event that ticked the box, so the core is not
// told of a failure from inside its own telling.
void ConsoleApp::followLiveMidi(const ViewState& state) {
    if (state.liveMidi == midi_.inputOpen() || midiOpening_) return;
    if (!state.liveMidi) {
        midi_.closeInput();
        showMidiConnection();
        return;
    }
    midiOpening_ = true;
    QMetaObject::invokeMethod(
        &midi_,
        [this] {
            midiOpening_ = false;
            if (!controller_.view().liveMidi || midi_.inputOpen()) return;
            QString why;
            if (!midi_.openInput(midiSource_, &why)) {
                controller_.liveMidiClosed(why.toStdString());
                showMidiConnection();
                return;
            }
            // Without it the robot plays all the same; the MIDI line says what is open.
            midi_.openOutput(nullptr);
            listenToStrings();
            showMidiConnection();
        },
        Qt::QueuedConnection);
}

void ConsoleApp::showMidiConnection() {
    const QString text = midi_.connectionText();
    if (text == midiShown_) return;
    midiShown_ = text;
    window().livePanel->showConnection(text);
}

// The simulated strings, heard by the sound output and sent out on "Fretlox out".
void ConsoleApp::listenToStrings() {
    if ((sound_ && soundOn_) || midi_.outputOpen())
        links_.simulated.setStringHandler([this](const std::vector<StringEvent>& events) { hearStrings(events); });
    else
        links_.simulated.setStringHandler(nullptr);
}

void ConsoleApp::hearStrings(const std::vector<StringEvent>& events) {
    if (sound_ && soundOn_) sound_->hear(events);
    midi_.sendStrings(events);
}

// A real robot reports no plucks: they are foretold from its frames.
void ConsoleApp::playedFrame(const CommandFrame& frame) {
    if (!midi_.outputOpen() || links_.sink.current() == &links_.simulated) return;
    midi_.sendPlayed(frame, controller_.belief(), static_cast<int>(std::lround(liveTimes_->pluckAfterPickMs())));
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
    wantTabView_ = options.tabView;
    soundOn_ = !options.mute;
    if (!options.trafficLog.isEmpty()) monitor_->logTo(options.trafficLog);  // before the start-up frames
    bool simulated = options.simulate;
    links_.simulated.setAnswers(options.answers);
    if (!simulated) {
        links_.sink.use(&links_.serial);
        QString whyNot;
        if (!links_.serial.open(options.port, &whyNot)) {
            if (options.portGiven || !choose)
                controller_.linkChanged({LinkState::Kind::Unopened, options.port.toStdString(), whyNot.toStdString()});
            else if (choose(options.port, whyNot, links_.serial) == PortChooser::Choice::SimulatedBoard)
                simulated = true;
            else if (!links_.serial.isOpen())  // the chooser has said why
                controller_.linkChanged(
                    {LinkState::Kind::Unopened, options.port.toStdString(), whyNot.toStdString(), true});
        }
    }
    if (simulated) links_.sink.use(&links_.simulated);
    // The port is remembered once the start-up frames are out: writing the
    // settings file takes longer than sending them.
    if (simulated || links_.serial.isOpen()) tellOpened();
    controller_.startUp();
    if (!simulated && links_.serial.isOpen()) ConsoleSettings().setLastPort(links_.serial.portName());

    window();
    // A store that cannot be written is said once, after the core's text,
    // however many changes are lost.
    ConsoleSettings::listen([this](const QString& text) { controller_.settingsNotKept(text.toStdString()); });
    ConsoleSettings().checkWritable();
    if (!options.song.isEmpty()) controller_.loadAtStart(options.song.toStdString());
    // The queue of the last run, its files read again: a file gone meanwhile
    // stays in it with its reason.
    const ConsoleSettings::Queue queue = ConsoleSettings().queue();
    keptQueue_ = queue;
    controller_.restoreQueue(queue.files, queue.place, queue.homeBetweenSongs);
    // The monitor first, so the windows are placed knowing of it.
    if (options.monitor) showTrafficMonitor();
    if (simulated) showSimulatedRobot();
    if (options.midiIn) startLiveMidi(options.midiSource);
}

// --midi-in: manual mode with Live MIDI on, and the latency a sequencer
// should play ahead by, said on the terminal.
void ConsoleApp::startLiveMidi(const QString& source) {
    midiSource_ = source;
    controller_.selectMode(Mode::Manual);
    controller_.setLiveMidi(true);
    const double samePlaceMs = liveTimes_->pluckAfterMs(LiveStand{{5, 3}, true, true, false}, {5, 3});
    std::printf("Live MIDI: a note where the robot stands plucks %ld ms after its note-on; play a sequencer "
                "that much early. Other places take longer (see the operator's guide).\n",
                std::lround(samePlaceMs));
    std::fflush(stdout);
}

bool ConsoleApp::lineOpen() const {
    const FrameSink* link = links_.sink.current();
    if (link == &links_.serial) return links_.serial.isOpen();
    return link != nullptr;
}

void ConsoleApp::showSimulatedRobot() {
    saveSound_ = nullptr;  // it opens beside the view it was made for
    robot_ = std::make_unique<RobotView>(links_.simulated, clock_);
    robotSimulated_ = true;
    robot_->setBelief(&controller_.belief());
    addWindowKeys(*robot_);
    hearTheStrings();
    placeWindows();
    robot_->show();
}

// Where the windows stood last time, while the console's place is still on
// a screen and leaves the companions room beside it; else all of them anew,
// the companions beside or below the console.
void ConsoleApp::placeWindows() {
    placed_ = true;
    MainWindow& console = window();
    TrafficMonitor* monitor = monitorShown_ ? monitor_.get() : nullptr;
    const QSize robotSize = robot_ ? robot_->size() : QSize(), monitorSize = monitor_->size();
    if (ConsoleSettings().restoreWindow("console", console)) {
        std::vector<QRect> placed;
        if (robot_) placed.push_back(placeCompanion("robot", *robot_, {}));
        if (monitor) placed.push_back(placeCompanion("traffic", *monitor, placed));
        const QRect consoleAt = frameOf(console);
        if (std::none_of(placed.begin(), placed.end(), [&](const QRect& r) { return r.intersects(consoleAt); }))
            return;
        if (robot_) robot_->resize(robotSize);
        monitor_->resize(monitorSize);
    }
    const QScreen* screen = screenOf(console);
    if (!screen) return;
    const auto wish = [](const QWidget* w) { return w ? std::optional(WishOf(*w)) : std::nullopt; };
    const WindowPlaces places =
        PlaceWindows(screen->availableGeometry(), FrameSizeOf(console), wish(robot_.get()), wish(monitor));
    console.move(places.console);
    if (places.robot) putAt(*robot_, *places.robot);
    if (places.monitor) putAt(*monitor, *places.monitor);
}

// Where the companion stood last time while that is on a screen and clear of
// the console (a place kept from a smaller screen may be over it); else next
// to the console as it stands now, at the size it had before.
QRect ConsoleApp::placeCompanion(const QString& name, QWidget& companion, const std::vector<QRect>& others) {
    const QRect console = frameOf(window());
    const QSize before = companion.size();
    if (ConsoleSettings().restoreWindow(name, companion) && !frameOf(companion).intersects(console))
        return frameOf(companion);
    companion.resize(before);
    if (const QScreen* screen = screenOf(window()))
        putAt(companion, PlaceNextToConsole(screen->availableGeometry(), console, WishOf(companion), others));
    return frameOf(companion);
}

// Ctrl+T, Ctrl+R and Ctrl+J from every window of the console, not only from the
// console itself: each opens its window, or closes it when it is open.
void ConsoleApp::addWindowKeys(QWidget& window) {
    auto* traffic = new QShortcut(QKeySequence("Ctrl+T"), &window);
    QObject::connect(traffic, &QShortcut::activated, &window, [this] { toggleTrafficMonitor(); });
    auto* robot = new QShortcut(QKeySequence("Ctrl+R"), &window);
    QObject::connect(robot, &QShortcut::activated, &window, [this] { toggleRobotView(); });
    auto* tab = new QShortcut(QKeySequence("Ctrl+B"), &window);
    QObject::connect(tab, &QShortcut::activated, &window, [this] { toggleTabView(); });
    auto* songs = new QShortcut(QKeySequence("Ctrl+J"), &window);
    QObject::connect(songs, &QShortcut::activated, &window, [this] { toggleSongQueue(); });
}

void ConsoleApp::keepQueue(const ViewState& state) {
    if (!keptQueue_) return;
    ConsoleSettings::Queue now;
    for (const QueueRow& row : state.queue) now.files.push_back(row.file);
    now.place = state.queuePlace;
    now.homeBetweenSongs = state.homeBetweenSongs;
    if (now == *keptQueue_) return;
    keptQueue_ = now;
    ConsoleSettings().setQueue(now);
}

SongQueueWindow& ConsoleApp::showSongQueue() {
    if (!songs_) {
        songs_ = std::make_unique<SongQueueWindow>(QueueActions{
            [this](const std::vector<std::string>& paths) { controller_.addToQueue(paths); },
            [this](int index) { controller_.removeFromQueue(index); },
            [this](int from, int to) { controller_.moveInQueue(from, to); },
            [this](bool on) { controller_.setHomeBetweenSongs(on); },
            [this] { controller_.playQueue(); }});
        addWindowKeys(*songs_);
        songs_->render(controller_.view());
        std::vector<QRect> others;
        for (QWidget* w : {static_cast<QWidget*>(robot_.get()), static_cast<QWidget*>(monitor_.get())})
            if (inSight(w)) others.push_back(frameOf(*w));
        placeCompanion("songs", *songs_, others);
    }
    bringUp(*songs_);
    return *songs_;
}

void ConsoleApp::toggleSongQueue() {
    if (inSight(songs_.get()))
        songs_->close();
    else
        showSongQueue();
}

void ConsoleApp::toggleTrafficMonitor() {
    if (inSight(monitor_.get()))
        monitor_->close();
    else
        showTrafficMonitor();
}

void ConsoleApp::toggleRobotView() {
    if (inSight(robot_.get()))
        robot_->close();
    else
        showRobotView();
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
            saveSound_ = stack->soundSaver(*robot_, clock_, [this]() -> std::optional<TuneToSave> {
                std::optional<Controller::LoadedTune> tune = controller_.loadedTune();
                if (!tune) return std::nullopt;
                return TuneToSave{std::move(tune->song), tune->tempoPercent, QString::fromStdString(tune->path)};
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
        sound_ = stack->liveSound(clock_, [this] {
            if (robot_) robot_->setSoundNote("No sound device");
        });
    }
    if (!sound_) return;
    sound_->setSoundOn(on);
    listenToStrings();
}

void ConsoleApp::show() {
    if (wantRobotView_ && !robot_) makeBeliefView();
    if (!placed_) placeWindows();
    if (robot_) robot_->show();
    window().show();
    if (wantTabView_ && !tab_) showTabView();
    // At start the keys are the console's, whatever opened with it.
    window_->raise();
    window_->activateWindow();
}

RobotView& ConsoleApp::showRobotView() {
    if (!robot_) {
        makeBeliefView();
        std::vector<QRect> others;
        if (inSight(monitor_.get())) others.push_back(frameOf(*monitor_));
        placeCompanion("robot", *robot_, others);
    }
    bringUp(*robot_);
    return *robot_;
}

TrafficMonitor& ConsoleApp::showTrafficMonitor() {
    if (!monitorShown_) {
        monitorShown_ = true;
        monitor_->fitToLines();  // before the place it had, which may be narrower
        // Before the first placement, that placement takes the monitor too.
        std::vector<QRect> others;
        if (inSight(robot_.get())) others.push_back(frameOf(*robot_));
        if (placed_) placeCompanion("traffic", *monitor_, others);
    }
    bringUp(*monitor_);
    return *monitor_;
}

// Both ways out, "&Exit" and closing the window: no handler runs after this,
// the line is closed, and no other window of the console stays open. Where
// the windows stood is kept for the next start.
void ConsoleApp::shutDown() {
    timers_.stopAll();
    reconnector_.stop();
    links_.serial.close();
    ConsoleSettings settings;
    if (window_ && window_->isVisible()) settings.saveWindow("console", *window_);
    if (robot_ && robot_->isVisible()) settings.saveWindow("robot", *robot_);
    if (monitor_->isVisible()) settings.saveWindow("traffic", *monitor_);
    if (songs_ && songs_->isVisible()) settings.saveWindow("songs", *songs_);
    if (tab_ && tab_->isVisible()) settings.saveWindow("tab", *tab_);
    settings.keepOnlyOurs();
    monitor_->close();
    if (songs_) songs_->close();
    if (tab_) tab_->close();
    if (sound_) sound_->setSoundOn(false);
    if (robot_) robot_->close();
}

}  // namespace fretlox
