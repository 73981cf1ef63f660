/*
 * Supplies the interface font and a style that draws group boxes as an etched frame with a gap for
 * the caption. PanelStyle overrides the geometry and the painting of CC_GroupBox and passes other
 * controls to its base style. Painting asks subControlRect for the caption and frame, so what is
 * drawn matches what layout is told.
 */
#include "qt/Look.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

namespace fretlox {
namespace {

constexpr int kCaptionIndent = 8;
constexpr int kCaptionPadding = 2;

// Doubled ampersands stand for a literal one, so they are parked as character 1 while the single
// markers are removed: "R&&D &Mode" becomes "R&D Mode".
QString withoutMnemonic(QString text) {
    text.replace("&&", QString(QChar(0x1)));
    text.remove('&');
    text.replace(QChar(0x1), '&');
    return text;
}

}  // namespace

QFont InterfaceFont() {
    QFont face;
    face.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo"), QStringLiteral("Arial")});
    face.setPointSizeF(8);
    return face;
}

// QProxyStyle takes ownership of its base, so it gets a new instance of the application's style,
// not the one the application is using.
PanelStyle::PanelStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

QRect PanelStyle::captionRect(const QFontMetrics& metrics, const QString& caption) {
    // A caption 40 pixels wide gives a rectangle 44 wide starting at x = 8.
    return {kCaptionIndent, 0, metrics.horizontalAdvance(withoutMnemonic(caption)) + 2 * kCaptionPadding,
            metrics.height()};
}

QRect PanelStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                 const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box) return QProxyStyle::subControlRect(control, option, sub, widget);
    switch (sub) {
        case SC_GroupBoxLabel: return captionRect(box->fontMetrics, box->text).translated(box->rect.topLeft());
        case SC_GroupBoxFrame: return box->rect.adjusted(0, frameLineY(box->fontMetrics), 0, 0);
        case SC_GroupBoxContents:
            return box->rect.adjusted(2, box->fontMetrics.height(), -2, -2);
        default: return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

void PanelStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
    // Leaves room for both outlines: in a box 100 wide the rectangle becomes 98, the dark line
    // covers columns 0 to 98 and the shifted light one 1 to 99.
    const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget).adjusted(0, 0, -2, -2);
    painter->save();
    QRegion around(box->rect);
    // Cutting the caption out of the clip leaves the background behind the text untouched.
    if (!box->text.isEmpty()) around -= caption;
    painter->setClipRegion(around);
    // Etched: a dark line with a light one beside it, like a sunken divider.
    painter->setPen(box->palette.color(QPalette::Dark));
    painter->drawRect(frame);
    painter->setPen(box->palette.color(QPalette::Light));
    painter->drawRect(frame.translated(1, 1));
    painter->restore();
    if (!box->text.isEmpty())
        drawItemText(painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, box->palette,
                     (box->state & State_Enabled) != 0, box->text, QPalette::WindowText);
}

// The first call needs a live QApplication, both for the style to base on and for the parent;
// later calls return the same object.
PanelStyle* panelStyle() {
    static PanelStyle* style = [] {
        auto* s = new PanelStyle;
        s->setParent(qApp);  // gone with the application, after every window
        return s;
    }();
    return style;
}

}  // namespace fretlox
