// Manual mode's live MIDI controls, beside the fretboard where the window
// has room: the "Live MIDI" box (Ctrl+M), what the MIDI ports are connected
// to, and the live line (the last note played and its note-on to pluck).
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QWidget>
#include <functional>

namespace fretlox {

class LiveMidiPanel {
public:
    // `toggled`: the box was clicked, or its key pressed.
    LiveMidiPanel(QWidget* window, double dpi, std::function<void(bool)> toggled);

    void setVisible(bool visible);
    void showOn(bool on);
    void showLive(const QString& text);
    void showConnection(const QString& text);

    QCheckBox* liveBox;
    QLabel* connectionLine;
    QLabel* liveLine;
};

}  // namespace fretlox
