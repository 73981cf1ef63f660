#include "qt/PictureButton.h"

#include <QPainter>
#include <QPixmapCache>
#include <QStyleOptionFocusRect>

#include "qt/DataFiles.h"

namespace fretlox {
namespace {

// What a button shows when its picture file is missing.
const QColor kPlainWood(176, 122, 69);
const QColor kMarkYellow(255, 196, 0);

// The 72 buttons share four pictures: each is read once.
QPixmap sharedPicture(const QString& path) {
    QPixmap picture;
    if (QPixmapCache::find(path, &picture)) return picture;
    picture = QPixmap(path);
    if (!picture.isNull()) QPixmapCache::insert(path, picture);
    return picture;
}

}  // namespace

PictureButton::PictureButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::setPicture(const QString& pictureName) {
    pictureName_ = pictureName;
    // Where it comes from is settled now, as the window is built.
    picturePath_ = picturePath(pictureName);
    picture_ = QPixmap();
    pictureRead_ = false;
    update();
}

void PictureButton::setMarked(bool marked) {
    if (marked_ == marked) return;
    marked_ = marked;
    update();
}

void PictureButton::paintEvent(QPaintEvent*) {
    if (!pictureRead_ && !picturePath_.isEmpty()) {
        picture_ = sharedPicture(picturePath_);
        pictureRead_ = true;
    }
    QPainter p(this);
    const QRect r = rect();
    if (picture_.isNull())
        p.fillRect(r, kPlainWood);
    else
        p.drawPixmap(r, picture_);
    if (isDown()) p.fillRect(r, QColor(0, 0, 0, 60));
    else if (underMouse()) p.fillRect(r, QColor(255, 255, 255, 40));

    p.setPen(QColor(70, 45, 25));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // The focus is a solid black and white ring on the button's edge, the
    // yellow frame of the place played sits inside it: neither is taken for the other.
    const bool focused = hasFocus();
    if (marked_) {
        QPen pen(kMarkYellow, 3);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        const int inset = focused ? 5 : 2;
        p.drawRect(r.adjusted(inset, inset, -inset, -inset));
    }
    if (focused) {
        QPen outer(Qt::black, 2);
        outer.setJoinStyle(Qt::MiterJoin);
        p.setPen(outer);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        QPen inner(Qt::white, 2);
        inner.setJoinStyle(Qt::MiterJoin);
        p.setPen(inner);
        p.drawRect(QRectF(r).adjusted(3, 3, -3, -3));
    }
}

}  // namespace fretlox
