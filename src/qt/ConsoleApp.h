// The console's composition root: the links to the robot board, the timers,
// the controller and the windows are made and wired here, and start-up picks
// the link the frames go to (the robot's serial port, a port the operator
// picks, or the simulated board). It is the core's console: the window
// answers the boxes and draws the view state once it is built.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/Controller.h"
#include "import/LiveTimes.h"
#include "qt/CommandLine.h"
#include "qt/LinkSwitch.h"
#include "qt/LiveMidi.h"
#include "qt/MainWindow.h"
#include "qt/MidiSongImporter.h"
#include "qt/PortChooser.h"
#include "qt/QtTimers.h"
#include "qt/Reconnector.h"
#include "qt/RobotView.h"
#include "qt/SerialPortLink.h"
#include "qt/SimulatedLink.h"
#include "qt/SongQueueWindow.h"
#include "qt/ConsoleSettings.h"
#include "qt/SoundStack.h"
#include "qt/TabView.h"
#include "qt/TrafficMonitor.h"

namespace fretlox {

// The links the console can end up on; the controller writes to `sink`.
struct ConsoleLinks {
    explicit ConsoleLinks(WakeClock& clock) : simulated(SimulatedBoard::Rates{}, clock) {}
    LinkSwitch sink;
    SerialPortLink serial;
    SimulatedLink simulated;
};

// Asked when the default port will not open; may open `serial` itself.
using ChoosePort = std::function<PortChooser::Choice(const QString& port, const QString& why, SerialPortLink& serial)>;
PortChooser::Choice askWithDialog(QWidget& parent, const QString& port, const QString& why, SerialPortLink& serial);

class ConsoleApp : public Console {
public:
    // Every wait of the console (its timers, the simulated board, the robot
    // view's frames, the monitor's redraws, the looks for a lost port, the
    // sound's top-ups and a save under way) on this clock.
    explicit ConsoleApp(WakeClock& clock = WakeClock::system());
    ~ConsoleApp() override;
    ConsoleApp(const ConsoleApp&) = delete;
    ConsoleApp& operator=(const ConsoleApp&) = delete;

    // Picks the link, then sends the start-up frames on it. Without `choose`,
    // a port that will not open is one warning.
    void start(const StartOptions& options, const ChoosePort& choose);
    // Shows the console window, in front of the robot view if there is one.
    void show();
    // Opens (or brings up) "Fretlox traffic"; Ctrl+T in any window of the
    // console opens it, or closes it when it is open.
    TrafficMonitor& showTrafficMonitor();
    // Opens (or brings up) "Fretlox robot"; Ctrl+R likewise. With a real
    // robot it draws where the console believes the mechanism stands.
    RobotView& showRobotView();
    void toggleTrafficMonitor();
    void toggleRobotView();
    // Opens (or brings up) "Fretlox songs", the song queue; "Songs…" or
    // Ctrl+J in any window of the console, which closes it when it is open.
    SongQueueWindow& showSongQueue();
    void toggleSongQueue();
    // Opens (or brings up) "Fretlox tab"; Ctrl+B likewise.
    TabView& showTabView();
    void toggleTabView();
    TabView* tabView() const { return tab_.get(); }

    // The console window, built at the first need: after the start-up frames,
    // or earlier for a box or the port chooser.
    MainWindow& window();
    Controller& controller() { return controller_; }
    ConsoleLinks& links() { return links_; }
    // The robot's window, once start-up has chosen the simulated board or it was asked for.
    RobotView* robotView() const { return robot_.get(); }
    // Whether frames reach a board now: false while the serial port is closed.
    bool lineOpen() const;
    // "Connect…": the port chooser at any time. Without `choose`, the dialog.
    void choosePort();
    using ChangePort = std::function<PortChooser::Choice(PortChooser& chooser)>;
    void setPortChanger(ChangePort change) { changePort_ = std::move(change); }
    // Looks for a lost serial port again, once a second.
    Reconnector& reconnector() { return reconnector_; }
    LiveMidi& midi() { return midi_; }

private:
    // Console: before the window is built the core keeps its state, and a
    // box or the file dialog builds the window.
    void warn(const std::string& text, const std::string& title) override;
    void inform(const std::string& text, const std::string& title) override;
    std::string chooseSongFile() override;
    void viewChanged(const ViewState& state) override;

    void showSimulatedRobot();
    void hearTheStrings();
    void setSoundOn(bool on);
    SoundStack* soundStack();
    void placeWindows();
    QRect placeCompanion(const QString& name, QWidget& companion, const std::vector<QRect>& others);
    void addWindowKeys(QWidget& window);
    void shutDown();
    void buildWindow();
    void useSimulatedBoard();
    void tellOpened();
    void leaveSimulatedRobot();
    void makeBeliefView();
    // Live MIDI: the input opened or closed as the core's state has it, and
    // what the robot played sent out on "Fretlox out".
    void followLiveMidi(const ViewState& state);
    void showMidiConnection();
    void hearStrings(const std::vector<StringEvent>& events);
    void listenToStrings();
    void playedFrame(const CommandFrame& frame);
    void startLiveMidi(const QString& source);

    WakeClock& clock_;
    ConsoleLinks links_;
    Reconnector reconnector_{links_.serial, clock_};
    ChangePort changePort_;
    std::unique_ptr<MainWindow> window_;
    MidiSongImporter importer_;
    QtTimers timers_;
    Controller controller_;
    std::unique_ptr<LiveTimes> liveTimes_;
    LiveMidi midi_;
    QString midiSource_;  // --midi-in=PORT, connected when the input opens
    bool midiOpening_ = false;
    QString midiShown_;
    // Before the robot view: a save under way (the view's child) ends before the sound does.
    std::unique_ptr<LiveSound> sound_;
    std::function<void()> saveSound_;
    bool toldNoSound_ = false;
    bool soundOn_ = true;  // the "Sound" box, for the session
    std::unique_ptr<RobotView> robot_;
    std::unique_ptr<TrafficMonitor> monitor_;
    std::unique_ptr<SongQueueWindow> songs_;
    // The queue as the settings hold it; written when the core's differs.
    // Nothing is written before the queue of the last run is read back.
    std::optional<ConsoleSettings::Queue> keptQueue_;
    void keepQueue(const ViewState& state);
    std::unique_ptr<TabView> tab_;
    void makeTabView();
    void retab(const ViewState& state);
    // What the tab was last laid out for: a new song or tempo lays it out anew.
    int tabSongs_ = -1;
    int tabTempo_ = 0;
    bool monitorShown_ = false;
    bool placed_ = false;
    // The state told before the window was built, drawn once it is.
    std::optional<ViewState> unshown_;
    // The connection line as last told, for the port chooser's heading.
    std::string connection_;
    // The core's one observer, for the two windows that follow its traffic.
    struct Traffic : TrafficObserver {
        TrafficObserver* monitor = nullptr;
        std::function<void()> robot;
        std::function<void(const CommandFrame&)> played;
        void frameSent(const CommandFrame& frame, const FrameContext& context) override {
            if (monitor) monitor->frameSent(frame, context);
            if (robot) robot();
            if (played) played(frame);
        }
        void reportReceived(uint8_t code, ReportRoute route) override {
            if (monitor) monitor->reportReceived(code, route);
            if (robot) robot();
        }
        void waitingForRobot(const std::string& text) override {
            if (monitor) monitor->waitingForRobot(text);
        }
    } traffic_;
    bool robotSimulated_ = false;  // robot_ draws the simulated board, not the belief
    bool wantRobotView_ = false;  // --robot-view
    bool wantTabView_ = false;    // --tab
};

}  // namespace fretlox
