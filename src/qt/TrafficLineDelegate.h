// Draws the traffic monitor's lines from text laid out once: a line never
// changes once drawn, and laying out text is most of what a redraw costs
// while the view follows a flood of reports.
#pragma once

#include <QCache>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace fretlox {

class TrafficLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Enough for the rows of a tall window and those just scrolled past.
    mutable QCache<QString, QStaticText> laidOut_{400};
};

}  // namespace fretlox
