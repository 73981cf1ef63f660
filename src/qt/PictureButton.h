// A fretboard button: its picture fills it, and a frame marks the button
// where the mechanism is taken to stand without hiding the picture. The
// picture is read the first time a button is drawn: the fretboard stays
// hidden until manual mode, and reading a picture loads an image-format
// plugin and its library, which the window's first frame need not wait for.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace fretlox {

class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);

    // The picture of that name (DataFiles says where it comes from).
    void setPicture(const QString& pictureName);
    QString pictureName() const { return pictureName_; }
    void setMarked(bool marked);
    bool isMarked() const { return marked_; }

    QSize sizeHint() const override { return {38, 21}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    QString pictureName_;
    QString picturePath_;
    bool pictureRead_ = false;
    bool marked_ = false;
};

}  // namespace fretlox
