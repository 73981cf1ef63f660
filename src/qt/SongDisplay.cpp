/*
 * Builds the panel's labels and boxes at fixed places inside a given frame. The constructor does
 * all the work: each rectangle is given in twips and converted for the screen's dpi, and two local
 * helpers create the labels and the read-only line boxes. The frame is the Qt parent of each
 * widget and deletes it, so the struct's pointers hold only as long as the frame lives.
 */
#include "qt/SongDisplay.h"

#include <QLabel>

#include "qt/Twips.h"

namespace fretlox {
namespace {

QLineEdit* addLineBox(QWidget* frame, const char* name, QRect place, QColor colour, QFont font,
                      Qt::Alignment alignment) {
    auto* box = new QLineEdit(frame);
    box->setObjectName(name);
    box->setGeometry(place);
    box->setReadOnly(true);
    box->setFont(font);
    box->setAlignment(alignment | Qt::AlignVCenter);
    // The text's colour comes with its own light field: in a dark palette a
    // dark field would leave the colour all but unreadable on it.
    QPalette palette = box->palette();
    // All three groups are set, as a palette keeps separate colours for each: with Active alone,
    // the box would fall back to other colours once its window lost the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, colour);
        palette.setColor(group, QPalette::Base, Qt::white);
    }
    box->setPalette(palette);
    return box;
}

void addLabel(QWidget* frame, const char* text, QRect place) {
    auto* l = new QLabel(text, frame);
    l->setGeometry(place);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label columns are narrow, so a longer text such as "Title of song" can go onto a second
    // line instead of being cut off.
    l->setWordWrap(true);
}

}  // namespace

QFont makeSongFont(double pointSize, bool bold, bool italic) {
    QFont font;
    font.setFamilies({QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue")});
    // The sizes have fractions, such as 8.25, which the integer setPointSize could not take.
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

SongDisplay::SongDisplay(QWidget* frame, double dpi) {
    auto place = [dpi](int l, int t, int w, int h) { return twipsRect(l, t, w, h, dpi); };
    addLabel(frame, "Title of song", place(180, 330, 990, 390));
    titleLine = addLineBox(frame, "Text2", place(1425, 315, 2490, 315), Qt::red, makeSongFont(8.25, true),
                           Qt::AlignHCenter);
    titleLine->setAccessibleName("Title of song");
    addLabel(frame, "Current Note", place(180, 840, 975, 375));
    noteLine = addLineBox(frame, "Text3", place(1425, 840, 7530, 405), Qt::magenta, makeSongFont(9.75, true, true),
                          Qt::AlignLeft);
    noteLine->setAccessibleName("Current note");
    addLabel(frame, "Song", place(180, 1320, 1125, 300));
    listing = new QPlainTextEdit(frame);
    listing->setObjectName("Text1");
    listing->setGeometry(place(1425, 1335, 7530, 2685));
    listing->setReadOnly(true);
    listing->setAccessibleName("Song");
    listing->setAccessibleDescription("The notes of the loaded song, one a line");
    // A long line scrolls sideways instead of wrapping, so one line on screen stays one note.
    listing->setLineWrapMode(QPlainTextEdit::NoWrap);
    listing->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listing->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Fixed, so that building the window does not have to wait for the font database.
    listing->setTabStopDistance(twipsToPixels(720, dpi));
    addLabel(frame, "Karaoke Bar", place(180, 4560, 855, 495));
    lyricLine = addLineBox(frame, "Karaoke", place(1425, 4320, 7530, 1080), QColor(0, 0, 192),
                           makeSongFont(20.25, true), Qt::AlignHCenter);
    lyricLine->setAccessibleName("Karaoke bar");
}

}  // namespace fretlox
