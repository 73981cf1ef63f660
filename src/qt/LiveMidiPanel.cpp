/*
 * Builds the live MIDI controls directly on the window and reports what the user does through two
 * callbacks: `toggled` for the box and `chosen` for the three settings. Nothing is decided here:
 * the box asks for a change, and the caller sets the real state back with showOn(). The window
 * owns the widgets as their parent, while widgets_ lists them so that they can be shown and hidden
 * together.
 */
#include "qt/LiveMidiPanel.h"

#include <QShortcut>

#include "qt/Twips.h"

namespace fretlox {

// The connections below capture `this`, so the panel must stay at one address and outlive any
// signal from its widgets.
LiveMidiPanel::LiveMidiPanel(QWidget* window, double dpi, std::function<void(bool)> toggled,
                             std::function<void(const LiveOptions&)> chosen)
    : liveBox(new QCheckBox("Live MIDI", window)),
      channelBox(new QComboBox(window)),
      transposeBox(new QSpinBox(window)),
      lateLimitBox(new QSpinBox(window)),
      connectionLine(new QLabel(window)),
      liveLine(new QLabel(window)) {
    const auto at = [dpi](int left, int top, int width, int height) {
        return twipsRect(left, top, width, height, dpi);
    };
    liveBox->setObjectName("liveMidi");
    // The strip right of the fretboard, up to the window's edge.
    constexpr int kLeft = 8310, kWidth = 1830;
    liveBox->setGeometry(at(kLeft, 240, kWidth, 330));
    liveBox->setToolTip("Play the robot from a MIDI keyboard or sequencer connected to \"Fretlox\" (Ctrl+M)");
    const LiveOptions defaults;
    struct Row {
        const char* caption;
        const char* name;
        QWidget* field;
        const char* tip;
    };
    // Added first, "All" becomes the current item and has index 0, so each channel's index is its
    // own number; options() relies on this.
    channelBox->addItem("All");
    for (int channel = 1; channel <= 16; ++channel) channelBox->addItem(QString::number(channel));
    transposeBox->setRange(-48, 48);
    transposeBox->setSuffix(" semitones");
    transposeBox->setValue(defaults.transposeSemitones);
    lateLimitBox->setRange(50, 5000);
    lateLimitBox->setSingleStep(50);
    lateLimitBox->setSuffix(" ms");
    lateLimitBox->setValue(defaults.lateLimitMs);
    const Row rows[] = {
        {"Channel", "liveChannel", channelBox, "The MIDI channel played; All plays every channel"},
        {"Transpose", "liveTranspose", transposeBox, "Semitones added to every key that comes in"},
        {"Late limit", "liveLateLimit", lateLimitBox,
         "A note the robot would pluck later than this after its note-on is dropped rather than played late"},
    };
    // Each row takes 720: 270 for the caption, 375 for the field and 75 of gap. The captions start
    // at 630, 1350 and 2070, which leaves `top` at 2790 for the two lines below, at 2850 and 4410.
    int top = 630;
    widgets_ = {liveBox};
    for (const Row& row : rows) {
        auto* caption = new QLabel(row.caption, window);
        // Each caption over its field: beside it, the field would not fit.
        caption->setGeometry(at(kLeft, top, kWidth, 270));
        caption->setBuddy(row.field);
        row.field->setObjectName(row.name);
        row.field->setAccessibleName(QString("Live MIDI ") + row.caption);
        row.field->setToolTip(row.tip);
        row.field->setGeometry(at(kLeft, top + 270, kWidth, 375));
        widgets_.push_back(caption);
        widgets_.push_back(row.field);
        top += 720;
    }
    connectionLine->setObjectName("midiConnection");
    connectionLine->setAccessibleName("MIDI connection");
    connectionLine->setGeometry(at(kLeft, top + 60, kWidth, 1500));
    liveLine->setObjectName("liveLine");
    liveLine->setAccessibleName("Last live note");
    liveLine->setGeometry(at(kLeft, top + 1620, kWidth, 1500));
    for (QLabel* label : {connectionLine, liveLine}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        widgets_.push_back(label);
    }
    // clicked() comes from the user or from click(), not from setChecked(), so showOn() can
    // correct the box without calling `toggled` again.
    QObject::connect(liveBox, &QCheckBox::clicked, window, [toggled](bool checked) { toggled(checked); });
    // Connected after the defaults were set, so building the panel does not call `chosen`. Every
    // change sends all three settings, not just the one that moved.
    const auto tell = [this, chosen] { chosen(options()); };
    QObject::connect(channelBox, &QComboBox::activated, window, tell);
    QObject::connect(transposeBox, &QSpinBox::valueChanged, window, tell);
    QObject::connect(lateLimitBox, &QSpinBox::valueChanged, window, tell);
    auto* key = new QShortcut(QKeySequence("Ctrl+M"), window);
    QObject::connect(key, &QShortcut::activated, window, [this] {
        // Shortcuts belong to the window and work in every mode, so the box's visibility decides
        // whether the key counts. click() ticks the box and takes the same path as the mouse.
        if (liveBox->isVisible()) liveBox->click();
    });
}

LiveOptions LiveMidiPanel::options() const {
    // The values are given by position, so their order must match the fields of LiveOptions:
    // channel, transpose, late limit.
    return LiveOptions{channelBox->currentIndex(), transposeBox->value(), lateLimitBox->value()};
}

void LiveMidiPanel::setVisible(bool visible) {
    // The widgets are children of the window, not of the manual panel, so hiding that panel would
    // leave them showing. A widget added to the strip must be put in widgets_ too.
    for (QWidget* w : widgets_) w->setVisible(visible);
}

// Set from the core's state: a click ticks the box before the core has taken it.
void LiveMidiPanel::showOn(bool on) {
    if (liveBox->isChecked() != on) liveBox->setChecked(on);
}

void LiveMidiPanel::showLive(const QString& text) { liveLine->setText(text); }

void LiveMidiPanel::showConnection(const QString& text) { connectionLine->setText(text); }

}  // namespace fretlox
