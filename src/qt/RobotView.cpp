#include "qt/RobotView.h"

#include "qt/Access.h"
#include <QShortcut>

#include <QRegion>

#include <QCheckBox>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/motion/Positions.h"
#include "core/motion/RobotBelief.h"
#include "qt/SimulatedLink.h"

namespace fretlox {
namespace {

// The title, the neck with its fret numbers and the status line, one above
// the other, need 262 rows; narrow enough to stand beside the console on a
// 1024 x 768 screen, where below it there is not that much room.
const QSize kMinimumSize(300, 262);

// Piecewise-linear between the table's points, by index from `first`.
template <typename Table>
double interpolateIndex(const Table& table, size_t first, double steps) {
    if (steps <= table[first]) return double(first) + (steps - table[first]) / 20.0;
    for (size_t i = first + 1; i < table.size(); ++i) {
        if (steps <= table[i]) {
            const double span = table[i] - table[i - 1];
            return double(i - 1) + (span > 0 ? (steps - table[i - 1]) / span : 1.0);
        }
    }
    return double(table.size() - 1) + (steps - table.back()) / 200.0;
}

// Where the four motors stand, in steps.
struct Mechanism {
    double carriage, selector, picker, presser;
    // 0 with the presser up, 1 with it on the string.
    double presserDown() const { return std::clamp(presser / SimulatedBoard::kPresserDown, 0.0, 1.0); }
};

Mechanism mechanismOf(const SimulatedBoard& board, int64_t atUs) {
    return {board.position(2, atUs), board.position(1, atUs), board.position(3, atUs), board.position(4, atUs)};
}

// The belief, where it has one; a motor it knows nothing of yet stands at 0.
std::optional<Mechanism> mechanismOf(const RobotBelief& belief) {
    const auto carriage = belief.position(kCarriageMotor), selector = belief.position(kSelectorMotor);
    if (!carriage || !selector) return std::nullopt;
    return Mechanism{*carriage, *selector, belief.position(kPickerMotor).value_or(0),
                     belief.position(kPresserMotor).value_or(0)};
}

constexpr int kNeckTop = 50, kNeckHeight = 150;

// Where the neck sits in the view, and where a fret or a string falls on it.
struct Neck {
    QRectF area;
    double nutX;

    explicit Neck(const QWidget& view) : area(60, kNeckTop, view.width() - 170, kNeckHeight), nutX(area.left() + 10) {}
    double fretX(double fret) const { return nutX + (fret - 1) / 11.5 * (area.width() - 20); }
    double stringY(double string) const { return area.bottom() - 12 - (string - 1) / 5.0 * (area.height() - 24); }
};

void drawNeck(QPainter& p, const Neck& neck, const QString& family) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 78, 42));
    p.drawRoundedRect(neck.area, 6, 6);
    p.setFont(QFont(family, 8));
    // A narrow neck numbers the frets a guitar marks, and the first.
    const bool crowded = neck.fretX(2) - neck.fretX(1) < 18;
    for (int fret = 1; fret <= 12; ++fret) {
        const double x = neck.fretX(fret);
        p.setPen(QPen(QColor(210, 205, 190), fret == 1 ? 4 : 2));
        p.drawLine(QPointF(x, neck.area.top()), QPointF(x, neck.area.bottom()));
        if (crowded && fret != 1 && fret != 3 && fret != 5 && fret != 7 && fret != 9 && fret != 12) continue;
        p.setPen(QColor(190, 190, 190));
        p.drawText(QRectF(x - 15, neck.area.bottom() + 4, 30, 16), Qt::AlignCenter, QString::number(fret));
    }
    for (int string = 1; string <= 6; ++string) {
        const double y = neck.stringY(string);
        p.setPen(QPen(QColor(230, 230, 225), 0.8 + (string - 1) * 0.35));
        p.drawLine(QPointF(neck.area.left(), y), QPointF(neck.area.right() + 60, y));
        p.setPen(QColor(190, 190, 190));
        p.drawText(QRectF(4, y - 8, 50, 16), Qt::AlignRight | Qt::AlignVCenter, QString("string %1").arg(string));
    }
}

