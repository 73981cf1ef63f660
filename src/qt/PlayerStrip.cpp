#include "qt/PlayerStrip.h"

#include "qt/Access.h"

#include <QShortcut>

#include "core/song/TimeLeft.h"
#include "qt/Twips.h"

namespace fretlox {

PlayerStrip::PlayerStrip(QWidget* parent, QRect place, double dpi, PlayerActions actions)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName("PlayerStrip");
    SetAccessibleRole(*this, QAccessible::Grouping);
    SetAccessibleText(*this, "No song playing");
    setAccessibleName("Player");
    setGeometry(place);
    auto at = [dpi](int left, int width) { return twipsRect(left, 0, width, 375, dpi); };

    pauseButton = new QPushButton("Pause", this);
    pauseButton->setObjectName("PauseSong");
    pauseButton->setGeometry(at(0, 1200));
    pauseButton->setEnabled(false);
    pauseButton->setToolTip("Pause after the note under way (Ctrl+P); press again to resume");

    tempoBox = new QSpinBox(this);
    tempoBox->setObjectName("Tempo");
    tempoBox->setGeometry(at(1290, 1500));
    tempoBox->setRange(kMinTempoPercent, kMaxTempoPercent);
    tempoBox->setSingleStep(kTempoStepPercent);
    tempoBox->setValue(100);
    tempoBox->setPrefix("Tempo ");
    tempoBox->setSuffix(" %");
    tempoBox->setToolTip("The note lengths from the next note on (Ctrl++ faster, Ctrl+- slower)");
    tempoBox->setAccessibleName("Tempo in percent");

    repeatBox = new QCheckBox("Repeat", this);
    repeatBox->setObjectName("Repeat");
    repeatBox->setGeometry(at(2880, 1100));
    repeatBox->setToolTip("Home the robot and play the song again at its end, until Stop (Ctrl+L)");

    strokesLabel = new QLabel("Quick strokes", this);
    strokesLabel->setObjectName("Strokes");
    strokesLabel->setGeometry(at(4080, 1600));
    strokesLabel->setToolTip("The loaded song moves on as soon as the robot reports it is ready (its line 2 says "
                             "\"Strokes: quick\")");
    strokesLabel->setAccessibleName("The loaded song plays with quick strokes");
    strokesLabel->hide();

    connect(pauseButton, &QPushButton::clicked, this, &PlayerStrip::togglePause);
    connect(tempoBox, &QSpinBox::valueChanged, this, [this](int percent) {
        if (actions_.setTempo) actions_.setTempo(percent);
    });
    connect(repeatBox, &QCheckBox::clicked, this, [this](bool on) {
        if (actions_.setRepeat) actions_.setRepeat(on);
    });
}

void PlayerStrip::togglePause() {
    // Pausing counts as paused already, so a second press while the note under way is still ending
    // calls resume, in step with the "Resume" label that showState gives that state.
    const bool resuming = state_ == PlayerState::Paused || state_ == PlayerState::Pausing;
    const auto& action = resuming ? actions_.resume : actions_.pause;
    if (action) action();
}

void PlayerStrip::showState(PlayerState state) {
    // Said as it changes: the song started, paused and ended are heard
    // wherever the focus is. The seconds of the status line are not.
    if (state != state_) {
        const char* words = state == PlayerState::Playing   ? "Song playing"
                            : state == PlayerState::Pausing ? "Pausing after the note under way"
                            : state == PlayerState::Paused  ? "Song paused"
                                                            : "No song playing";
        SetAccessibleText(*this, words, true);
    }
    state_ = state;
    pauseButton->setEnabled(state != PlayerState::Idle);
    pauseButton->setText(state == PlayerState::Playing || state == PlayerState::Idle ? "Pause" : "Resume");
}

void PlayerStrip::showQuickStrokes(bool quick) { strokesLabel->setVisible(quick); }

void PlayerStrip::installShortcuts(QWidget* window) {
    // A hidden strip (outside automatic mode) takes no keys either.
    auto add = [this, window](const char* keys, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(keys), window);
        QObject::connect(shortcut, &QShortcut::activated, window, [this, action] {
            if (!isHidden()) action();
        });
    };
    add("Ctrl+P", [this] {
        if (pauseButton->isEnabled()) togglePause();
    });
    add("Ctrl++", [this] { tempoBox->stepUp(); });
    add("Ctrl+=", [this] { tempoBox->stepUp(); });  // the plus key without Shift
    add("Ctrl+-", [this] { tempoBox->stepDown(); });
    add("Ctrl+L", [this] { repeatBox->click(); });
}

}  // namespace fretlox
