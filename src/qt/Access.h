// What a screen reader is told beyond each widget's own: the role of the
// plain widgets that frame or group others, the whole text of lines that are
// drawn cut or painted, and the announcements of what the operator must hear.
#pragma once

#include <QAccessible>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace fretlox {

// A label read as its whole text: its own class, so it is not read as any
// other label (a role or text set on a plain QLabel would not be taken).
class TextLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// A spot over a painted text that draws nothing itself, read as that text.
class TextSpot : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Set before the widget is first asked for; its name and description stay
// the widget's own.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

// The widget reads as text: `text` whole, through the text interface, as its
// value. A change sends the text update a reader follows; without
// `announce` it is not spoken unasked (a clock counting, a position).
void SetAccessibleText(QWidget& widget, const QString& text, bool announce = false);
QString AccessibleTextOf(const QWidget& widget);

// A text with its numbers left out: two texts of one shape differ only in
// what a clock or a counter wrote into them, which is not news to say.
QString ShapeOf(QString text);

// Spoken at once, whatever has the focus: an alert from `from`, whose
// accessible text is what is said.
void Announce(QWidget& from);

}  // namespace fretlox
