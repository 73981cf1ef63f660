// A fretboard button: its picture fills it, and a frame marks the button
// where the mechanism is taken to stand without hiding the picture.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace fretlox {

class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture, const QString& pictureName);
    QString pictureName() const { return pictureName_; }
    void setMarked(bool marked);
    bool isMarked() const { return marked_; }

    QSize sizeHint() const override { return {38, 21}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    QString pictureName_;
    bool marked_ = false;
};

}  // namespace fretlox