// The raster engine hands a fill or a blend of many rows to a pool of
// threads, waking each of them, which for a view drawn sixty times a second
// costs more than the drawing: tall shapes go in bands of rows whose edges
// fall on whole pixels.
constexpr int kBandRows = 16;

void fillTall(QPainter& p, const QRectF& rect) {
    for (double top = rect.top(); top < rect.bottom(); top += kBandRows)
        p.drawRect(QRectF(rect.left(), top, rect.width(), std::min<double>(kBandRows, rect.bottom() - top)));
}

void drawMechanism(QPainter& p, const Neck& neck, const Mechanism& at) {
    // The carriage rides along the neck; the selector and the presser ride on it.
    const double cx = neck.fretX(std::clamp(RobotView::fretAt(at.carriage), 0.6, 12.6));
    const double sy = neck.stringY(std::clamp(RobotView::stringAt(at.selector), 0.6, 6.4));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 140, 220, 90));
    fillTall(p, QRectF(cx - 12, neck.area.top() - 14, 24, neck.area.height() + 28));
    p.setBrush(QColor(70, 140, 220));
    p.drawRect(QRectF(cx - 12, neck.area.top() - 18, 24, 6));

    const double down = at.presserDown();
    p.setPen(QPen(QColor(255, 196, 0), 2));
    p.setBrush(QColor(255, 196, 0, int(60 + 195 * down)));
    p.drawEllipse(QPointF(cx, sy), 6 + 3 * (1 - down), 6 + 3 * (1 - down));

    // The picker swings by the sound hole, at the selected string.
    const double pickX = neck.area.right() + 30 + std::clamp(at.picker, -5.0, 60.0) * 0.8;
    QPainterPath pick;
    pick.moveTo(pickX, sy - 9);
    pick.lineTo(pickX + 7, sy);
    pick.lineTo(pickX, sy + 9);
    pick.lineTo(pickX - 7, sy);
    pick.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 80, 80));
    p.drawPath(pick);
}

QString describe(const Mechanism& at, bool motorsEnabled, const QString& soundNote) {
    const double down = at.presserDown();
    QString status =
        QString("Carriage %1 steps (fret %2)   Selector %3 steps (string %4)   Presser %5   Picker %6   Motors %7")
            .arg(at.carriage, 0, 'f', 0)
            .arg(std::clamp(RobotView::fretAt(at.carriage), 0.0, 12.9), 0, 'f', 1)
            .arg(at.selector, 0, 'f', 0)
            .arg(std::clamp(RobotView::stringAt(at.selector), 0.0, 6.9), 0, 'f', 1)
            .arg(down > 0.95 ? "down" : down < 0.05 ? "up" : "moving")
            .arg(at.picker <= SimulatedBoard::kPickerHome ? "home" : "out")
            .arg(motorsEnabled ? "enabled" : "disabled");
    // On a line of its own, so the view's width never splits it.
    if (!soundNote.isEmpty()) status += "\n" + soundNote;
    return status;
}

