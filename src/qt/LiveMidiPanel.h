// Manual mode's live MIDI controls, beside the fretboard where the window
// has room: the "Live MIDI" box (Ctrl+M), what the MIDI ports are connected
// to, and the live line (the last note played and its note-on to pluck).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/live/LiveInput.h"

namespace fretlox {

class LiveMidiPanel {
public:
    // `toggled`: the box was clicked, or its key pressed; `chosen`: the
    // channel, the transpose or the late limit was changed.
    LiveMidiPanel(QWidget* window, double dpi, std::function<void(bool)> toggled,
                  std::function<void(const LiveOptions&)> chosen);
    LiveOptions options() const;

    void setVisible(bool visible);
    void showOn(bool on);
    void showLive(const QString& text);
    void showConnection(const QString& text);

    QCheckBox* liveBox;
    QComboBox* channelBox;
    QSpinBox* transposeBox;
    QSpinBox* lateLimitBox;
    QLabel* connectionLine;
    QLabel* liveLine;

private:
    std::vector<QWidget*> widgets_;
};

}  // namespace fretlox
