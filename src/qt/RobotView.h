// "Fretlox robot": the simulated robot drawn live from the board model, so
// a user without hardware sees the carriage, selector, presser and picker move;
// with a real robot, where the console believes the mechanism stands, from
// the frames it sent. With both, the belief shows where it parts from the model.
#pragma once

#include <QPixmap>
#include <QRegion>
#include <QWidget>
#include <optional>

#include "qt/FrameClock.h"

class QCheckBox;
class QPushButton;

namespace fretlox {

class RobotBelief;
class SimulatedLink;

class RobotView : public QWidget {
    Q_OBJECT
public:
    explicit RobotView(const SimulatedLink& link, WakeClock& clock = WakeClock::system(), QWidget* parent = nullptr);
    // A real robot: only the console's belief to draw.
    explicit RobotView(const RobotBelief& belief, WakeClock& clock = WakeClock::system(), QWidget* parent = nullptr);

    // Also draw the console's belief, where it parts from the model.
    void setBelief(const RobotBelief* belief) { belief_ = belief; }
    // A frame went out: the belief may have moved.
    void frameSent();

    // Fret and string, as fractions, that the carriage and selector stand over.
    static double fretAt(double carriageSteps);
    static double stringAt(double selectorSteps);

    // The "Sound" box as the session has it; setting it sends no soundToggled.
    void setSoundOn(bool on);
    // Said at the end of the status line, for example "No sound device"; empty says nothing.
    void setSoundNote(const QString& note);
    // Live MIDI's last note: where it was played and its note-on to pluck.
    void setLiveNote(const QString& note);
    // The status line under the neck, as drawn.
    QString statusLine() const;
    // Whether the view wakes for another frame: only while shown and something moves.
    bool animating() const { return frames_.running(); }

signals:
    void soundToggled(bool on);
    void saveSoundRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onChanged();
    bool onScreen() const;
    bool drawFrame();
    void placeSoundControls();
    double titleRowRight() const;
    bool titleShown() const;
    QRect warningsArea() const;

    void buildSoundControls();
    void addEscapeAndStatusText();
    QWidget* statusText_ = nullptr;  // the painted status line, for a screen reader

    // What the warnings beside the title say.
    struct Warnings {
        bool motorsEnabled = true;
        size_t queued = 0;
        // The console knows where carriage and selector stand.
        bool believed = true;
        bool operator==(const Warnings&) const = default;
    };
    Warnings warnings() const;

    const SimulatedLink* link_ = nullptr;
    const RobotBelief* belief_ = nullptr;
    FrameClock frames_;
    // The neck and its labels, which only a resize changes: drawn once, not each frame.
    QPixmap background_;
    // What the last frame drew of the moving parts; nothing: the whole view.
    std::optional<QRegion> drawnParts_;
    // Where the last frame drew the belief's outline (its band; empty:
    // nowhere) and the selector's steps its ring stood at.
    QRect drawnBelief_;
    double drawnBeliefString_ = 0;
    // The status line and the warnings as drawn; nothing: not known (never
    // drawn, or drawn in part).
    std::optional<QString> drawnStatus_;
    std::optional<Warnings> drawnWarnings_;
    QCheckBox* soundBox_ = nullptr;
    QPushButton* saveSoundButton_ = nullptr;
    QString soundNote_;
    QString liveNote_;
};

}  // namespace fretlox
