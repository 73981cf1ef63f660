#include "qt/RobotView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "core/motion/Positions.h"
#include "qt/SimulatedLink.h"

namespace fretlox {
namespace {

constexpr int kFrameIntervalMs = 16;  // at most about 60 redraws a second

// Piecewise-linear between the table's points, by index from `first`.
template <typename Table>
double indexAt(const Table& table, size_t first, double steps) {
    if (steps <= table[first]) return double(first) + (steps - table[first]) / 20.0;
    for (size_t i = first + 1; i < table.size(); ++i) {
        if (steps <= table[i]) {
            const double span = table[i] - table[i - 1];
            return double(i - 1) + (span > 0 ? (steps - table[i - 1]) / span : 1.0);
        }
    }
    return double(table.size() - 1) + (steps - table.back()) / 200.0;
}

}  // namespace

RobotView::RobotView(const SimulatedLink& link, QWidget* parent) : QWidget(parent), link_(link) {
    setObjectName("RobotView");
    setWindowTitle("Fretlox robot");
    setMinimumSize(640, 280);
    resize(720, 300);
    animation_.setInterval(kFrameIntervalMs);
    connect(&animation_, &QTimer::timeout, this, [this] {
        update();
        if (!link_.board().isMoving(link_.nowUs())) animation_.stop();
    });
    connect(&link, &SimulatedLink::changed, this, &RobotView::onChanged);
}

double RobotView::fretAt(double carriageSteps) { return indexAt(kFretSteps, 1, carriageSteps); }
double RobotView::stringAt(double selectorSteps) { return indexAt(kStringSteps, 1, selectorSteps); }

void RobotView::onChanged() {
    update();
    if (!animation_.isActive() && link_.board().isMoving(link_.nowUs())) animation_.start();
}

void RobotView::paintEvent(QPaintEvent*) {
    const SimulatedBoard& board = link_.board();
    const int64_t now = link_.nowUs();
    const double carriage = board.position(2, now), selector = board.position(1, now);
    const double picker = board.position(3, now), presser = board.position(4, now);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(38, 42, 48));

    const QRectF neck(60, 50, width() - 170, 150);
    const double nutX = neck.left() + 10;
    const auto fretX = [&](double fret) { return nutX + (fret - 1) / 11.5 * (neck.width() - 20); };
    const auto stringY = [&](double string) { return neck.bottom() - 12 - (string - 1) / 5.0 * (neck.height() - 24); };

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 78, 42));
    p.drawRoundedRect(neck, 6, 6);
    p.setFont(QFont(font().family(), 8));
    for (int fret = 1; fret <= 12; ++fret) {
        const double x = fretX(fret);
        p.setPen(QPen(QColor(210, 205, 190), fret == 1 ? 4 : 2));
        p.drawLine(QPointF(x, neck.top()), QPointF(x, neck.bottom()));
        p.setPen(QColor(190, 190, 190));
        p.drawText(QRectF(x - 15, neck.bottom() + 4, 30, 16), Qt::AlignCenter, QString::number(fret));
    }
    for (int string = 1; string <= 6; ++string) {
        const double y = stringY(string);
        p.setPen(QPen(QColor(230, 230, 225), 0.8 + (string - 1) * 0.35));
        p.drawLine(QPointF(neck.left(), y), QPointF(neck.right() + 60, y));
        p.setPen(QColor(190, 190, 190));
        p.drawText(QRectF(4, y - 8, 50, 16), Qt::AlignRight | Qt::AlignVCenter, QString("string %1").arg(string));
    }

    // The carriage rides along the neck; the selector and the presser ride on it.
    const double cx = fretX(std::clamp(fretAt(carriage), 0.6, 12.6));
    const double sy = stringY(std::clamp(stringAt(selector), 0.6, 6.4));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 140, 220, 90));
    p.drawRect(QRectF(cx - 12, neck.top() - 14, 24, neck.height() + 28));
    p.setBrush(QColor(70, 140, 220));
    p.drawRect(QRectF(cx - 12, neck.top() - 18, 24, 6));

    const double down = std::clamp(presser / SimulatedBoard::kPresserDown, 0.0, 1.0);
    p.setPen(QPen(QColor(255, 196, 0), 2));
    p.setBrush(QColor(255, 196, 0, int(60 + 195 * down)));
    p.drawEllipse(QPointF(cx, sy), 6 + 3 * (1 - down), 6 + 3 * (1 - down));

    // The picker swings by the sound hole, at the selected string.
    const double pickX = neck.right() + 30 + std::clamp(picker, -5.0, 60.0) * 0.8;
    QPainterPath pick;
    pick.moveTo(pickX, sy - 9);
    pick.lineTo(pickX + 7, sy);
    pick.lineTo(pickX, sy + 9);
    pick.lineTo(pickX - 7, sy);
    pick.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 80, 80));
    p.drawPath(pick);

    p.setPen(QColor(220, 220, 220));
    p.setFont(QFont(font().family(), 9));
    const QString status =
        QString("Carriage %1 steps (fret %2)   Selector %3 steps (string %4)   Presser %5   Picker %6   Motors %7")
            .arg(carriage, 0, 'f', 0)
            .arg(std::clamp(fretAt(carriage), 0.0, 12.9), 0, 'f', 1)
            .arg(selector, 0, 'f', 0)
            .arg(std::clamp(stringAt(selector), 0.0, 6.9), 0, 'f', 1)
            .arg(down > 0.95 ? "down" : down < 0.05 ? "up" : "moving")
            .arg(picker <= SimulatedBoard::kPickerHome ? "home" : "out")
            .arg(board.motorsEnabled() ? "enabled" : "disabled");
    p.drawText(QRectF(10, height() - 40, width() - 20, 30), Qt::AlignLeft | Qt::AlignVCenter, status);
    p.setFont(QFont(font().family(), 10, QFont::Bold));
    p.drawText(QRectF(10, 10, width() - 20, 24), Qt::AlignLeft, "Simulated board");
}

}  // namespace fretlox
