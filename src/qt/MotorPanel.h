// The motor test panel: one quarter per motor with ON, OFF, a direction box,
// a steps entry and the counter that the board's step reports advance.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <functional>
#include <string>

namespace fretlox {

struct MotorControls {
    QPushButton* on;
    QPushButton* off;
    QCheckBox* direction;
    QLineEdit* steps;
    QLineEdit* counter;
};

// What the panel's clicks are handed to; motors are numbered 1..4.
struct MotorPanelActions {
    std::function<void(int motor, const QString& stepsText)> on;
    std::function<void(int motor)> off;
    std::function<void(int motor, bool checked)> direction;
};

class MotorPanel {
public:
    MotorPanel(QWidget* frame, double dpi, MotorPanelActions actions);
    const MotorControls& motor(int m) const { return motors_[m - 1]; }

    // A motor ticks up to 960 times a second, often with the panel hidden in
    // another mode: the counter shows the newest count when it can be seen.
    void showCounter(int motor, const std::string& text);

private:
    class ShowWatch;
    void bringCountersUpToDate();

    QWidget* frame_;
    std::array<MotorControls, 4> motors_{};
    std::array<std::string, 4> counts_{};
    std::array<bool, 4> stale_{};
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
