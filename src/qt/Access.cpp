/*
 * Gives widgets a role or a readable text of their own by keeping both as dynamic properties,
 * which makeFace looks up when Qt asks how a widget is to be read. A widget with a text gets a
 * TextFace, which fetches the property afresh at each question, so the setter needs only to change
 * it and send the events. Both setters install the factory first. Qt keeps the face it made, so a
 * property set after that does not change which kind of face the widget has.
 */
#include "qt/Access.h"

#include <QAccessibleWidget>
#include <QRegularExpression>
#include <QVariant>

namespace fretlox {
namespace {

constexpr const char* kRole = "fretloxAccessibleRole";
constexpr const char* kText = "fretloxAccessibleText";

// A read-only text: the reader asks for it a piece at a time and never
// moves a caret in it.
class TextFace : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    TextFace(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // Qt finds the text interface only through this cast; without it a reader would see a plain
    // widget and get no text by offsets.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return whole();
        QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty()) return whole();
        return own;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = whole().contains('\n');
        return s;
    }

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // The end is exclusive: 2 to 5 of "abcdef" gives "cde".
    QString text(int start, int end) const override { return whole().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(whole().size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset;
        return {};
    }

private:
    QString whole() const { return widget()->property(kText).toString(); }
};

QAccessibleInterface* makeFace(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    const QVariant role = widget->property(kRole);
    const bool text = widget->property(kText).isValid();
    // Null leaves the widget to Qt's other factories, so widgets without either property read as
    // usual.
    if (!role.isValid() && !text) return nullptr;
    const auto r = role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessible::StaticText;
    if (text) return new TextFace(widget, r);
    return new QAccessibleWidget(widget, r);
}

void installFace() {
    static const bool installed = [] {
        QAccessible::installFactory(makeFace);
        return true;
    }();
    (void)installed;
}

}  // namespace

void SetAccessibleRole(QWidget& widget, QAccessible::Role role) {
    installFace();
    widget.setProperty(kRole, static_cast<int>(role));
}

void SetAccessibleText(QWidget& widget, const QString& text, bool announce) {
    installFace();
    const QVariant before = widget.property(kText);
    // An unchanged text sends nothing, so it can be set again at each refresh. A first text passes
    // even when empty, because the property was not valid before, and setting it marks the widget
    // as a text.
    if (before.isValid() && before.toString() == text) return;
    const QString old = before.toString();
    widget.setProperty(kText, text);
    QAccessibleTextUpdateEvent update(&widget, 0, old, text);
    QAccessible::updateAccessibility(&update);
    // Without a name of its own the widget may be read by its text, so its name has changed too.
    if (widget.accessibleName().isEmpty()) {
        QAccessibleEvent name(&widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
    }
    if (announce && !text.isEmpty()) Announce(widget);
}

QString AccessibleTextOf(const QWidget& widget) { return widget.property(kText).toString(); }

// "1:05 of 3:20" and "1:06 of 3:20" both become ": of :".
QString ShapeOf(QString text) { return text.remove(QRegularExpression("[0-9]+")); }

void Announce(QWidget& from) {
    QAccessibleEvent alert(&from, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace fretlox