// Where the console believes the carriage and the presser are: an outline,
// drawn only where it parts from what is drawn solid.
void drawBelief(QPainter& p, const Neck& neck, const Mechanism& believed) {
    const double cx = neck.fretX(std::clamp(RobotView::fretAt(believed.carriage), 0.6, 12.6));
    const double sy = neck.stringY(std::clamp(RobotView::stringAt(believed.selector), 0.6, 6.4));
    p.setPen(QPen(QColor(120, 230, 120), 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(cx - 12, neck.area.top() - 14, 24, neck.area.height() + 28));
    p.drawEllipse(QPointF(cx, sy), 9, 9);
}

bool parts(const Mechanism& a, const Mechanism& b) {
    return std::abs(a.carriage - b.carriage) > 0.5 || std::abs(a.selector - b.selector) > 0.5;
}

bool beyondTravel(const Mechanism& at) {
    return at.carriage < kFretSteps[1] - 0.5 || at.carriage > kFretSteps[12] + 0.5 ||
           at.selector < kStringSteps[1] - 1.5 || at.selector > kStringSteps[6] + 0.5;
}

// A carriage or selector past the ends of its travel is drawn at the edge;
// an arrow there says which way it went and how many steps beyond, so a
// robot driven off the neck is never drawn as if it stood on fret 1.
void drawBeyond(QPainter& p, const Neck& neck, const Mechanism& at, bool believed, const QString& family) {
    if (!beyondTravel(at)) return;
    const double carriageMax = kFretSteps[12], selectorMin = kStringSteps[1] - 1, selectorMax = kStringSteps[6];
    p.save();
    p.setPen(QPen(believed ? QColor(255, 200, 80) : QColor(255, 110, 90), 2));
    p.setBrush(Qt::NoBrush);
    QFont font(family);
    font.setPixelSize(11);
    p.setFont(font);
    const QString who = believed ? "believed " : "";
    // The words go above the neck for the model, below the fret numbers for
    // the belief, so that both can be read when both are off.
    const QRectF words(neck.area.left(), believed ? neck.area.bottom() + 22 : neck.area.top() - 17, neck.area.width(),
                       15);
    const auto arrow = [&](QPointF tip, QPointF dir, const QString& text, Qt::Alignment align) {
        const QPointF back = tip - dir * 14, side(-dir.y() * 6, dir.x() * 6);
        p.drawLine(back, tip);
        p.drawLine(tip, tip - dir * 6 + side);
        p.drawLine(tip, tip - dir * 6 - side);
        p.drawText(words, align | Qt::AlignVCenter, text);
    };
    const double row = believed ? neck.area.top() + 14 : neck.area.top() + 30;
    if (at.carriage < kFretSteps[1] - 0.5)
        arrow({neck.area.left() - 2, row}, {-1, 0},
              QString("%1carriage %2 steps before fret 1").arg(who).arg(kFretSteps[1] - at.carriage, 0, 'f', 0),
              Qt::AlignLeft);
    if (at.carriage > carriageMax + 0.5)
        arrow({neck.area.right() + 2, row}, {1, 0},
              QString("%1carriage %2 steps past fret 12").arg(who).arg(at.carriage - carriageMax, 0, 'f', 0),
              Qt::AlignRight);
    const double column = believed ? neck.area.left() + 40 : neck.area.left() + 20;
    if (at.selector < selectorMin - 0.5)
        arrow({column, neck.area.bottom() + 2}, {0, 1},
              QString("%1selector %2 steps past string 1").arg(who).arg(selectorMin - at.selector, 0, 'f', 0),
              Qt::AlignLeft);
    if (at.selector > selectorMax + 0.5)
        arrow({column, neck.area.top() - 2}, {0, -1},
              QString("%1selector %2 steps past string 6").arg(who).arg(at.selector - selectorMax, 0, 'f', 0),
              Qt::AlignLeft);
    p.restore();
}

// Where the texts fall that change without the mechanism moving: the status
// line under the fret numbers (its lines wrap when the view is narrow), the
// warnings in the title row, and the title.
QRect statusArea(const QWidget& view) {
    const int top = kNeckTop + kNeckHeight + 22;
    return QRect(0, top, view.width(), std::max(34, view.height() - 8 - top));
}
QRect titleArea(const QWidget& view) { return QRect(0, 0, view.width(), 40); }

// From the bottom up, as many lines as it wraps into.
void drawStatus(QPainter& p, const QRect& area, const QString& status, const QString& family) {
    p.setPen(QColor(220, 220, 220));
    p.setFont(QFont(family, 9));
    p.drawText(QRectF(10, area.top() + 2, area.width() - 20, area.height() - 4),
               Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, status);
}

void drawTitle(QPainter& p, const QString& title, double right, const QString& family) {
    p.setPen(QColor(220, 220, 220));
    p.setFont(QFont(family, 10, QFont::Bold));
    p.drawText(QRectF(10, 10, right - 10, 24), Qt::AlignLeft, title);
}

// In the title row: what a robot would not say by itself, from `left` up to
// `right`, where the sound controls begin.
void drawWarnings(QPainter& p, bool motorsEnabled, size_t queued, bool believed, double left, double right,
                  const QString& family) {
    p.setFont(QFont(family, 10, QFont::Bold));
    const QFontMetricsF metrics(p.font());
    double x = left;
    const auto say = [&](const QColor& colour, const QString& text) {
        if (x >= right) return;
        p.setPen(colour);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, right - x);
        p.drawText(QRectF(x, 10, right - x, 24), Qt::AlignLeft, shown);
        x += metrics.horizontalAdvance(shown) + 20;
    };
    if (!motorsEnabled) say(QColor(235, 70, 70), "Motors disabled");
    if (queued > 0)
        say(QColor(240, 200, 90), QString("%1 report%2 queued on the line").arg(queued).arg(queued == 1 ? "" : "s"));
    // The outline is missing for a reason: the console lost track and says so.
    if (!believed) say(QColor(255, 200, 80), "Position not known");
}

