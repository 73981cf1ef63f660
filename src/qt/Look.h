// The console window's face and frames. The places of the controls were
// drawn for a narrow 8-point face with the frame's caption sitting on its
// top line, so the first row of a panel starts a few pixels below the top:
// a wider face clips captions, and a frame drawn below its caption runs
// through that first row.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QProxyStyle>

namespace fretlox {

// Narrow faces first, each as wide as the captions were measured for.
QFont InterfaceFont();

// Group boxes with their caption on the frame's top line and an etched
// frame, as the panels' dividers are drawn.
class PanelStyle : public QProxyStyle {
public:
    PanelStyle();
    // The row of the frame's top line, from the top of the group box.
    static int frameLineY(const QFontMetrics& metrics) { return metrics.height() / 2; }
    // The caption's box, from the top left of the group box.
    static QRect captionRect(const QFontMetrics& metrics, const QString& caption);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
};

// One style for every panel, living as long as the application.
PanelStyle* panelStyle();

}  // namespace fretlox
