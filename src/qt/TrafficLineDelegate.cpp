/*
 * Paints a row in two passes: the style draws everything but the text, then the text comes from a
 * cache of laid-out lines keyed by the text itself, filled as rows are first painted.
 */
#include "qt/TrafficLineDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace fretlox {

void TrafficLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    item.text.clear();
    // The row's background, selection and focus as the style draws them, without the text.
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    QStaticText* line = laidOut_.object(text);
    if (!line) {
        line = new QStaticText(text);
        // Plain text keeps a line holding angle brackets from being read as markup.
        line->setTextFormat(Qt::PlainText);
        line->prepare(QTransform(), option.font);
        // The cache owns the line from here. Each entry costs 1 of 400, so this insert may evict
        // older lines but not the one about to be drawn.
        laidOut_.insert(text, line);
    }
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                             : item.palette.color(QPalette::Text));
    // A selected row keeps the highlight colour, as the line's own colour might not show up
    // against it.
    if (const QVariant colour = index.data(Qt::ForegroundRole); colour.isValid() && !selected)
        painter->setPen(colour.value<QColor>());
    painter->setClipRect(area);
    const qreal top = area.top() + (area.height() - line->size().height()) / 2;
    painter->drawStaticText(QPointF(area.left() + style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget), top), *line);
    painter->restore();
}

}  // namespace fretlox