// The carriage's band, with the presser on it and the belief's outline.
QRect bandOf(const Neck& neck, const Mechanism& m) {
    const double cx = neck.fretX(std::clamp(RobotView::fretAt(m.carriage), 0.6, 12.6));
    return QRectF(cx - 14, neck.area.top() - 20, 28, neck.area.height() + 36).toAlignedRect();
}

// Where the moving parts stand: the carriage's band and the picker. Nothing
// when a part is past its travel (its arrow and words may be anywhere: the
// whole view is drawn then).
std::optional<QRegion> movingParts(const Neck& neck, const Mechanism& at, const std::optional<Mechanism>& believed) {
    if (beyondTravel(at) || (believed && beyondTravel(*believed))) return std::nullopt;
    QRegion region = bandOf(neck, at);
    const double sy = neck.stringY(std::clamp(RobotView::stringAt(at.selector), 0.6, 6.4));
    const double pickX = neck.area.right() + 30 + std::clamp(at.picker, -5.0, 60.0) * 0.8;
    region += QRectF(pickX - 9, sy - 11, 18, 22).toAlignedRect();
    return region;
}

// Notes what a paint left drawn of a text in `area`: the text, when the paint
// covered all of it; nothing known, when it covered part of it and the text
// had changed. Tells whether the text needs drawing at all.
template <typename Text>
bool paints(const QRegion& dirty, const QRect& area, const Text& text, std::optional<Text>& drawn) {
    if (!dirty.intersects(area)) return false;
    if (QRegion(area).subtracted(dirty).isEmpty())
        drawn = text;
    else if (drawn != text)
        drawn.reset();
    return true;
}

}  // namespace

RobotView::RobotView(const SimulatedLink& link, WakeClock& clock, QWidget* parent)
    : QWidget(parent), link_(&link), frames_([this] { return drawFrame(); }, clock) {
    setObjectName("RobotView");
    setWindowTitle("Fretlox robot");
    SetAccessibleRole(*this, QAccessible::Window);
    setMinimumSize(kMinimumSize);
    // Each paint covers what it is asked to from the drawn neck.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(720, 300);
    addEscapeAndStatusText();
    connect(&link, &SimulatedLink::changed, this, &RobotView::onChanged);
    buildSoundControls();
}

RobotView::RobotView(const RobotBelief& belief, WakeClock& clock, QWidget* parent)
    : QWidget(parent), belief_(&belief), frames_([this] { return drawFrame(); }, clock) {
    setObjectName("RobotView");
    setWindowTitle("Fretlox robot");
    SetAccessibleRole(*this, QAccessible::Window);
    setMinimumSize(kMinimumSize);
    // Each paint covers what it is asked to from the drawn neck.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(720, 300);
    addEscapeAndStatusText();
}

// Esc closes this window only; in the console it stays Exit. The status
// line is painted: a child that draws nothing lays it over it as text.
void RobotView::addEscapeAndStatusText() {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    statusText_ = new TextSpot(this);
    statusText_->setObjectName("statusText");
    statusText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetAccessibleText(*statusText_, statusLine());
    statusText_->setAccessibleName("Robot status");
    statusText_->setGeometry(statusArea(*this));
}

void RobotView::frameSent() { onChanged(); }

