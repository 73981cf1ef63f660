#include "qt/PortChooser.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace fretlox {
namespace {

// Under this role each row keeps what tryConnect uses, a system location or kSimulated, apart from
// the text it shows.
constexpr int kDeviceRole = Qt::UserRole;
const QString kSimulated = QStringLiteral("simulated");

}  // namespace

// The ports, then the simulated board; the first is chosen.
void PortChooser::offerPorts(const std::vector<MachinePort>& machine) {
    ports->clear();
    for (const MachinePort& port : machine) {
        auto* item = new QListWidgetItem(port.text, ports);
        item->setData(kDeviceRole, port.device);
        item->setToolTip(port.device);
    }
    auto* simulated = new QListWidgetItem("Simulated board", ports);
    simulated->setData(kDeviceRole, kSimulated);
    ports->setCurrentRow(0);
}

PortChooser::PortChooser(const QString& failedPort, const QString& why, OpenFn open, QWidget* parent)
    : QDialog(parent), open_(std::move(open)) {
    setObjectName("PortChooser");
    setWindowTitle("Robot not connected");
    intro = new QLabel(QString("Could not open serial port %1: %2.\nChoose the port the robot is on, "
                                     "or try Fretlox on the simulated board.")
                                 .arg(failedPort, why),
                             this);
    intro->setWordWrap(true);

    ports = new QListWidget(this);
    ports->setAccessibleName("Serial ports");
    offerPorts(MachinePortsNow());

    otherDevice = new QLineEdit(this);
    otherDevice->setAccessibleName("Other device");
    otherDevice->setPlaceholderText("or type a device, for example /dev/ttyUSB0");
    problem = new QLabel(this);
    problem->setWordWrap(true);
    QPalette red = problem->palette();
    red.setColor(QPalette::WindowText, QColor(170, 0, 0));
    problem->setPalette(red);

    connectButton = new QPushButton("Connect", this);
    connectButton->setDefault(true);
    continueButton = new QPushButton("Continue without robot", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(connectButton);
    buttons->addWidget(continueButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(ports);
    layout->addWidget(otherDevice);
    layout->addWidget(problem);
    layout->addLayout(buttons);
    resize(480, 340);

    connect(connectButton, &QPushButton::clicked, this, &PortChooser::tryConnect);
    connect(ports, &QListWidget::itemDoubleClicked, this, &PortChooser::tryConnect);
    connect(otherDevice, &QLineEdit::textEdited, this, [this] { ports->clearSelection(); });
    connect(continueButton, &QPushButton::clicked, this, [this] {
        choice_ = Choice::NoRobot;
        accept();
    });
}

PortChooser* PortChooser::toChange(const QString& connection, OpenFn open, QWidget* parent) {
    // The empty port and reason are never seen, as the intro is replaced below.
    auto* dialog = new PortChooser({}, {}, std::move(open), parent);
    dialog->setWindowTitle("Connect to the robot");
    QString now = connection.isEmpty() ? QStringLiteral("no robot") : connection;
    // Closes the sentence only where needed: "no robot" becomes "Now: no robot.", while a text
    // ending in a question mark stays as it is.
    if (!now.endsWith('.') && !now.endsWith('?')) now += '.';
    dialog->intro->setText(QString("Now: %1\nChoose the port the robot is on, or the simulated board.").arg(now));
    // Only the label changes: the button still accepts with NoRobot, which from this dialog means
    // that nothing was chosen.
    dialog->continueButton->setText("Cancel");
    return dialog;
}

void PortChooser::tryConnect() {
    QString device = otherDevice->text().trimmed();
    if (device.isEmpty() && ports->currentItem()) device = ports->currentItem()->data(kDeviceRole).toString();
    if (device.isEmpty()) {
        problem->setText("Choose a port first.");
        return;
    }
    // Tested before open_, so the callback is not asked to open this word as a device; typing it
    // in the entry works like choosing the row.
    if (device == kSimulated) {
        choice_ = Choice::SimulatedBoard;
        accept();
        return;
    }
    QString whyNot;
    if (!open_(device, &whyNot)) {
        problem->setText(QString("Could not open %1: %2.").arg(device, whyNot));
        return;
    }
    // Set only once open_ has succeeded, so SerialPort means that the device was opened.
    choice_ = Choice::SerialPort;
    accept();
}

}  // namespace fretlox
