// Draws a tab layout: the six lines, the frets at their times, the lyrics,
// the seconds, bars and beats, the dropped notes faint. One routine for the
// window and for every file the tab is saved as, so a saved tab looks as the
// window shows it.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <optional>

#include "tab/TabLayout.h"

namespace fretlox {

struct TabLook {
    QColor paper, ink, faintInk, lines, seconds, bars, selected, underWay, believed, real;
    QFont numbers, lyrics, title, small;

    // From the widget's palette (dark or light), with the robot view's colours.
    static TabLook ofPalette(const QPalette& palette);
    // Black on white, for paper and files.
    static TabLook printed();
};

// Rows, from the top of a system: the tick labels, the six lines, the lyrics.
struct TabRows {
    double top = 0;
    double lineGap = 18;
    double tickRowY() const { return top + 12; }
    double lineY(int line) const { return top + 30 + line * lineGap; }
    double lyricY() const { return lineY(kTabLines - 1) + 24; }
    double height() const { return lyricY() + 18 - top; }
    // The line nearest to y, 0..5.
    int lineAt(double y) const;
};

// Where the robot is on the tab while it plays: the time the playhead stands
// at and the strings and frets the mechanism is over, as fractions.
struct TabPlace {
    double string = 1;  // 1..6
    double fret = 1;
};
struct TabMarks {
    int selected = 0;  // the song's note, from 1; 0: none
    int underWay = 0;
    std::optional<int64_t> playheadMs;
    std::optional<TabPlace> believed, real;
};

// Draws the part of the layout between fromMs and toMs, time 0 at scale.leftPx.
void PaintTabStrip(QPainter& p, const TabLayout& layout, const TabScale& scale, const TabRows& rows,
                   const TabLook& look, int64_t fromMs, int64_t toMs, const TabMarks& marks = {});

// The title and the source line above the tab; the height they take.
double PaintTabHeading(QPainter& p, const TabLayout& layout, const TabLook& look, double left, double top,
                       double width);

}  // namespace fretlox
