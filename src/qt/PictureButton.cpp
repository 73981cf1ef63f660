#include "qt/PictureButton.h"

#include <QPainter>
#include <QPixmapCache>
#include <QStyleOptionFocusRect>

#include "qt/DataFiles.h"

namespace fretlox {
namespace {

// What a button shows when its picture file is missing.
const QColor kPlainWood(176, 122, 69);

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
    if (marked_) {
        QPen pen(QColor(255, 196, 0), 3);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.drawRect(r.adjusted(2, 2, -2, -2));
    }
    if (hasFocus()) {
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.drawRect(r.adjusted(4, 4, -5, -5));
    }
}

}  // namespace fretlox
