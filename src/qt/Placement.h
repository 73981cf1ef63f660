// Where the console and its two companions, the robot view and the traffic
// monitor, go on a screen: each companion beside or below the console (above
// it or on its left when only there is room), never over it, and at a smaller
// size when the room is short. The companions may cover each other. Every
// rectangle here is a window's frame, title bar included.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <optional>
#include <vector>

namespace fretlox {

// A companion's size as it would like it, and the smallest it can take.
struct WindowWish {
    QSize wanted;
    QSize smallest;
};

struct WindowPlaces {
    QPoint console;  // the console keeps its size
    std::optional<QRect> robot;
    std::optional<QRect> monitor;
};

inline constexpr int kWindowGap = 8;

// One companion next to a console that stands at `console`, wholly on
// `screen`: in the free strip below, right of, left of or above it, as large
// as it wants or as the strip allows, never below its smallest. The strip
// that keeps most of its size and covers least of `others` wins, the earlier
// on a tie. Where no strip holds even its smallest size, nothing can show it
// whole beside the console, and it goes over it, in the screen's bottom right
// corner.
QRect PlaceNextToConsole(const QRect& screen, const QRect& console, const WindowWish& companion,
                         const std::vector<QRect>& others = {});

// Every window, on a first start or when the console's remembered place no
// longer fits: the console where its companions keep most of their size,
// then all of them as one group in the middle of the screen.
WindowPlaces PlaceWindows(const QRect& screen, const QSize& console, const std::optional<WindowWish>& robot,
                          const std::optional<WindowWish>& monitor);

// A window's frame, title bar included; before the window is first shown
// its frame is not known, and a common title bar and border are assumed.
QSize FrameSizeOf(const QWidget& window);
// Its frame now, and its minimum size in the same frame.
WindowWish WishOf(const QWidget& window);

}  // namespace fretlox
