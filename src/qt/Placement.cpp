#include "qt/Placement.h"

#include <algorithm>
#include <limits>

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

double areaOf(const QRect& r) { return r.isEmpty() ? 0.0 : double(r.width()) * r.height(); }

// How much of its wanted size a place keeps, less how much of the others it
// covers, both as shares of the wanted size. Over the console it is worth nothing.
double worthOf(const QRect& at, const WindowWish& companion, const QRect& console, const std::vector<QRect>& others) {
    if (at.intersects(console)) return -1.0;
    double covered = 0;
    for (const QRect& other : others) covered += areaOf(at.intersected(other));
    return (areaOf(at) - covered) / std::max(1.0, areaOf(QRect(QPoint(), companion.wanted)));
}

}  // namespace

QSize FrameSizeOf(const QWidget& window) {
    const QSize frame = window.frameGeometry().size();
    if (window.isVisible() && frame != window.size()) return frame;
    return window.size() + kAssumedDecoration;
}

WindowWish WishOf(const QWidget& window) {
    const QSize frame = FrameSizeOf(window);
    return {frame, window.minimumSize().expandedTo(window.minimumSizeHint()) + (frame - window.size())};
}

QRect PlaceNextToConsole(const QRect& screen, const QRect& console, const WindowWish& companion,
                         const std::vector<QRect>& others) {
    enum class Side { Below, Right, Left, Above };
    const int gap = kWindowGap;
    const struct {
        Side side;
        QRect room;
    } strips[] = {
        {Side::Below, QRect(QPoint(screen.left(), console.bottom() + 1 + gap), screen.bottomRight())},
        {Side::Right, QRect(QPoint(console.right() + 1 + gap, screen.top()), screen.bottomRight())},
        {Side::Left, QRect(screen.topLeft(), QPoint(console.left() - 1 - gap, screen.bottom()))},
        {Side::Above, QRect(screen.topLeft(), QPoint(screen.right(), console.top() - 1 - gap))},
    };
    std::optional<QRect> best;
    double bestWorth = -std::numeric_limits<double>::infinity();
    for (const auto& strip : strips) {
        const QRect room = strip.room.intersected(screen);
        const QSize size = companion.wanted.boundedTo(room.size());
        if (room.isEmpty() || size.width() < companion.smallest.width() || size.height() < companion.smallest.height())
            continue;
        // Along the console's edge, from its left or top as far as the room allows.
        QPoint at;
        switch (strip.side) {
            case Side::Below: at = {console.left(), room.top()}; break;
            case Side::Above: at = {console.left(), room.bottom() + 1 - size.height()}; break;
            case Side::Right: at = {room.left(), console.top()}; break;
            case Side::Left: at = {room.right() + 1 - size.width(), console.top()}; break;
        }
        const QRect place(clampedTo(room, at, size), size);
        const double worth = worthOf(place, companion, console, others);
        if (worth > bestWorth) {
            bestWorth = worth;
            best = place;
        }
    }
    if (best) return *best;
    // At its smallest, to cover as little of the console as it can.
    const QSize size = companion.smallest;
    return {clampedTo(screen, {screen.right() + 1 - size.width(), screen.bottom() + 1 - size.height()}, size), size};
}

WindowPlaces PlaceWindows(const QRect& screen, const QSize& console, const std::optional<WindowWish>& robot,
                          const std::optional<WindowWish>& monitor) {
    // Where the console may stand: first the robot view below it or beside
    // it as a pair in the middle, as before there was a monitor to place;
    // then the corners, the middles of the edges and the middle.
    std::vector<QPoint> candidates;
    if (robot) {
        const QSize r = robot->wanted;
        const int stacked = console.height() + kWindowGap + r.height();
        if (stacked <= screen.height() && std::max(console.width(), r.width()) <= screen.width())
            candidates.push_back({centred(screen.left(), screen.width(), console.width()),
                                  centred(screen.top(), screen.height(), stacked)});
        const int paired = console.width() + kWindowGap + r.width();
        if (paired <= screen.width() && std::max(console.height(), r.height()) <= screen.height())
            candidates.push_back({centred(screen.left(), screen.width(), paired),
                                  centred(screen.top(), screen.height(), std::max(console.height(), r.height()))});
    }
    const int xs[] = {screen.left(), centred(screen.left(), screen.width(), console.width()),
                      screen.right() + 1 - console.width()};
    const int ys[] = {screen.top(), centred(screen.top(), screen.height(), console.height()),
                      screen.bottom() + 1 - console.height()};
    for (int y : ys)
        for (int x : xs) candidates.push_back(clampedTo(screen, {x, y}, console));

    WindowPlaces best;
    double bestWorth = -std::numeric_limits<double>::infinity();
    for (const QPoint& at : candidates) {
        const QRect consoleAt(at, console);
        WindowPlaces places{at, std::nullopt, std::nullopt};
        double worth = 0;
        std::vector<QRect> placed;
        if (robot) {
            places.robot = PlaceNextToConsole(screen, consoleAt, *robot);
            worth += worthOf(*places.robot, *robot, consoleAt, {});
            placed.push_back(*places.robot);
        }
        if (monitor) {
            places.monitor = PlaceNextToConsole(screen, consoleAt, *monitor, placed);
            worth += worthOf(*places.monitor, *monitor, consoleAt, placed);
        }
        if (worth > bestWorth) {
            bestWorth = worth;
            best = places;
        }
    }

    // The group in the middle of the screen: it stays on it, and apart.
    QRect group(best.console, console);
    for (const auto& companion : {best.robot, best.monitor})
        if (companion) group |= *companion;
    const QPoint shift = QPoint(centred(screen.left(), screen.width(), group.width()),
                                centred(screen.top(), screen.height(), group.height())) -
                         group.topLeft();
    if (!screen.contains(group)) return best;  // a screen smaller than the console
    best.console += shift;
    for (auto* companion : {&best.robot, &best.monitor})
        if (*companion) companion->value().translate(shift);
    return best;
}

}  // namespace fretlox
