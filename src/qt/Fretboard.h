// The manual-mode fretboard: twelve fret columns of six string buttons.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "qt/PictureButton.h"

namespace fretlox {

class Fretboard {
public:
    // onClick gets the column (fret 1..12) and the element (0 = string 6).
    Fretboard(QWidget* frame, double dpi, std::function<void(int, int)> onClick);

    PictureButton* button(int column, int element) const { return fretButtons_[column - 1][element]; }
    // The column and element of one of the buttons; false for anything else.
    bool find(const QObject* button, int* column, int* element) const;
    // Marks the button of that fret and string; anything off the grid marks none.
    void showPosition(int fret, int string);

private:
    std::array<std::array<PictureButton*, 6>, 12> fretButtons_{};
};

}  // namespace fretlox
