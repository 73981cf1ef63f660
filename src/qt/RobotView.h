// "Fretlox robot": the simulated robot drawn live from the board model, so
// a user without hardware sees the carriage, selector, presser and picker move.
#pragma once

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QPushButton;

namespace fretlox {

class SimulatedLink;

class RobotView : public QWidget {
    Q_OBJECT
public:
    explicit RobotView(const SimulatedLink& link, QWidget* parent = nullptr);

    // Fret and string, as fractions, that the carriage and selector stand over.
    static double fretAt(double carriageSteps);
    static double stringAt(double selectorSteps);

    // The "Sound" box as the session has it; setting it sends no soundToggled.
    void setSoundOn(bool on);
    // Said at the end of the status line, for example "No sound device"; empty says nothing.
    void setSoundNote(const QString& note);
    // The status line under the neck, as drawn.
    QString statusLine() const;

signals:
    void soundToggled(bool on);
    void saveSoundRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onChanged();
    void placeSoundControls();

    const SimulatedLink& link_;
    QTimer animation_;  // runs only while something moves
    QCheckBox* soundBox_;
    QPushButton* saveSoundButton_;
    QString soundNote_;
};

}  // namespace fretlox
