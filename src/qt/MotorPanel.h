// The motor test panel: one quarter per motor with ON, OFF, a direction box,
// a steps entry and the counter that the board's step reports advance.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <array>

namespace fretlox {

class Controller;

struct MotorControls {
    QPushButton* on;
    QPushButton* off;
    QCheckBox* direction;
    QLineEdit* steps;
    QLineEdit* counter;
};

class MotorPanel {
public:
    MotorPanel(QWidget* frame, double dpi, Controller& controller);
    const MotorControls& motor(int m) const { return motors_[m - 1]; }

private:
    std::array<MotorControls, 4> motors_{};
};

// Lets through only what the entries accept as typed: digits and Backspace.
// Editing keys that type nothing (arrows, Delete, shortcuts) pass.
class StepEntryFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace fretlox