void RobotView::buildSoundControls() {
    // Top right, clear of the title and the neck.
    soundBox_ = new QCheckBox("Sound", this);
    soundBox_->setObjectName("soundBox");
    soundBox_->setChecked(true);
    soundBox_->setStyleSheet("QCheckBox { color: rgb(220, 220, 220); }");
    connect(soundBox_, &QCheckBox::clicked, this, &RobotView::soundToggled);
    saveSoundButton_ = new QPushButton("Save sound...", this);
    saveSoundButton_->setObjectName("saveSoundButton");
    saveSoundButton_->setToolTip("Render the loaded song, as the robot would play it, to a WAV file");
    connect(saveSoundButton_, &QPushButton::clicked, this, &RobotView::saveSoundRequested);
    placeSoundControls();
}

void RobotView::setSoundOn(bool on) {
    if (soundBox_) soundBox_->setChecked(on);
}

void RobotView::setSoundNote(const QString& note) {
    if (note == soundNote_) return;
    soundNote_ = note;
    update();
}

void RobotView::setLiveNote(const QString& note) {
    if (note == liveNote_) return;
    liveNote_ = note;
    update();
}

QString RobotView::statusLine() const {
    const QString notes = liveNote_.isEmpty() ? soundNote_ : soundNote_.isEmpty() ? liveNote_ : soundNote_ + "\n" + liveNote_;
    if (link_) return describe(mechanismOf(link_->board(), link_->nowUs()), link_->board().motorsEnabled(), notes);
    const auto believed = belief_ ? mechanismOf(*belief_) : std::nullopt;
    if (!believed) return "Where the robot stands is not known until it has been initialised";
    return describe(*believed, true, notes).section("   Motors", 0, 0);
}

void RobotView::resizeEvent(QResizeEvent*) {
    if (statusText_) statusText_->setGeometry(statusArea(*this));
    drawnParts_.reset();
    drawnStatus_.reset();
    drawnWarnings_.reset();
    placeSoundControls();
}

// The title row ends where the sound controls begin. A view beside the
// console on a small screen has no room there for the title and the
// warnings both: the warnings, which say what is wrong, keep it.
double RobotView::titleRowRight() const { return soundBox_ ? soundBox_->x() - 8 : width() - 10; }
bool RobotView::titleShown() const { return !link_ || titleRowRight() - 170 >= 150; }
QRect RobotView::warningsArea() const {
    const int left = titleShown() ? 160 : 0;
    return QRect(left, 8, std::max(0, static_cast<int>(titleRowRight()) - left), 28);
}

void RobotView::placeSoundControls() {
    if (!saveSoundButton_) return;
    const QSize button = saveSoundButton_->sizeHint(), box = soundBox_->sizeHint();
    saveSoundButton_->setGeometry(width() - 10 - button.width(), 8, button.width(), button.height());
    soundBox_->setGeometry(saveSoundButton_->x() - 12 - box.width(), 8 + (button.height() - box.height()) / 2,
                           box.width(), box.height());
}

double RobotView::fretAt(double carriageSteps) { return interpolateIndex(kFretSteps, 1, carriageSteps); }
double RobotView::stringAt(double selectorSteps) { return interpolateIndex(kStringSteps, 1, selectorSteps); }

// Reports come up to 960 times a second; the view draws what they changed at
// the next frame, and not at all while nobody can see it.
void RobotView::onChanged() {
    if (onScreen()) frames_.request();
}

bool RobotView::onScreen() const { return isVisible() && !isMinimized(); }

RobotView::Warnings RobotView::warnings() const {
    if (!link_) return {};
    return {link_->board().motorsEnabled(), link_->board().reportsOnTheLine(),
            belief_ && mechanismOf(*belief_).has_value()};
}

