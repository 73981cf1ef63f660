// "Fretlox robot": the simulated robot drawn live from the board model, so
// a user without hardware sees the carriage, selector, presser and picker move.
#pragma once

#include <QTimer>
#include <QWidget>

namespace fretlox {

class SimulatedLink;

class RobotView : public QWidget {
    Q_OBJECT
public:
    explicit RobotView(const SimulatedLink& link, QWidget* parent = nullptr);

    // Fret and string, as fractions, that the carriage and selector stand over.
    static double fretAt(double carriageSteps);
    static double stringAt(double selectorSteps);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onChanged();

    const SimulatedLink& link_;
    QTimer animation_;  // runs only while something moves
};

}  // namespace fretlox
