// "Robot not connected": offered when the robot's default port will not
// open, before any frame is written, and by "Connect…" at any time. Lists the machine's serial ports (its USB
// adapters by the names the system gives them) and the simulated board, and takes a device typed in; "Connect"
// tries the chosen one and says why if it fails.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <vector>

#include "qt/MachinePorts.h"

namespace fretlox {

class PortChooser : public QDialog {
    Q_OBJECT
public:
    enum class Choice { SerialPort, SimulatedBoard, NoRobot };
    // Opens a device; false and the reason when it cannot.
    using OpenFn = std::function<bool(const QString& device, QString* whyNot)>;

    PortChooser(const QString& failedPort, const QString& why, OpenFn open, QWidget* parent = nullptr);
    // "Connect…": the same list at any time; the intro says where the robot
    // is now, and leaving changes nothing.
    static PortChooser* toChange(const QString& connection, OpenFn open, QWidget* parent);

    Choice choice() const { return choice_; }
    // The list anew: these ports (the machine's when the dialog opens), then
    // the simulated board.
    void offerPorts(const std::vector<MachinePort>& machine);

    QListWidget* ports;
    QLineEdit* otherDevice;
    QLabel* problem;
    QLabel* intro;
    QPushButton *connectButton, *continueButton;

private:
    void tryConnect();

    OpenFn open_;
    Choice choice_ = Choice::NoRobot;
};

}  // namespace fretlox