// Only what moved is drawn again: where each part stood at the last frame
// and where it stands now, and a text only when it reads otherwise than
// drawn. Laying out the status line costs more than drawing the parts, and
// the warnings lie under the sound controls, which would be drawn again too.
bool RobotView::drawFrame() {
    const Neck neck(*this);
    const auto believed = belief_ ? mechanismOf(*belief_) : std::nullopt;
    std::optional<QRegion> now;
    if (link_)
        now = movingParts(neck, mechanismOf(link_->board(), link_->nowUs()), believed);
    else if (believed)
        now = movingParts(neck, *believed, std::nullopt);
    // The belief's outline stands still while the robot runs to it: drawn
    // again when it moves, shows or goes.
    QRect beliefShown;
    double beliefString = 0;
    if (link_ && believed && parts(*believed, mechanismOf(link_->board(), link_->nowUs()))) {
        beliefShown = bandOf(neck, *believed);
        beliefString = believed->selector;
    }
    if (now && drawnParts_) {
        QRegion dirty = now->united(*drawnParts_);
        if (beliefShown != drawnBelief_ || beliefString != drawnBeliefString_)
            dirty += QRegion(beliefShown).united(drawnBelief_);
        if (drawnStatus_ != statusLine()) dirty += statusArea(*this);
        if (link_ && drawnWarnings_ != warnings()) dirty += warningsArea();
        if (!dirty.isEmpty()) update(dirty);
    } else {
        update();
    }
    drawnParts_ = now;
    drawnBelief_ = beliefShown;
    drawnBeliefString_ = beliefString;
    return onScreen() && link_ && link_->board().isMoving(link_->nowUs());
}

// Shown again, it draws where the robot is now and follows it from there.
void RobotView::showEvent(QShowEvent*) { frames_.request(); }
void RobotView::hideEvent(QHideEvent*) { frames_.halt(); }

void RobotView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) background_ = QPixmap();  // its labels are in the old face
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized())
            frames_.halt();
        else if (isVisible())
            frames_.request();
    }
    QWidget::changeEvent(event);
}

void RobotView::paintEvent(QPaintEvent* event) {
    const Neck neck(*this);
    const QString family = font().family();
    const qreal ratio = devicePixelRatioF();
    if (background_.size() != size() * ratio || background_.devicePixelRatio() != ratio) {
        background_ = QPixmap(size() * ratio);
        background_.setDevicePixelRatio(ratio);
        background_.fill(QColor(38, 42, 48));
        QPainter neckPainter(&background_);
        neckPainter.setRenderHint(QPainter::Antialiasing);
        drawNeck(neckPainter, neck, family);
    }
    const QRegion& region = event->region();
    QPainter p(this);
    for (const QRect& dirty : region)
        for (int top = dirty.top(); top <= dirty.bottom(); top += kBandRows) {
            const QRect band(dirty.left(), top, dirty.width(), std::min(kBandRows, dirty.bottom() + 1 - top));
            p.drawPixmap(band, background_, QRectF(band.topLeft() * ratio, band.size() * ratio));
        }
    p.setRenderHint(QPainter::Antialiasing);
    const auto believed = belief_ ? mechanismOf(*belief_) : std::nullopt;
    if (!link_) {
        if (believed) {
            drawMechanism(p, neck, *believed);
            drawBeyond(p, neck, *believed, true, family);
        }
    } else {
        const Mechanism at = mechanismOf(link_->board(), link_->nowUs());
        drawMechanism(p, neck, at);
        drawBeyond(p, neck, at, false, family);
        if (believed && parts(*believed, at) && region.intersects(bandOf(neck, *believed))) {
            drawBelief(p, neck, *believed);
            drawBeyond(p, neck, *believed, true, family);
        }
    }
    // The texts only where the paint reaches them: the painter would clip
    // them anyway, after laying them out.
    const QString status = statusLine();
    if (statusText_) SetAccessibleText(*statusText_, status);
    if (paints(region, statusArea(*this), status, drawnStatus_)) drawStatus(p, statusArea(*this), status, family);
    if (region.intersects(titleArea(*this)) && titleShown())
        drawTitle(p, link_ ? "Simulated board" : "Robot as the console believes it stands", titleRowRight(), family);
    if (!link_) return;
    const Warnings now = warnings();
    if (paints(region, warningsArea(), now, drawnWarnings_))
        drawWarnings(p, now.motorsEnabled, now.queued, now.believed, warningsArea().left() + 10, titleRowRight(),
                     family);
}

}  // namespace fretlox
