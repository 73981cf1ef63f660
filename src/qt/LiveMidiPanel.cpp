#include "qt/LiveMidiPanel.h"

#include <QShortcut>

#include "qt/Twips.h"

namespace fretlox {

LiveMidiPanel::LiveMidiPanel(QWidget* window, double dpi, std::function<void(bool)> toggled)
    : liveBox(new QCheckBox("Live MIDI", window)),
      connectionLine(new QLabel(window)),
      liveLine(new QLabel(window)) {
    liveBox->setObjectName("liveMidi");
    liveBox->setGeometry(twipsRect(8310, 240, 2700, 330, dpi));
    liveBox->setToolTip("Play the robot from a MIDI keyboard or sequencer connected to \"Fretlox\" (Ctrl+M)");
    connectionLine->setObjectName("midiConnection");
    connectionLine->setGeometry(twipsRect(8310, 630, 2700, 1800, dpi));
    liveLine->setObjectName("liveLine");
    liveLine->setGeometry(twipsRect(8310, 2520, 2700, 1800, dpi));
    for (QLabel* label : {connectionLine, liveLine}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    QObject::connect(liveBox, &QCheckBox::clicked, window, [toggled](bool checked) { toggled(checked); });
    auto* key = new QShortcut(QKeySequence("Ctrl+M"), window);
    QObject::connect(key, &QShortcut::activated, window, [this] {
        if (liveBox->isVisible()) liveBox->click();
    });
}

void LiveMidiPanel::setVisible(bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{liveBox, connectionLine, liveLine}) w->setVisible(visible);
}

// Set from the core's state: a click ticks the box before the core has taken it.
void LiveMidiPanel::showOn(bool on) {
    if (liveBox->isChecked() != on) liveBox->setChecked(on);
}

void LiveMidiPanel::showLive(const QString& text) { liveLine->setText(text); }

void LiveMidiPanel::showConnection(const QString& text) { connectionLine->setText(text); }

}  // namespace fretlox
