#include "qt/Fretboard.h"

#include <QKeyEvent>
#include <QLabel>

#include "qt/Twips.h"

namespace fretlox {
namespace {

constexpr std::array<int, 12> kColumnLeft{750,  1320, 1890, 2460, 3030, 3600,
                                          4170, 4755, 5325, 5895, 6465, 7050};
constexpr std::array<int, 6> kRowTop{1560, 1875, 2190, 2505, 2820, 3135};

// The arrow keys walk the grid as it is drawn (up is towards string 6),
// Space (the button's own key) and Enter play the place with the focus.
class GridKeys : public QObject {
public:
    GridKeys(QObject* parent, Fretboard& board) : QObject(parent), board_(board) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* button = static_cast<PictureButton*>(watched);
        // Tab comes back to the fret last reached, whichever way it was.
        if (event->type() == QEvent::FocusIn) board_.makeTabStop(button);
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            button->click();
            return true;
        }
        int fret = 0, row = 0;
        if (!board_.find(button, &fret, &row)) return false;
        switch (key) {
            case Qt::Key_Left: --fret; break;
            case Qt::Key_Right: ++fret; break;
            case Qt::Key_Up: --row; break;
            case Qt::Key_Down: ++row; break;
            default: return false;
        }
        if (fret >= 1 && fret <= 12 && row >= 0 && row < 6)
            board_.button(fret, row)->setFocus(Qt::OtherFocusReason);
        return true;  // at the edge the focus stays where it is
    }

private:
    Fretboard& board_;
};

}  // namespace

Fretboard::Fretboard(QWidget* frame, double dpi) {
    auto* keys = new GridKeys(frame, *this);

    for (int e = 0; e < 6; ++e) {
        for (int k = 1; k <= 12; ++k) {
            auto* b = new PictureButton(frame);
            b->setObjectName(QString("board%1[%2]").arg(k).arg(e));
            b->setGeometry(twipsRect(kColumnLeft[k - 1], kRowTop[e], 570, 315, dpi));
            b->setToolTip(QString("Fret %1, string %2").arg(k).arg(6 - e));
            b->setAccessibleName(b->toolTip());
            b->setAccessibleDescription("Plays this fret on this string");
            b->installEventFilter(keys);
            // A click takes the focus too, so the arrow keys go on from the
            // fret just played, not from a mode button that would switch.
            // Tab stops at one fret only: the arrows walk the other 71.
            b->setFocusPolicy(Qt::ClickFocus);
            b->setText(QString());
            b->setPicture("wood.jpg");
            fretButtons_[k - 1][e] = b;
        }
    }
    // Fret numbers above the columns and string numbers before the rows, so a
    // click needs no counting.
    for (int k = 1; k <= 12; ++k) {
        auto* number = new QLabel(QString::number(k), frame);
        number->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        number->setGeometry(twipsRect(kColumnLeft[k - 1], kRowTop[0] - 300, 570, 270, dpi));
    }
    for (int e = 0; e < 6; ++e) {
        auto* number = new QLabel(QString("String %1").arg(6 - e), frame);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        number->setGeometry(twipsRect(0, kRowTop[e], kColumnLeft[0] - 90, 315, dpi));
    }
    for (int k : {1, 3, 5, 7, 9}) {
        button(k, 2)->setPicture("wood8.jpg");
        button(k, 3)->setPicture("wood9.jpg");
    }
    button(12, 4)->setPicture("wood10.jpg");
    button(12, 1)->setPicture("wood10.jpg");
    makeTabStop(button(1, 0));
}

void Fretboard::makeTabStop(PictureButton* stop) {
    if (tabStop_ == stop) return;
    if (tabStop_) tabStop_->setFocusPolicy(Qt::ClickFocus);
    tabStop_ = stop;
    tabStop_->setFocusPolicy(Qt::StrongFocus);
}

bool Fretboard::find(const QObject* button, int* fret, int* row) const {
    for (int k = 1; k <= 12; ++k)
        for (int e = 0; e < 6; ++e)
            if (fretButtons_[k - 1][e] == button) {
                *fret = k;
                *row = e;
                return true;
            }
    return false;
}

void Fretboard::showPosition(int fret, int string) {
    for (int k = 1; k <= 12; ++k)
        for (int e = 0; e < 6; ++e) button(k, e)->setMarked(k == fret && 6 - e == string);
}

}  // namespace fretlox
