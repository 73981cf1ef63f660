// The manual-mode fretboard: twelve fret columns of six string buttons.
#pragma once

#include <QWidget>
#include <array>

#include "qt/PictureButton.h"

namespace fretlox {

class Fretboard {
public:
    Fretboard(QWidget* frame, double dpi);

    // Fret 1..12, row 0..5 (row 0 is string 6).
    PictureButton* button(int fret, int row) const { return fretButtons_[fret - 1][row]; }
    // The fret and row of one of the buttons; false for anything else.
    bool find(const QObject* button, int* fret, int* row) const;
    // Marks the button of that fret and string; anything off the grid marks none.
    void showPosition(int fret, int string);
    // The one fret Tab reaches; the focus moving to another fret moves it there.
    PictureButton* tabStop() const { return tabStop_; }
    void makeTabStop(PictureButton* stop);

private:
    std::array<std::array<PictureButton*, 6>, 12> fretButtons_{};
    PictureButton* tabStop_ = nullptr;
};

}  // namespace fretlox
