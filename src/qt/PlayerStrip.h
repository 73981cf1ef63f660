// The song player's controls beside the status line: Pause/Resume, the tempo
// and Repeat. They only forward to the controller; the core decides.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <functional>

#include "core/wire/Ports.h"

namespace fretlox {

struct PlayerActions {
    std::function<void()> pause;
    std::function<void()> resume;
    std::function<void(int percent)> setTempo;
    std::function<void(bool on)> setRepeat;
};

class PlayerStrip : public QWidget {
    Q_OBJECT
public:
    PlayerStrip(QWidget* parent, QRect place, double dpi, PlayerActions actions);

    void showState(PlayerState state);
    // The loaded song moves on at the robot's reports, not after fixed waits.
    void showQuickStrokes(bool quick);
    // Ctrl+P, Ctrl++ and Ctrl+-, Ctrl+L: the same as the controls.
    void installShortcuts(QWidget* window);

    QPushButton* pauseButton;
    QSpinBox* tempoBox;
    QCheckBox* repeatBox;
    QLabel* strokesLabel;

private:
    void togglePause();

    PlayerActions actions_;
    PlayerState state_ = PlayerState::Idle;
};

}  // namespace fretlox
