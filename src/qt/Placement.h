// Where the console and the simulated robot's window go on a screen: the
// robot view below the console when the screen is tall enough, else beside
// it, else over it, and both wholly on the screen whenever each fits on it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace fretlox {

struct WindowPlaces {
    enum class Robot { Below, Beside, Over };
    Robot robotPlace = Robot::Below;
    QPoint console;  // top left of each window's frame
    QPoint robot;
};

inline constexpr int kWindowGap = 8;

// screen: the available area (without panels); the sizes are of the frames,
// title bar included.
WindowPlaces PlaceWindows(const QRect& screen, const QSize& consoleFrame, const QSize& robotFrame);

// The console alone, centred.
QPoint PlaceAlone(const QRect& screen, const QSize& frame);

// A window's frame, title bar included; before the window is first shown
// its frame is not known, and a common title bar and border are assumed.
QSize FrameSizeOf(const QWidget& window);

}  // namespace fretlox
