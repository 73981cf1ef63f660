#include "qt/MotorPanel.h"

#include <QKeyEvent>
#include <QLabel>

#include "core/motion/StepEntry.h"
#include "qt/Twips.h"

namespace fretlox {
namespace {

// One motor's quarter: places in twips from the frame's top left, then the object names of its
// controls and the counter's caption. Sizes are the same for all motors and stand in addQuarter.
struct Quarter {
    QPoint heading, on, off, direction, steps, counter;
    const char *onName, *offName, *directionName, *stepsName, *counterName;
    const char* counterLabel;
};

// What each motor does, for the headings' tooltips and the names a screen
// reader says: the panel's captions give only the numbers.
constexpr std::array<const char*, 4> kMotorRoles{"selector", "carriage", "picker", "presser"};
constexpr std::array<const char*, 4> kMotorTips{
    "Motor 1, the string selector: moves the picker and the presser across the strings",
    "Motor 2, the fret carriage: moves the mechanism along the neck",
    "Motor 3, the picker: plucks the string",
    "Motor 4, the presser: presses the string onto the fret"};

constexpr int kLeftColumn = 45;
constexpr int kRightColumn = 4065;

// Indexed by motor number less one, like kMotorRoles and kMotorTips; the three tables must keep
// the same order.
const std::array<Quarter, 4> kQuarters{{
    {{45, 180}, {45, 540}, {1560, 540}, {45, 900}, {2280, 2040}, {1455, 1455},
     "Command3", "Command8", "Check1", "Text4", "Home1", "Number of steps:"},
    {{4065, 180}, {4065, 540}, {5640, 540}, {4065, 960}, {6360, 2040}, {5535, 1455},
     "Command4", "Command10", "Check3", "Text5", "Home2", "Number of steps"},
    {{45, 3120}, {45, 3600}, {1560, 3600}, {45, 3960}, {2280, 4800}, {1455, 4395},
     "Command5", "Command9", "Check5", "Text6", "Home3", "Number of steps"},
    {{4065, 3120}, {4065, 3600}, {5640, 3600}, {4065, 3960}, {6360, 4800}, {5535, 4395},
     "Command6", "Command11", "Check7", "Text7", "Home4", "Number of steps"},
}};

MotorControls addQuarter(QWidget* frame, double dpi, int m, QObject* stepFilter) {
    auto place = [dpi](QPoint at, int w, int h) { return twipsRect(at.x(), at.y(), w, h, dpi); };
    const Quarter& q = kQuarters[m - 1];
    const int column = q.heading.x() == kLeftColumn ? kLeftColumn : kRightColumn;

    auto* heading = new QLabel(QString("Control motor %1:").arg(m), frame);
    heading->setGeometry(place(q.heading, 2400, 300));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setToolTip(kMotorTips[m - 1]);
    const QString motor = QString("Motor %1 (%2)").arg(m).arg(kMotorRoles[m - 1]);

    MotorControls c;
    c.on = new QPushButton("ON", frame);
    c.on->setObjectName(q.onName);
    c.on->setGeometry(place(q.on, 1095, 375));
    c.off = new QPushButton("OFF", frame);
    c.off->setObjectName(q.offName);
    c.off->setGeometry(place(q.off, 1095, 375));
    c.on->setAccessibleName(motor + " on");
    c.on->setAccessibleDescription("Turns the motor the number of steps typed below");
    c.off->setAccessibleName(motor + " off");
    c.off->setAccessibleDescription("Stops the motor");

    c.direction = new QCheckBox(QString("Motor %1 clockwise / anti clockwise").arg(m), frame);
    c.direction->setObjectName(q.directionName);
    c.direction->setGeometry(place(q.direction, 3180, 450));
    c.direction->setAccessibleName(motor + " the other way");

    auto* counterLabel = new QLabel(q.counterLabel, frame);
    counterLabel->setGeometry(place({column, q.counter.y()}, q.counter.x() - column, 300));
    c.counter = new QLineEdit(frame);
    c.counter->setObjectName(q.counterName);
    c.counter->setGeometry(place(q.counter, 1170, 300));
    c.counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.counter->setEnabled(false);
    c.counter->setAccessibleName(motor + " steps reported");

    auto* stepsLabel = new QLabel("Number of steps to make", frame);
    stepsLabel->setGeometry(place({column, q.steps.y()}, q.steps.x() - column, 285));
    c.steps = new QLineEdit("100", frame);
    c.steps->setObjectName(q.stepsName);
    c.steps->setGeometry(place(q.steps, 855, 285));
    c.steps->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.steps->installEventFilter(stepFilter);
    c.steps->setAccessibleName(motor + " number of steps to make");
    // Said instead of the first entry's tooltip, which tells a reader nothing.
    c.steps->setAccessibleDescription("How many steps ON turns the motor");
    if (m == 1) c.steps->setToolTip("Test");
    return c;
}

}  // namespace

// Swallows a key press that would type a character IsStepEntryKey refuses. Keys without text, such
// as the arrows, and control characters, such as Backspace (0x08) and Delete (0x7F), pass on, so
// editing in the field still works.
bool StepEntryFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1) {
            const char16_t c = text.front().unicode();
            const bool typesACharacter = c >= 0x20 && c != 0x7F;
            if (typesACharacter && !IsStepEntryKey(c)) return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Tells the panel when its frame comes into sight.
class MotorPanel::ShowWatch : public QObject {
public:
    // The frame is the parent and deletes the watch. The panel is held by reference, so it must
    // exist whenever the frame is shown.
    ShowWatch(QWidget* frame, MotorPanel& panel) : QObject(frame), panel_(panel) { frame->installEventFilter(this); }

protected:
    // Returns false so that the frame still gets the event it is watched for.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) panel_.bringCountersUpToDate();
        return false;
    }

private:
    MotorPanel& panel_;
};

