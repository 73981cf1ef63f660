/*
 * Paints a tab's heading and any stretch of its strip with QPainter, for paper or in the colours
 * of a palette. TabLook supplies fonts and colours, TabScale turns time into x, and TabRows gives
 * the y of each row. PaintTabStrip works in layers, and their order matters: ticks, the lines, the
 * band of the note under way, the numbers with their lyrics, and last the playhead with the
 * robot's two marks. Positions are those of the whole tune, so the caller shifts and clips the
 * painter to place a stretch.
 */
#include "qt/TabPainter.h"

#include <QPalette>
#include <algorithm>
#include <cmath>

#include "qt/Look.h"

namespace fretlox {
namespace {

QFont songFont(double points, bool bold) {
    QFont font;
    // The song display's face, with its free fallback.
    font.setFamilies({QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Holds what both looks share. Paper, ink, lines, seconds, bars and the two highlight colours are
// left for the caller to set, so a new look must fill them all in.
TabLook baseLook() {
    TabLook look;
    look.numbers = InterfaceFont();
    look.numbers.setPointSizeF(9);
    look.numbers.setBold(true);
    look.small = InterfaceFont();
    look.small.setPointSizeF(7);
    look.lyrics = songFont(9, false);
    look.title = songFont(12, true);
    // The robot view's carriage blue and presser yellow mark where the robot is.
    look.believed = QColor(70, 140, 220);
    look.real = QColor(255, 196, 0);
    return look;
}

}  // namespace

TabLook TabLook::ofPalette(const QPalette& palette) {
    TabLook look = baseLook();
    look.paper = palette.color(QPalette::Base);
    look.ink = palette.color(QPalette::Text);
    // Lightness runs from 0 to 255, so a page in the darker half counts as dark.
    const bool dark = look.paper.lightness() < 128;
    look.faintInk = look.ink;
    // Transparency instead of a fixed grey, so that faint numbers stay faint on a light or a dark
    // page alike.
    look.faintInk.setAlphaF(0.35);
    look.lines = palette.color(QPalette::Mid);
    look.seconds = palette.color(QPalette::PlaceholderText);
    look.bars = look.ink;
    look.bars.setAlphaF(0.6);
    look.selected = palette.color(QPalette::Highlight);
    // The title's red of the song display, lighter on a dark page.
    look.underWay = dark ? QColor(255, 110, 110) : QColor(200, 0, 0);
    return look;
}

TabLook TabLook::printed() {
    TabLook look = baseLook();
    look.paper = Qt::white;
    look.ink = Qt::black;
    // An alpha of 90 out of 255 is about the 0.35 that ofPalette uses.
    look.faintInk = QColor(0, 0, 0, 90);
    look.lines = QColor(150, 150, 150);
    look.seconds = QColor(110, 110, 110);
    look.bars = QColor(60, 60, 60);
    look.selected = QColor(40, 100, 200);
    look.underWay = QColor(200, 0, 0);
    return look;
}

// Finds the line nearest to a height, undoing lineY(): 1.4 gaps below the top line gives 1, and
// 1.6 gives 2. Heights above or below the lines give the first or last line, so the result is
// always a valid index.
int TabRows::lineAt(double y) const {
    return std::clamp(static_cast<int>(std::lround((y - lineY(0)) / lineGap)), 0, kTabLines - 1);
}

// Returns the height used, with 4 pixels of space below, for the caller to start the tab under. It
// depends only on the look's fonts: the source's row is counted even when the source is empty, and
// stackedHeight relies on this to measure without the real width.
double PaintTabHeading(QPainter& p, const TabLayout& layout, const TabLook& look, double left, double top,
                       double width) {
    p.setPen(look.underWay);
    p.setFont(look.title);
    const double titleHeight = QFontMetricsF(look.title).height();
    p.drawText(QRectF(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(layout.title.empty() ? std::string("(untitled)") : layout.title));
    p.setPen(look.seconds);
    p.setFont(look.small);
    const double sourceHeight = QFontMetricsF(look.small).height();
    p.drawText(QRectF(left, top + titleHeight, width, sourceHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(layout.source));
    return titleHeight + sourceHeight + 4;
}

// The painter's pen, brush, font and render hints are left changed, so a caller that needs its own
// back must save and restore around the call.
void PaintTabStrip(QPainter& p, const TabLayout& layout, const TabScale& scale, const TabRows& rows,
                   const TabLook& look, int64_t fromMs, int64_t toMs, const TabMarks& marks) {
    const double left = scale.xOf(fromMs), right = scale.xOf(toMs);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // Ticks first, under the lines: beats short and faint, bars through the
    // six lines, seconds numbered in the row above.
    p.setFont(look.small);
    const QFontMetricsF small(look.small);
    for (const TabTick& t : layout.ticks) {
        // Both ends are included, so a tick exactly on the boundary of two stretches is drawn at
        // the end of one and at the start of the next.
        if (t.atMs < fromMs || t.atMs > toMs) continue;
        const double x = scale.xOf(t.atMs);
        switch (t.kind) {
            case TabTick::Kind::Second:
                p.setPen(QPen(look.seconds, 1));
                p.drawLine(QPointF(x, rows.tickRowY() + 4), QPointF(x, rows.lineY(0) - 6));
                p.drawText(QRectF(x - 20, rows.top, 40, small.height()), Qt::AlignCenter,
                           QString::fromStdString(FormatMinutes(t.atMs)));
                break;
            case TabTick::Kind::Bar:
                p.setPen(QPen(look.bars, 1.2));
                p.drawLine(QPointF(x, rows.lineY(0)), QPointF(x, rows.lineY(kTabLines - 1)));
                // The bar's number sits just right of its line and above the top tab line, clear
                // of the fret numbers.
                p.drawText(QRectF(x + 2, rows.lineY(0) - small.height() - 1, 40, small.height()),
                           Qt::AlignLeft | Qt::AlignBottom, QString::number(t.number));
                break;
            case TabTick::Kind::Beat:
                p.setPen(QPen(look.lines, 1, Qt::DotLine));
                p.drawLine(QPointF(x, rows.lineY(kTabLines - 1) + 3), QPointF(x, rows.lineY(kTabLines - 1) + 9));
                break;
        }
    }

    p.setPen(QPen(look.lines, 1));
    for (int line = 0; line < kTabLines; ++line)
        p.drawLine(QPointF(left, rows.lineY(line)), QPointF(right, rows.lineY(line)));

    // The note under way: its span from its start to the next note's.
    if (const int i = layout.indexOfNote(marks.underWay); i >= 0) {
        const TabNote& n = layout.notes[static_cast<size_t>(i)];
        QColor band = look.underWay;
        band.setAlphaF(0.15);
        p.fillRect(QRectF(scale.xOf(n.startMs), rows.lineY(0) - 8, std::max(2.0, scale.xOf(n.endMs) - scale.xOf(n.startMs)),
                          rows.lineY(kTabLines - 1) - rows.lineY(0) + 16),
                   band);
    }

    const QFontMetricsF numbers(look.numbers);
    for (const TabNote& n : layout.notes) {
        // Notes that start up to a second before the stretch are painted too, since their number
        // or lyric may reach into it from the left.
        if (n.startMs < fromMs - 1000 || n.startMs > toMs) continue;
        const double x = scale.xOf(n.startMs), y = rows.lineY(n.line);
        const QString label = QString::fromStdString(n.label);
        const double w = numbers.horizontalAdvance(label) + 6, h = numbers.height();
        const QRectF box(x - w / 2, y - h / 2, w, h);
        // A note of 0 never counts as selected; without that test, a selection of 0 would frame
        // each such note.
        const bool selected = n.note != 0 && n.note == marks.selected;
        // The number stands on a gap in its line, as printed tabs show it.
        p.fillRect(box, look.paper);
        if (selected) {
            p.setPen(QPen(look.selected, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-2, -1, 2, 1), 3, 3);
        }
        p.setFont(look.numbers);
        // Faint wins over under way: a faint number keeps its pale ink even while its note sounds.
        p.setPen(n.faint ? look.faintInk : (n.note == marks.underWay ? look.underWay : look.ink));
        p.drawText(box, Qt::AlignCenter, label);
        if (n.moved) {
            // Moved or transposed by the arranger: a small ring over its number.
            p.setPen(QPen(look.seconds, 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(box.right(), box.top()), 2.2, 2.2);
        }
        if (!n.lyric.empty() && !n.faint) {
            // Up to the next note's syllable: cut short there, as the hover says it whole.
            const QFontMetricsF lyrics(look.lyrics);
            // The syllable gets its note's span less 3 pixels: at 60 pixels a second, 500 ms
            // leaves 27. The lower bound of two ellipses' width keeps room for at least a cut-off
            // mark on very short notes.
            const double room = std::max(scale.xOf(n.endMs) - scale.xOf(n.startMs) - 3,
                                         2 * lyrics.horizontalAdvance(QStringLiteral("…")));
            p.setFont(look.lyrics);
            p.setPen(n.note == marks.underWay ? look.underWay : look.ink);
            p.drawText(QPointF(x - w / 2, rows.lyricY()),
                       lyrics.elidedText(QString::fromStdString(n.lyric), Qt::ElideRight, room));
        }
    }

    // The robot's marks are drawn at the playhead's x, so without a playhead inside this stretch
    // neither of them appears.
    if (marks.playheadMs && *marks.playheadMs >= fromMs && *marks.playheadMs <= toMs) {
        const double x = scale.xOf(*marks.playheadMs);
        p.setPen(QPen(look.underWay, 1.5));
        p.drawLine(QPointF(x, rows.lineY(0) - 10), QPointF(x, rows.lineY(kTabLines - 1) + 10));
        // Strings count from 1 at the top line and may be fractional while the carriage is between
        // two: 2.5 lands one and a half gaps down. The clamp keeps a mark within 0.4 of a gap
        // outside the outer lines.
        const auto yOf = [&](double string) {
            return rows.lineY(0) + (std::clamp(string, 0.6, 6.4) - 1) * rows.lineGap;
        };
        // Rounded to the nearest fret and held to 0 to 12: 7.4 reads 7, and 12.8 reads 12.
        const auto fretText = [](double fret) { return QString::number(std::lround(std::clamp(fret, 0.0, 12.0))); };
        p.setFont(look.small);
        // Where the board really is: a filled dot; where the console believes
        // it is: a ring. Apart, the console has lost the robot.
        if (marks.real) {
            const double y = yOf(marks.real->string);
            p.setPen(Qt::NoPen);
            p.setBrush(look.real);
            p.drawEllipse(QPointF(x, y), 5, 5);
            p.setPen(look.ink);
            p.drawText(QPointF(x - 16, y - 6), fretText(marks.real->fret));
        }
        // With a radius of 8 against the dot's 5, the ring stays visible around it when both
        // agree. Its fret goes to the right of the playhead and the dot's to the left, so the two
        // numbers do not overlap.
        if (marks.believed) {
            const double y = yOf(marks.believed->string);
            p.setPen(QPen(look.believed, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(x, y), 8, 8);
            p.setPen(look.believed);
            p.drawText(QPointF(x + 10, y - 6), fretText(marks.believed->fret));
        }
    }
}

}  // namespace fretlox
