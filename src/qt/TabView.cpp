/*
 * Shows the laid-out song in a scrolling canvas and turns mouse, keys and buttons into a selected
 * note, a zoom step, a saved file or a request to play. setTab stores the layout and relayout
 * turns it into pixels through scale_ and rows_, which painting, hit tests and scrolling share.
 * render takes the console's state and notes when the note under way began. From then on the
 * frames_ alarm calls tick, which asks for repaints of the playhead's strip and arms the alarm
 * again. The canvas keeps no state of its own: each paint reads the view's members and works out
 * marks() afresh.
 */
#include "qt/TabView.h"

#include "qt/Access.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>

#include "qt/TabFiles.h"

namespace fretlox {
namespace {

constexpr int kLeftMarginPx = 24;
constexpr int kRightMarginPx = 40;
// While a song plays the playhead steps this far, so it moves as often as
// the zoom needs: smooth enough to follow by eye, rare enough to cost next to
// nothing; and never more often than kFastestFrameMs.
constexpr double kPlayheadStepPx = 16;
constexpr int kFastestFrameMs = 150, kSlowestFrameMs = 500;
// Pixels from a note within which a click or the tooltip still finds it.
constexpr double kReachPx = 12;

int64_t msSince(WakeClock::time_point from, WakeClock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

// The tab itself, as wide as the song is long at the zoom.
class TabCanvas : public QWidget {
public:
    // Made a child of the view at first; QScrollArea::setWidget later takes it over and owns it.
    explicit TabCanvas(TabView& view) : QWidget(&view), view_(view) {
        setObjectName(QStringLiteral("tabCanvas"));
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
        // Promises Qt that every paint covers its whole rectangle, so Qt does not clear it first.
        // paintEvent keeps the promise by filling with the paper colour before anything else.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Must stay below rows_.top, which is 44, or the heading would cover the top of the tab.
    double headingHeight() const { return 40; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const TabLook& look = view_.look_;
        p.fillRect(event->rect(), look.paper);
        // The heading stays in sight as the tab scrolls under it.
        const int scrolled = view_.scroll_->horizontalScrollBar()->value();
        // Widened by 30 px each side, so a fret number or label centred just outside the dirty
        // rectangle still gets its part inside it drawn.
        const int64_t from = view_.scale_.msAt(event->rect().left() - 30);
        const int64_t to = view_.scale_.msAt(event->rect().right() + 30);
        PaintTabStrip(p, view_.layout_, view_.scale_, view_.rows_, look, std::max<int64_t>(0, from),
                      std::min(to, view_.layout_.endMs + 500), view_.marks());
        // Painted after the strip and on its own paper, so tab content cannot show through it. Its
        // left edge is the scroll position, which keeps it at the left of the viewport.
        const QRectF heading(scrolled, 0, view_.scroll_->viewport()->width(), headingHeight());
        if (heading.intersects(event->rect())) {
            p.fillRect(heading, look.paper);
            PaintTabHeading(p, view_.layout_, look, scrolled + 8, 2, heading.width() - 16);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        const auto i = NoteNear(view_.layout_, view_.scale_, event->position().x(),
                                view_.rows_.lineAt(event->position().y()), kReachPx);
        // Faint notes are the dropped ones; a click on one leaves the selection as it was.
        if (i && !view_.layout_.notes[*i].faint) view_.selectNote(view_.layout_.notes[*i].note);
        // The canvas takes no focus itself. Giving it to the view lets the arrow keys and Enter
        // work right after a click.
        view_.setFocus();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Qt delivers the second press of a double click as this event instead of a press, so the
        // selection is brought up to date here before playing.
        mousePressEvent(event);
        if (view_.selected_ != 0) view_.playFromHere();
    }
    void wheelEvent(QWheelEvent* event) override {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            event->ignore();  // the scroll area scrolls
            return;
        }
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0) view_.zoomBy(steps);
        event->accept();
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString text = view_.hoverTextAt(help->pos());
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
        return QWidget::event(event);
    }

private:
    TabView& view_;
};

TabView::TabView(WakeClock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    setObjectName(QStringLiteral("tabView"));
    setWindowTitle(QStringLiteral("Fretlox tab"));
    SetAccessibleRole(*this, QAccessible::Window);
    setFocusPolicy(Qt::StrongFocus);
    look_ = TabLook::ofPalette(palette());
    rows_.top = 44;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* bar = new QHBoxLayout;
    playFromButton_ = new QPushButton(QStringLiteral("Play from here"), this);
    playFromButton_->setObjectName(QStringLiteral("playFromHere"));
    playFromButton_->setToolTip(QStringLiteral("Play the song from the selected note, after homing (Enter)"));
    saveButton_ = new QPushButton(QStringLiteral("Save tab..."), this);
    saveButton_->setObjectName(QStringLiteral("saveTab"));
    saveButton_->setToolTip(QStringLiteral("Write the tab as PDF, SVG, PNG or text tablature"));
    noteLabel_ = new QLabel(this);
    noteLabel_->setObjectName(QStringLiteral("tabNote"));
    bar->addWidget(playFromButton_);
    bar->addWidget(saveButton_);
    bar->addWidget(noteLabel_, 1);
    layout->addLayout(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("tabScroll"));
    // Otherwise the scroll area could take the focus and use the arrow keys for scrolling, and
    // moveSelection would not get them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(false);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    canvas_ = new TabCanvas(*this);
    scroll_->setWidget(canvas_);
    layout->addWidget(scroll_, 1);
    // Scrolling normally moves the pixels already drawn and repaints just the uncovered edge. The
    // heading would slide away with them, so the whole visible canvas is painted again.
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, canvas_, [this] { canvas_->update(); });

    connect(playFromButton_, &QPushButton::clicked, this, [this] { playFromHere(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { askToSave(); });
    const std::pair<const char*, int> zooms[] = {{"Ctrl+Up", 1}, {"Ctrl+Down", -1}};
    for (auto [keys, by] : zooms) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        connect(shortcut, &QShortcut::activated, this, [this, by = by] { zoomBy(by); });
    }
    auto* reset = new QShortcut(QKeySequence(QStringLiteral("Ctrl+0")), this);
    // Passes the distance to the default step; at the default that is 0 and zoomBy returns at
    // once.
    connect(reset, &QShortcut::activated, this, [this] { zoomBy(kDefaultZoom - zoom_); });
    // Esc closes this window only; in the console it stays Exit.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // One alarm serves the whole life of the view. It stays unarmed until wakeForNextFrame sets a
    // time.
    frames_ = clock_.alarm(WakeClock::Precision::Plain, [this] { tick(); });

    resize(760, static_cast<int>(rows_.top + rows_.height()) + 90);
    // Narrow and short enough to stand beside the console on a 1024 x 768
    // screen, as the robot view does; the tab then scrolls both ways.
    setMinimumSize(300, 160);
    // Has to come last: it resizes canvas_ and sets the buttons and noteLabel_, which must exist
    // by then.
    relayout();
}

TabView::~TabView() = default;

// Defined here because TabCanvas is only declared in the header, where the compiler cannot yet
// know that it is a QWidget.
QWidget* TabView::canvas() const { return canvas_; }

void TabView::setTab(const TabInput& input) {
    input_ = input;
    layout_ = LayOutTab(input_);
    // A shorter song may no longer have the selected note; 0 means none.
    if (selected_ > layout_.songNotes) selected_ = 0;
    // The remembered x belongs to the old layout. It can be forgotten because relayout repaints
    // the whole canvas.
    drawnPlayheadX_.reset();
    relayout();
}

// Must run after any change to layout_ or zoom_: it brings scale_, the canvas size and, through
// that size, the scroll range into step with them.
void TabView::relayout() {
    scale_.pixelsPerSecond = kZoomSteps[zoom_];
    scale_.leftPx = kLeftMarginPx;
    const int width = static_cast<int>(scale_.xOf(layout_.endMs)) + kRightMarginPx;
    canvas_->resize(std::max(width, 200), static_cast<int>(rows_.top + rows_.height()) + 4);
    canvas_->update();
    updateButtons();
}

void TabView::render(const ViewState& state) {
    const bool automatic = state.mode == Mode::Automatic;
    const bool playable = automatic && state.songButtonsEnabled && layout_.songNotes > 0;
    // The moving playhead needs no call from here, since tick drives it; with these three
    // unchanged there is nothing to do.
    if (state.markedNote == underWay_ && state.player == player_ && playable == playable_) return;
    playable_ = playable;
    if (state.markedNote != underWay_) {
        updateNoteSpan(underWay_);
        updateNoteSpan(state.markedNote);
        underWay_ = state.markedNote;
        // Time within the note is counted from the moment this view hears of it.
        underWaySince_ = clock_.now();
        // Asks state.player, as player_ still holds the previous state at this point.
        if (underWay_ != 0 && state.player == PlayerState::Playing) follow(underWay_);
    }
    if (state.player != player_) {
        if (state.player == PlayerState::Paused) {
            pausedAt_ = clock_.now();
            pausedAtKnown_ = true;
        } else if (player_ == PlayerState::Paused && pausedAtKnown_) {
            // Shifts the start by the length of the pause. A note begun at 10.0 s, paused at 10.4
            // s and resumed at 12.4 s now counts from 12.0 s, so the playhead goes on from 0.4 s.
            underWaySince_ += clock_.now() - pausedAt_;  // paused, it stood
            pausedAtKnown_ = false;
        }
        // Starting or stopping makes all the marks of playing appear or vanish together, so the
        // spans alone are not enough.
        if (state.player == PlayerState::Idle || player_ == PlayerState::Idle) canvas_->update();
        player_ = state.player;
    }
    if (player_ == PlayerState::Idle || !isVisible())
        frames_->cancel();
    else if (!frames_->armed())
        wakeForNextFrame();
    updateButtons();
    updatePlayhead();
}

void TabView::updateNoteSpan(int note) {
    const int i = layout_.indexOfNote(note);
    if (i < 0) return;
    const TabNote& n = layout_.notes[static_cast<size_t>(i)];
    // The extra 20 px take in what is drawn past the note's ends.
    const double left = scale_.xOf(n.startMs) - 20, right = scale_.xOf(n.endMs) + 20;
    canvas_->update(QRect(static_cast<int>(left), 0, static_cast<int>(right - left) + 1, canvas_->height()));
}

// The playhead, its two markers and their fret numbers fit in this strip.
constexpr int kPlayheadLeftPx = 24, kPlayheadRightPx = 40;

void TabView::updatePlayhead() {
    const TabMarks now = marks();
    std::optional<int> x;
    if (now.playheadMs) x = static_cast<int>(scale_.xOf(*now.playheadMs));
    // From above the first line to below the last, where the playhead and the markers are drawn.
    const int top = static_cast<int>(rows_.lineY(0)) - 14, bottom = static_cast<int>(rows_.lineY(kTabLines - 1)) + 14;
    // The old place is repainted to erase the playhead and the new one to draw it. With no
    // playhead now, x is empty and only the erasing is left.
    for (const std::optional<int>& at : {drawnPlayheadX_, x})
        if (at) canvas_->update(QRect(*at - kPlayheadLeftPx, top, kPlayheadLeftPx + kPlayheadRightPx, bottom - top));
    drawnPlayheadX_ = x;
}

// Either function may be empty; marks() then leaves that place out. They are called at each
// marks(), so they must stay callable as long as the view can paint.
void TabView::setPlaces(PlaceOf believed, PlaceOf real) {
    believed_ = std::move(believed);
    real_ = std::move(real);
}

void TabView::wakeForNextFrame() {
    // At 40 pixels per second, 16 px take 400 ms. At 200 they would take 80 ms, raised to 150; at
    // 20 they would take 800 ms, cut to 500.
    const int ms = std::clamp(static_cast<int>(kPlayheadStepPx * 1000 / scale_.pixelsPerSecond), kFastestFrameMs,
                              kSlowestFrameMs);
    frames_->wakeAt(clock_.now() + std::chrono::milliseconds(ms));
}

void TabView::tick() {
    // An idle or hidden view lets the chain of wakes end here; render or showEvent starts it
    // again.
    if (player_ == PlayerState::Idle || !isVisible()) return;
    updatePlayhead();
    // Paused, the playhead stands: nothing to draw until the song moves on.
    if (player_ != PlayerState::Paused) wakeForNextFrame();
}

TabMarks TabView::marks() const {
    TabMarks marks;
    marks.selected = selected_;
    marks.underWay = player_ == PlayerState::Idle ? 0 : underWay_;
    // With nothing under way there is neither playhead nor robot place, whatever setPlaces was
    // given.
    if (marks.underWay == 0) return marks;
    if (const int i = layout_.indexOfNote(underWay_); i >= 0) {
        const TabNote& n = layout_.notes[static_cast<size_t>(i)];
        // While paused the clock is read as if it had stopped at pausedAt_, so repaints leave the
        // playhead where it stood.
        const auto now = player_ == PlayerState::Paused && pausedAtKnown_ ? pausedAt_ : clock_.now();
        // Held within the note: for one from 1000 to 1400 ms, 550 ms after its start the playhead
        // waits at 1400 until the next note is reported.
        const int64_t into = std::clamp<int64_t>(msSince(underWaySince_, now), 0, n.endMs - n.startMs);
        marks.playheadMs = n.startMs + into;
    }
    if (believed_) marks.believed = believed_();
    if (real_) marks.real = real_();
    return marks;
}

std::pair<int64_t, int64_t> TabView::visibleMs() const {
    const int left = scroll_->horizontalScrollBar()->value();
    return {scale_.msAt(left), scale_.msAt(left + scroll_->viewport()->width())};
}

void TabView::follow(int note) {
    const int i = layout_.indexOfNote(note);
    if (i < 0) return;
    const TabNote& n = layout_.notes[static_cast<size_t>(i)];
    const int x = static_cast<int>(scale_.xOf(n.startMs));
    const int right = static_cast<int>(scale_.xOf(n.endMs));
    // The note and a little of what comes after it in sight, the rest of the
    // view ahead of it so the eye reads on.
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const int width = scroll_->viewport()->width();
    // Scrolls only when the note is within 20 px of an edge or beyond it, so the view does not
    // shift at every note. In a view 800 px wide, a note at x 1000 scrolls to 800 and stands 200
    // px from the left.
    if (x < bar->value() + 20 || right > bar->value() + width - 20) bar->setValue(std::max(0, x - width / 4));
}

void TabView::selectNote(int note) {
    // Rejects every number outside the song, which also covers an empty one, where End asks for
    // note 0.
    if (note < 1 || note > layout_.songNotes) return;
    selected_ = note;
    follow(note);
    updateButtons();
    canvas_->update();
}

void TabView::moveSelection(int by) {
    if (layout_.songNotes == 0) return;
    // With nothing selected the start lies just outside the song: of 50 notes, Right goes from 0
    // to 1 and Left from 51 to 50.
    const int from = selected_ == 0 ? (by > 0 ? 0 : layout_.songNotes + 1) : selected_;
    selectNote(std::clamp(from + by, 1, layout_.songNotes));
}

void TabView::zoomBy(int steps) {
    const int last = static_cast<int>(std::size(kZoomSteps)) - 1;
    const int zoom = std::clamp(zoom_ + steps, 0, last);
    if (zoom == zoom_) return;
    // The time at the middle of the view stays there.
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const int half = scroll_->viewport()->width() / 2;
    // Read before relayout changes the scale; afterwards the same pixel would stand for another
    // time.
    const int64_t middle = scale_.msAt(bar->value() + half);
    zoom_ = zoom;
    relayout();
    // Comes after relayout, because the scroll bar limits the value to its range and the range
    // follows the canvas's new width.
    bar->setValue(std::max(0, static_cast<int>(scale_.xOf(middle)) - half));
}

QString TabView::hoverTextAt(QPoint point) const {
    const auto i = NoteNear(layout_, scale_, point.x(), rows_.lineAt(point.y()), kReachPx);
    // lineAt gives the nearest line however far away the point is, so the distance is checked too.
    // The first line is at y 74 and half a gap is 9 px, so a point at y 60 gets no text.
    if (!i || std::abs(point.y() - rows_.lineY(rows_.lineAt(point.y()))) > rows_.lineGap / 2) return {};
    return QString::fromStdString(layout_.notes[*i].hover);
}

QString TabView::noteLine() const { return noteLabel_->text(); }

// Also rewrites noteLabel_, so a message left there by saveTo lasts until the next call.
void TabView::updateButtons() {
    playFromButton_->setEnabled(playable_ && selected_ != 0);
    saveButton_->setEnabled(layout_.songNotes > 0);
    if (layout_.songNotes == 0)
        noteLabel_->setText(QStringLiteral("No song loaded"));
    else if (selected_ == 0)
        noteLabel_->setText(QStringLiteral("Click a note to play from it; Ctrl+wheel zooms"));
    else
        noteLabel_->setText(QStringLiteral("Note %1 of %2").arg(selected_).arg(layout_.songNotes));
}

void TabView::playFromHere() {
    // Enter and a double click come here without passing the button, so its conditions are tested
    // again.
    if (selected_ == 0 || !playable_) return;
    emit playFromRequested(selected_);
}

void TabView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left: moveSelection(-1); break;
        case Qt::Key_Right: moveSelection(1); break;
        case Qt::Key_Home: selectNote(1); break;
        case Qt::Key_End: selectNote(layout_.songNotes); break;
        case Qt::Key_Return:
        case Qt::Key_Enter: playFromHere(); break;
        // Keys not used here go to the base class, which leaves them unaccepted for the parent to
        // handle.
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void TabView::askToSave() {
    QString name = QString::fromStdString(layout_.title).trimmed();
    if (name.isEmpty()) name = QStringLiteral("tab");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save tab"), name + ".pdf", TabFileFilter());
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    // saveTo leaves the reason in noteLabel_, and the warning takes its text from there; nothing
    // may rewrite the label in between.
    if (!saveTo(path))
        QMessageBox::warning(this, QStringLiteral("Tab not saved"),
                             noteLabel_->text() + QStringLiteral("\n\nChoose another place, or a name ending in "
                                                                 ".pdf, .svg, .png or .txt."));
}

bool TabView::saveTo(const QString& path) {
    QString why;
    if (SaveTab(layout_, path, &why)) {
        noteLabel_->setText(QStringLiteral("Saved %1").arg(path));
        return true;
    }
    noteLabel_->setText(QStringLiteral("Tab not saved: %1").arg(why));
    return false;
}

void TabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // hideEvent stopped the frames. If a song is still playing they start again here, without
    // waiting for a change in render.
    if (player_ != PlayerState::Idle && !frames_->armed()) wakeForNextFrame();
}

void TabView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_->cancel();
}

void TabView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // look_ is a copy made from the palette, so a switch between dark and light would not
        // reach the tab without making it anew.
        look_ = TabLook::ofPalette(palette());
        canvas_->update();
    }
}

}  // namespace fretlox