// Numbers outside 1 to 4 are ignored. While the frame is hidden just the newest text is kept, so
// ten counts that arrive meanwhile cost a single setText when it is shown.
void MotorPanel::showCounter(int motor, const std::string& text) {
    if (motor < 1 || motor > 4) return;
    const size_t i = static_cast<size_t>(motor - 1);
    counts_[i] = text;
    stale_[i] = true;
    if (frame_->isVisible()) bringCountersUpToDate();
}

void MotorPanel::bringCountersUpToDate() {
    for (size_t i = 0; i < motors_.size(); ++i) {
        if (!stale_[i]) continue;
        stale_[i] = false;
        motors_[i].counter->setText(QString::fromStdString(counts_[i]));
    }
}

MotorPanel::MotorPanel(QWidget* frame, double dpi, MotorPanelActions actions) : frame_(frame) {
    new ShowWatch(frame, *this);
    // One filter serves all four step fields, as it keeps nothing about the field it watches.
    auto* filter = new StepEntryFilter(frame);
    for (int m = 1; m <= 4; ++m) {
        MotorControls& c = motors_[m - 1];
        c = addQuarter(frame, dpi, m, filter);
        QLineEdit* steps = c.steps;
        // The field's text is read at the click, not when the connection is made. The action is
        // copied into the lambda because the actions parameter is gone once the constructor
        // returns.
        QObject::connect(c.on, &QPushButton::clicked, frame, [on = actions.on, m, steps] { on(m, steps->text()); });
        QObject::connect(c.off, &QPushButton::clicked, frame, [off = actions.off, m] { off(m); });
        QObject::connect(c.direction, &QCheckBox::clicked, frame,
                         [direction = actions.direction, m](bool checked) { direction(m, checked); });
    }

    auto place = [dpi](QPoint at, int w, int h) { return twipsRect(at.x(), at.y(), w, h, dpi); };
    auto* across = new QFrame(frame);
    across->setFrameShape(QFrame::HLine);
    across->setFrameShadow(QFrame::Sunken);
    // Taking off half the thickness of 30 centres the divider on 2880: it covers 2865 to 2895,
    // above the lower headings at 3120. The upright one covers 3555 to 3585 in the same way,
    // between the left quarters and the right column at 4065.
    across->setGeometry(place({15, 2880 - 15}, 7560, 30));
    auto* down = new QFrame(frame);
    down->setFrameShape(QFrame::VLine);
    down->setFrameShadow(QFrame::Sunken);
    down->setGeometry(place({3570 - 15, 135}, 30, 5400));
}

}  // namespace fretlox
