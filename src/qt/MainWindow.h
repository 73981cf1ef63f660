// Form1: the operator window. It shows what the core says and forwards each
// click to one Controller method; it decides nothing itself.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/Controller.h"
#include "qt/Fretboard.h"
#include "qt/MotorPanel.h"
#include "qt/QtTimers.h"
#include "qt/SongDisplay.h"
#include "qt/TrafficMonitor.h"

namespace fretlox {

class MainWindow : public QWidget, public Console {
    Q_OBJECT
public:
    // closeLink is called on "&Exit" and when the window closes.
    MainWindow(FrameSink& link, std::function<void()> closeLink, QWidget* parent = nullptr);
    ~MainWindow() override;

    Controller& controller() { return controller_; }
    // Opens (or brings up) "Fretlox traffic"; Ctrl+T does the same.
    TrafficMonitor& showTrafficMonitor();
    double dpi() const { return dpi_; }

    // Tests answer message boxes and the file dialog themselves instead of a
    // person: kind is "warning" or "information".
    using BoxHandler = std::function<void(const QString& kind, const QString& text, const QString& title)>;
    void setBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }
    void setSongChooser(std::function<QString()> chooser) { songChooser_ = std::move(chooser); }

    // Console
    void warn(const std::string& text, const std::string& title) override;
    void inform(const std::string& text, const std::string& title) override;
    std::string chooseSongFile() override;
    void showMode(Mode mode) override;
    void showEnableMotors(bool checked) override;
    void setModeOptionsEnabled(bool enabled) override;
    void showTitle(const std::string& title) override;
    void appendListing(const std::string& text) override;
    void showNote(const std::string& text) override;
    void showLyric(const std::string& text) override;
    void showStatus(const std::string& text) override;
    void showCounter(int motor, const std::string& text) override;
    void showManualPosition(int fret, int string) override;

    QPushButton *Command1, *Command7, *PlaySong, *Command13, *Command2, *Command12;
    QCheckBox* Check2;
    QWidget* Mode_;
    QRadioButton *Option1, *Option2, *Option3;
    QLineEdit* Text9;
    QGroupBox *FrameAutomatic, *FrameManual, *FrameMotor;
    std::unique_ptr<SongDisplay> songDisplay;
    std::unique_ptr<Fretboard> fretboard;
    std::unique_ptr<MotorPanel> motorPanel;

signals:
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void box(const QString& kind, const std::string& text, const std::string& title);
    void shutDown();
    void exitProgram();

    double dpi_;
    QtTimers timers_;
    Controller controller_;
    std::function<void()> closeLink_;
    BoxHandler boxHandler_;
    std::function<QString()> songChooser_;
    std::unique_ptr<TrafficMonitor> monitor_;
};

}  // namespace fretlox
