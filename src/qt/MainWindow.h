// Form1: the operator window, the Console the core talks to. It shows what
// the core says and forwards each click to one Controller method; it decides
// nothing itself, and owns neither the controller nor the link.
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
#include "qt/Fretboard.h"
#include "qt/MotorPanel.h"
#include "qt/PlayerStrip.h"
#include "qt/SongDisplay.h"

namespace fretlox {

class MainWindow : public QWidget, public Console {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Clicks reach this controller from now on, and none before: the
    // controller is made after the window, which is its console.
    void forwardTo(Controller& controller) { controller_ = &controller; }
    double dpi() const { return dpi_; }

    // Tests answer message boxes and the file dialog themselves instead of a
    // person: kind is "warning" or "information".
    using BoxHandler = std::function<void(const QString& kind, const QString& text, const QString& title)>;
    void setBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }
    void setSongChooser(std::function<QString()> chooser) { songChooser_ = std::move(chooser); }
    // The next song the core asks for is this file, without a dialog: the
    // song named on the command line.
    void chooseNextSong(const QString& path) { nextSong_ = path; }

    // What the window adds after the core's status text, in this order.
    enum class StatusNote { PendingSong, NotConnected, SettingsNotKept };
    void setStatusNote(StatusNote note, const QString& text);

    // Console
    void warn(const std::string& text, const std::string& title) override;
    void inform(const std::string& text, const std::string& title) override;
    std::string chooseSongFile() override;
    void showMode(Mode mode) override;
    void showEnableMotors(bool checked) override;
    void setModeOptionsEnabled(bool enabled) override;
    void showTitle(const std::string& title) override;
    void showListing(const std::string& text) override;
    void markListingNote(int note) override;
    void setSongButtonsEnabled(bool enabled) override;
    void showPlayer(PlayerState state) override;
    void showNote(const std::string& text) override;
    void showLyric(const std::string& text) override;
    void showStatus(const std::string& text) override;
    void showCounter(int motor, const std::string& text) override;
    void showManualPosition(int fret, int string) override;

    QPushButton *exitButton, *loadSongButton, *playSongButton, *stopSongButton, *resetButton, *initializeButton;
    QCheckBox* enableMotorsBox;
    QWidget* modeOptions;
    QRadioButton *automaticOption, *manualOption, *motorTestingOption;
    QLineEdit* statusLine;
    QGroupBox *automaticPanel, *manualPanel, *motorTestingPanel;
    std::unique_ptr<SongDisplay> songDisplay;
    std::unique_ptr<Fretboard> fretboard;
    std::unique_ptr<MotorPanel> motorPanel;
    PlayerStrip* playerStrip;

signals:
    void exitRequested();            // "&Exit", or Escape
    void closing();                  // the window is being closed
    void trafficMonitorRequested();  // Ctrl+T
    void robotViewRequested();       // Ctrl+R

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QRect place(int left, int top, int width, int height) const;  // twips
    void buildPanels();
    void buildControls();
    void forwardClicks();
    void orderTabs();
    void showBox(const QString& kind, const std::string& text, const std::string& title);
    void drawStatus();
    QString pickSongFile();
    void loadImported(const QString& path);
    template <typename... Params, typename... Args>
    void forward(void (Controller::*action)(Params...), Args&&... args) {
        if (controller_) (controller_->*action)(std::forward<Args>(args)...);
    }

    double dpi_;
    Controller* controller_ = nullptr;
    BoxHandler boxHandler_;
    std::function<QString()> songChooser_;
    QString nextSong_;
    std::optional<Mode> shownMode_;
    QString coreStatus_;
    QString importReport_;  // the tooltip while the status line shows an import
    std::array<QString, 3> statusNotes_;
};

}  // namespace fretlox
