#include "qt/Placement.h"

#include <algorithm>

namespace fretlox {
namespace {

// The start of a span of `length` centred in [start, start + room), pulled
// back to the start when it is longer than the room.
int centred(int start, int room, int length) { return start + std::max(0, (room - length) / 2); }

// Keeps a frame on the screen: its far edge inside, its near edge first.
QPoint clampedTo(const QRect& screen, QPoint at, const QSize& frame) {
    at.setX(std::max(screen.left(), std::min(at.x(), screen.left() + screen.width() - frame.width())));
    at.setY(std::max(screen.top(), std::min(at.y(), screen.top() + screen.height() - frame.height())));
    return at;
}

// A title bar and a thin border, as most desktops draw them at 96 DPI.
const QSize kAssumedDecoration(8, 38);

}  // namespace

QSize FrameSizeOf(const QWidget& window) {
    const QSize frame = window.frameGeometry().size();
    if (window.isVisible() && frame != window.size()) return frame;
    return window.size() + kAssumedDecoration;
}

QPoint PlaceAlone(const QRect& screen, const QSize& frame) {
    return clampedTo(screen, {centred(screen.left(), screen.width(), frame.width()),
                              centred(screen.top(), screen.height(), frame.height())},
                     frame);
}

WindowPlaces PlaceWindows(const QRect& screen, const QSize& consoleFrame, const QSize& robotFrame) {
    WindowPlaces places;
    const int stackedHeight = consoleFrame.height() + kWindowGap + robotFrame.height();
    const int sideBySideWidth = consoleFrame.width() + kWindowGap + robotFrame.width();
    const int widest = std::max(consoleFrame.width(), robotFrame.width());
    const int tallest = std::max(consoleFrame.height(), robotFrame.height());

    if (stackedHeight <= screen.height() && widest <= screen.width()) {
        // One column, centred as a pair; the two share their left edge.
        places.robotPlace = WindowPlaces::Robot::Below;
        const int left = centred(screen.left(), screen.width(), consoleFrame.width());
        const int top = centred(screen.top(), screen.height(), stackedHeight);
        places.console = {left, top};
        places.robot = clampedTo(screen, {left, top + consoleFrame.height() + kWindowGap}, robotFrame);
        return places;
    }
    if (sideBySideWidth <= screen.width() && tallest <= screen.height()) {
        places.robotPlace = WindowPlaces::Robot::Beside;
        const int left = centred(screen.left(), screen.width(), sideBySideWidth);
        const int top = centred(screen.top(), screen.height(), tallest);
        places.console = {left, top};
        places.robot = {left + consoleFrame.width() + kWindowGap, top};
        return places;
    }
    // Neither fits: the console in the middle, the robot view over its lower
    // part, in the screen's bottom right corner; the console comes to the front.
    places.robotPlace = WindowPlaces::Robot::Over;
    places.console = PlaceAlone(screen, consoleFrame);
    places.robot = clampedTo(screen,
                             {screen.left() + screen.width() - robotFrame.width(),
                              screen.top() + screen.height() - robotFrame.height()},
                             robotFrame);
    return places;
}

}  // namespace fretlox
