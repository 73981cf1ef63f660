// The operator window. It draws the core's view state, answers the
// core's boxes and file question, and forwards each click to one Controller
// method; it decides nothing itself, and owns neither the controller nor the
// link.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <memory>
#include <utility>

#include "core/Controller.h"
#include "qt/ConsoleSettings.h"
#include "qt/Fretboard.h"
#include "qt/LiveMidiPanel.h"
#include "qt/MessagePanel.h"
#include "qt/MotorPanel.h"
#include "qt/PlayerStrip.h"
#include "qt/SongDisplay.h"

namespace fretlox {

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Clicks reach this controller from now on, and none before: the window
    // is built after the start-up frames have left.
    void forwardTo(Controller& controller) { controller_ = &controller; }
    double dpi() const { return dpi_; }

    // Tests answer message boxes and the file dialog themselves instead of a
    // person: kind is "warning" or "information".
    using BoxHandler = std::function<void(const QString& kind, const QString& text, const QString& title)>;
    void setBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }
    void setSongChooser(std::function<QString()> chooser) { songChooser_ = std::move(chooser); }
    // Answers the one question a first MIDI file asks instead of a box;
    // nothing is a cancel.
    void setKeepChooser(std::function<std::optional<MidiKeep>()> chooser) { keepChooser_ = std::move(chooser); }

    // What the core asks of the operator; each returns once answered.
    void warn(const std::string& text, const std::string& title);
    void inform(const std::string& text, const std::string& title);
    std::string chooseSongFile();
    // Draws the state: only what differs from what the window shows.
    void render(const ViewState& state);

    QPushButton *exitButton, *loadSongButton, *playSongButton, *stopSongButton, *resetButton, *initializeButton;
    // Opens the song queue's window; beside the song buttons, in automatic mode.
    QPushButton* songsButton;
    QCheckBox* enableMotorsBox;
    QWidget* modeOptions;
    QRadioButton *automaticOption, *manualOption, *motorTestingOption;
    QLineEdit* statusLine;
    QGroupBox *automaticPanel, *manualPanel, *motorTestingPanel;
    std::unique_ptr<SongDisplay> songDisplay;
    std::unique_ptr<Fretboard> fretboard;
    std::unique_ptr<LiveMidiPanel> livePanel;
    std::unique_ptr<MotorPanel> motorPanel;
    PlayerStrip* playerStrip;
    MessagePanel* messagePanel;

signals:
    void exitRequested();            // "&Exit", or Escape
    void closing();                  // the window is being closed
    void trafficMonitorRequested();  // Ctrl+T
    void robotViewRequested();       // Ctrl+R
    void tabViewRequested();         // Ctrl+B
    void connectRequested();         // "Connect…", Ctrl+K
    void songsRequested();           // "Songs…", Ctrl+J

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QRect place(int left, int top, int width, int height) const;  // twips
    void buildPanels();
    void buildControls();
    void forwardClicks();
    void orderTabs();
    void showBox(const QString& kind, const std::string& text, const std::string& title);
    void showMode(Mode mode, bool changed);
    void showListing(const std::string& text);
    void markListingNote(int note);
    void showStatus(const ViewState& state);
    template <typename... Params, typename... Args>
    void forward(void (Controller::*action)(Params...), Args&&... args) {
        if (controller_) (controller_->*action)(std::forward<Args>(args)...);
    }

    double dpi_;
    Controller* controller_ = nullptr;
    BoxHandler boxHandler_;
    std::function<QString()> songChooser_;
    std::function<std::optional<MidiKeep>()> keepChooser_;
    // Asks, the first time a MIDI file is chosen, what to keep of it, and
    // remembers the answer; false when the operator cancels the load.
    bool askMidiKeepOnce(const std::string& path);
    // What is drawn, as far as the window draws it (not the status history).
    ViewState drawn_;
    bool drawnOnce_ = false;
};

}  // namespace fretlox
