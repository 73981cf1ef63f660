// The window for someone who does not see it or does not use a mouse: names
// a screen reader says, the fretboard by keys, and captions that are not cut.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <QFile>
#include <QShortcut>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include "ConsoleRig.h"
#include "Pty.h"
#include "Rig.h"
#include "core/Messages.h"
#include "qt/Access.h"
#include "qt/CommandLine.h"
#include "qt/ConsoleApp.h"
#include "qt/Look.h"

namespace fretlox::testing {
namespace {

// Shown and active: the window system takes its time for that, not the clock.
class Screen : public ::testing::Test, protected ConsoleRig {
protected:
    // Keys follow the focus, and the focus follows the active window, so a test starts once the
    // window is active. Frames sent up to then are dropped: a test that expects wire.frames to be
    // empty judges its own clicks and keys alone.
    void SetUp() override {
        app.controller().startUp();
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        wire.frames.clear();
    }
    // A widget without an accessible interface gives an empty name, which fails a comparison
    // instead of crashing the test.
    static QString nameOf(QWidget* w) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        return face ? face->text(QAccessible::Name) : QString();
    }
};

// A fret button is addressed by column and element, and the element counts the other way from the
// string: string = 6 - element. So button(5, 3) is string 3, button(1, 5) is string 1 and
// button(12, 0) is string 6. The later tests use the same addressing.
TEST_F(Screen, ControlsAreNamedForWhatTheyDo) {
    const MotorPanel& motors = *window.motorPanel;
    const struct {
        QWidget* control;
        const char* name;
    } cases[] = {
        {window.fretboard->button(5, 3), "Fret 5, string 3"},
        {window.fretboard->button(1, 5), "Fret 1, string 1"},
        {window.fretboard->button(12, 0), "Fret 12, string 6"},
        {motors.motor(1).on, "Motor 1 (selector) on"},
        {motors.motor(2).on, "Motor 2 (carriage) on"},
        {motors.motor(2).off, "Motor 2 (carriage) off"},
        {motors.motor(3).off, "Motor 3 (picker) off"},
        {motors.motor(4).on, "Motor 4 (presser) on"},
        {motors.motor(4).steps, "Motor 4 (presser) number of steps to make"},
        {window.statusLine, "Status"},
        {window.exitButton, "Exit"},
        {window.songDisplay->listing, "Song"},
        {window.songDisplay->lyricLine, "Karaoke bar"},
    };
    for (const auto& c : cases) EXPECT_EQ(nameOf(c.control).toStdString(), c.name);
}

// Collects the name of each widget the focus can reach, then asks that none is blank and no two
// are alike.
TEST_F(Screen, EveryControlHasANameOfItsOwn) {
    QStringList names;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus) continue;  // only what can be reached is a control
        // A spin box holds a line edit of its own that can take the focus; counted apart, it would
        // need a second name for the same control.
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;  // the box is the control, not its parts
        const QString name = nameOf(w);
        EXPECT_FALSE(name.trimmed().isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
        names << name;
    }
    // A floor of 72 + 16 + 12 = 100 names. Without it a walk that found few widgets, or none,
    // would pass the check for duplicates with nothing to compare.
    EXPECT_GE(names.size(), 72 + 4 * 4 + 12);
    // removeDuplicates returns how many entries it took out, so 0 means all the names were
    // different.
    EXPECT_EQ(names.removeDuplicates(), 0) << "two controls share a name";
}

TEST_F(Screen, MotorHeadingsNameTheirMotorsOnTheTooltip) {
    const char* roles[] = {"selector", "carriage", "picker", "presser"};
    for (int m = 1; m <= 4; ++m) {
        // The heading shows the motor's number alone, so it is found by that text and the role is
        // looked for in its tooltip. It stays null when no label matches, which the assertion
        // below catches before it is used.
        QLabel* heading = nullptr;
        for (QLabel* label : window.motorTestingPanel->findChildren<QLabel*>())
            if (label->text() == QString("Control motor %1:").arg(m)) heading = label;
        ASSERT_NE(heading, nullptr) << m;
        EXPECT_TRUE(heading->toolTip().contains(roles[m - 1])) << heading->toolTip().toStdString();
    }
}

// Each step starts from where the one before left the focus, so the table is one path and its
// order matters. Right raises the column and Down raises the element, which makes (12, 0) the top
// right corner and (1, 5) the bottom left one.
TEST_F(Screen, ArrowKeysWalkTheFretboardGridAndStopAtItsEdges) {
    QTest::mouseClick(window.manualOption, Qt::LeftButton);
    Fretboard& board = *window.fretboard;
    board.button(5, 2)->setFocus();
    const struct {
        Qt::Key key;
        int column, element;
    } walk[] = {{Qt::Key_Right, 6, 2}, {Qt::Key_Up, 6, 1},  {Qt::Key_Left, 5, 1}, {Qt::Key_Down, 5, 2},
                {Qt::Key_Down, 5, 3},  {Qt::Key_Up, 5, 2}};
    for (const auto& step : walk) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget(), board.button(step.column, step.element))
            << "after key " << step.key << " expected fret " << step.column << ", element " << step.element;
    }
    // In a corner two of the arrows point off the grid. The focus must stay where it is: neither
    // wrap round to the other side nor pass to a neighbouring control.
    board.button(12, 0)->setFocus();
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Up}) {
        QTest::keyClick(board.button(12, 0), key);
        EXPECT_EQ(QApplication::focusWidget(), board.button(12, 0));
    }
    board.button(1, 5)->setFocus();
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Down}) {
        QTest::keyClick(board.button(1, 5), key);
        EXPECT_EQ(QApplication::focusWidget(), board.button(1, 5));
    }
    EXPECT_TRUE(wire.frames.empty()) << "walking plays nothing";
}

// A fret played with the mouse keeps the keys: the arrows go on from it and
// never reach the mode buttons, whose own arrows would switch the mode.
TEST_F(Screen, AClickedFretTakesTheFocusAndTheArrowsNeverLeaveTheFretboard) {
    QTest::mouseClick(window.manualOption, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), window.manualOption) << "the click on the mode leaves the focus there";
    Fretboard& board = *window.fretboard;
    QTest::mouseClick(board.button(1, 5), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), board.button(1, 5));
    // Into both corners and against all four edges.
    std::vector<Qt::Key> walk{Qt::Key_Left, Qt::Key_Down};
    // From the bottom row 5 presses reach the top and the 6th pushes against the edge. Likewise 11
    // of the 12 presses sideways cross from fret 1 to fret 12 and the last one pushes. The four
    // runs go once round the border, back to the starting corner.
    walk.insert(walk.end(), 6, Qt::Key_Up);
    walk.insert(walk.end(), 12, Qt::Key_Right);
    walk.insert(walk.end(), 6, Qt::Key_Down);
    walk.insert(walk.end(), 12, Qt::Key_Left);
    for (size_t i = 0; i < walk.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), walk[i]);
        int fret = 0, row = 0;
        // Checked after each key, not just at the end: the focus could leave the frets and come
        // back, having switched the mode on its way.
        ASSERT_TRUE(board.find(QApplication::focusWidget(), &fret, &row)) << "key " << i << " left the fretboard";
    }
    EXPECT_EQ(QApplication::focusWidget(), board.button(1, 5));
    EXPECT_TRUE(window.manualOption->isChecked());
    EXPECT_EQ(app.controller().view().mode, Mode::Manual);
}

// The fretboard is one Tab stop, the fret last reached: Tab goes past the
// other 71, and Shift+Tab comes back to it.
TEST_F(Screen, TheFretboardIsOneTabStopThatKeepsTheFretLastReached) {
    QTest::mouseClick(window.manualOption, Qt::LeftButton);
    Fretboard& board = *window.fretboard;
    int fret = 0, row = 0;
    int stops = 0;
    // The number of Tabs before the fretboard depends on the other controls, so it is not fixed
    // here; 200 presses bound the search should the focus never get there.
    for (int presses = 0; presses < 200 && stops == 0; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (board.find(QApplication::focusWidget(), &fret, &row)) ++stops;
    }
    ASSERT_EQ(stops, 1) << "Tab never reached the fretboard";
    // Before an arrow has moved it, the stop is fret 1 on the top row.
    EXPECT_EQ(QApplication::focusWidget(), board.button(1, 0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(board.find(QApplication::focusWidget(), &fret, &row)) << "a second Tab stays on the frets";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), board.button(1, 0));
    // Four steps right from fret 1 give fret 5, and two down from element 0 give element 2.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down})
        QTest::keyClick(QApplication::focusWidget(), key);
    ASSERT_EQ(QApplication::focusWidget(), board.button(5, 2));
    // Counts the Shift+Tabs back to the mode option. If the frets were separate stops, those lying
    // before this one would be walked through as well and push the count past 20; the cap of 100
    // ends the loop if the option is not met at all.
    int back = 0;
    while (QApplication::focusWidget() != window.manualOption && back < 100) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        ++back;
    }
    EXPECT_LE(back, 20) << "Shift+Tab from the fretboard back to the modes";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The way forward is bounded by the count of the way back, which is used up here. The loop
    // stops at the first fret it meets, so the check below tells whether that is the one last
    // reached.
    while (!board.find(QApplication::focusWidget(), &fret, &row) && back-- > 0)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), board.button(5, 2)) << "Tab comes back to the fret last reached";
    EXPECT_TRUE(wire.frames.empty()) << "moving the focus plays nothing";
}

// Each mode option has its key; one that is disabled does not answer it.
TEST_F(Screen, CtrlDigitsPickTheModes) {
    const struct {
        const char* keys;
        Mode mode;
        QRadioButton* option;
    } cases[] = {{"Ctrl+2", Mode::Manual, window.manualOption},
                 {"Ctrl+3", Mode::MotorTesting, window.motorTestingOption},
                 {"Ctrl+1", Mode::Automatic, window.automaticOption}};
    for (const auto& c : cases) {
        QTest::keySequence(&window, QKeySequence(c.keys));
        EXPECT_EQ(app.controller().view().mode, c.mode) << c.keys;
        EXPECT_TRUE(c.option->isChecked()) << c.keys;
    }
    // The loop ended in Automatic, so a disabled option that still answered its key would be seen
    // as a change to Manual.
    window.manualOption->setEnabled(false);
    QTest::keySequence(&window, QKeySequence("Ctrl+2"));
    EXPECT_EQ(app.controller().view().mode, Mode::Automatic) << "a disabled option is not picked by its key";
}

// The focus ring is black and white on the button's edge; the yellow frame
// of the place played is never there.
TEST_F(Screen, TheFretWithTheFocusIsRingedApartFromTheFretPlayed) {
    QTest::mouseClick(window.manualOption, Qt::LeftButton);
    Fretboard& board = *window.fretboard;
    PictureButton* fret = board.button(5, 2);
    // Grabs the button afresh on each call and reads one pixel at half its height, inset pixels in
    // from the left edge. Inset 0 is the outermost column.
    const auto edge = [fret](int inset) {
        const QImage drawn = fret->grab().toImage();
        return QColor(drawn.pixel(inset, drawn.height() / 2));
    };
    // A range instead of one exact colour: strong red and green with little blue. White fails it
    // by its blue and black by its red.
    const auto yellowish = [](const QColor& c) { return c.red() > 200 && c.green() > 150 && c.blue() < 80; };
    // showPosition takes the string's number, not the element: string 4 is element 2, the button
    // under test.
    board.showPosition(5, 4);
    ASSERT_TRUE(fret->isMarked());
    ASSERT_FALSE(fret->hasFocus());
    EXPECT_TRUE(yellowish(edge(2))) << "the place played is framed in yellow";
    fret->setFocus();
    const struct {
        int inset;
        QColor colour;
    } ring[] = {{0, Qt::black}, {1, Qt::black}, {2, Qt::white}, {3, Qt::white}};
    // The ring must look the same on a marked and an unmarked fret. Showing string 1 moves the
    // mark to another button of the same fret, while the focus stays on this one.
    for (bool marked : {true, false}) {
        board.showPosition(5, marked ? 4 : 1);
        for (const auto& r : ring)
            EXPECT_EQ(edge(r.inset).rgb(), r.colour.rgb()) << "inset " << r.inset << (marked ? ", marked" : "");
    }
    board.showPosition(5, 4);
    // With the focus the outer four columns belong to the ring, so the yellow is looked for
    // further in, at inset 5. Without the focus it was already there at inset 2.
    EXPECT_TRUE(yellowish(edge(5))) << "the yellow frame inside the ring";
}

// What a reader finds in each window: the windows are frames named by their
// titles, the plain widgets that group controls say what they group, and the
// lines drawn cut or painted read whole as text.
TEST_F(Screen, TheAccessibleTreeNamesEveryWindowAndGroup) {
    // The message and the connection text are set before the table is built, since its rows expect
    // to read them back. Building the table also opens the other windows.
    window.messagePanel->showMessages("Initialisation is complete, enjoy playing!!", {});
    const QString seconds = QString::fromUtf8("/dev/ttyUSB0: robot silent for 4 s");
    window.messagePanel->showConnection(seconds.toStdString());
    RobotView& robot = app.showRobotView();
    const struct {
        const char* what;
        QWidget* widget;
        QAccessible::Role role;
        const char* name;  // contains
        const char* text;  // the text interface's whole text; null for none
    } cases[] = {
        {"console", &window, QAccessible::Window, "Fretlox", nullptr},
        {"traffic monitor", &app.showTrafficMonitor(), QAccessible::Window, "Fretlox traffic", nullptr},
        {"robot view", &robot, QAccessible::Window, "Fretlox robot", nullptr},
        {"tab", &app.showTabView(), QAccessible::Window, "Fretlox tab", nullptr},
        {"song queue", &app.showSongQueue(), QAccessible::Window, "Fretlox songs", nullptr},
        {"mode options", window.modeOptions, QAccessible::Grouping, "Mode", nullptr},
        {"player strip", window.playerStrip, QAccessible::Grouping, "Player", "No song playing"},
        {"message area", window.messagePanel->messageArea, QAccessible::StatusBar,
         "Latest message: Initialisation is complete", "Initialisation is complete, enjoy playing!!"},
        {"connection line", window.messagePanel->connectionLine, QAccessible::StaticText,
         "Robot connection: /dev/ttyUSB0: robot silent", "/dev/ttyUSB0: robot silent for 4 s"},
        {"robot status", robot.findChild<QWidget*>("statusText"), QAccessible::StaticText, "Robot status",
         "Where the robot stands is not known"},
    };
    // A name has to contain the expected words and a text has to begin with them, so a title or a
    // line may go on after the part that is given. Rows with a null text skip the text interface.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The robot status is looked up by object name and would be null if no child bore it.
        ASSERT_NE(c.widget, nullptr);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), c.role);
        EXPECT_TRUE(face->text(QAccessible::Name).contains(c.name)) << face->text(QAccessible::Name).toStdString();
        QAccessibleTextInterface* text = face->textInterface();
        if (!c.text) continue;
        ASSERT_NE(text, nullptr) << "no text interface";
        EXPECT_TRUE(text->text(0, text->characterCount()).startsWith(c.text))
            << text->text(0, text->characterCount()).toStdString();
    }
    EXPECT_NE(nameOf(window.motorPanel->motor(1).steps), "Test");
    QAccessibleInterface* steps = QAccessible::queryAccessibleInterface(window.motorPanel->motor(1).steps);
    // Qt gives a widget's tooltip as its accessible description when no other is set, so the bare
    // "Test" would be read out unless the control has a description of its own.
    EXPECT_NE(steps->text(QAccessible::Description), "Test") << "the tooltip is not a description";
    EXPECT_EQ(window.motorPanel->motor(1).steps->toolTip(), "Test") << "the tooltip itself stays";
}

// The events a reader hears by, caught in-process.
class Heard : public Screen {
protected:
    // The order matters. Showing the window comes first, so its events are not recorded, and
    // heard_ is set before the handler goes in, because the handler uses it without a check.
    void SetUp() override {
        Screen::SetUp();
        heard_ = this;
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) { heard_->hear(event); });
        QAccessible::setActive(true);
        // Events flow only where the platform has an accessibility bridge:
        // the X11 one, which the run on its own display turns on.
        QTest::qWaitFor([] { return QAccessible::isActive(); }, 3000);  // the bridge answers from its bus
        if (!QAccessible::isActive()) GTEST_SKIP() << "no accessibility bridge on platform " << qPrintable(QGuiApplication::platformName());
    }
    // Undone in reverse: the handler is removed before heard_ becomes null, so a late event cannot
    // reach a null pointer. GoogleTest calls this after a skipped SetUp too.
    void TearDown() override {
        QAccessible::setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        heard_ = nullptr;
    }
    // Records the texts of alerts and ignores other kinds of event. An alert from something
    // without a text interface is kept as "(no text)", so that it shows in a comparison instead of
    // vanishing.
    void hear(QAccessibleEvent* event) {
        if (event->type() != QAccessible::Alert) return;
        QAccessibleInterface* face = event->accessibleInterface();
        QAccessibleTextInterface* text = face ? face->textInterface() : nullptr;
        said.push_back(text ? text->text(0, text->characterCount()).toStdString() : std::string("(no text)"));
    }
    std::vector<std::string> said;
    // Qt takes a plain function as its update handler, which cannot capture the fixture; this
    // pointer leads it to the test that is running.
    static Heard* heard_;
};
Heard* Heard::heard_ = nullptr;

TEST_F(Heard, ASongStartingAndPausingIsAnnouncedButNotItsSecondsCounting) {
    QTest::mouseClick(window.automaticOption, Qt::LeftButton);
    window.enableMotorsBox->click();
    home();
    const std::string song = scratchPath("heard.song");
    // The stream is a temporary, closed at the end of the statement, so the whole song is on disk
    // before the load button's chooser hands out its path.
    std::ofstream(song, std::ios::binary) << "Title: Two\r\n\r\n\r\n3\t2\t300\ta;\r\n5\t2\t200\tb;\r\n";
    window.setSongChooser([&] { return QString::fromStdString(song); });
    QTest::mouseClick(window.loadSongButton, Qt::LeftButton);
    // Enabling the motors, homing and loading may have been announced as well. Clearing here
    // leaves what comes from pressing Play and from the seconds that follow.
    said.clear();
    QTest::mouseClick(window.playSongButton, Qt::LeftButton);
    EXPECT_NE(std::find(said.begin(), said.end(), "Song playing"), said.end()) << ::testing::PrintToString(said);
    // The board never answers: the song waits, and its seconds count in the messages.
    for (int s = 0; s < 6; ++s) clock.advanceMs(1000);
    // The announcements are compared by ShapeOf and not word for word: a text repeated with a new
    // number of seconds is a different string and would slip through a plain search for
    // duplicates.
    QStringList shapes;
    for (const std::string& each : said) shapes << ShapeOf(QString::fromStdString(each));
    EXPECT_EQ(shapes.removeDuplicates(), 0) << "said again as it counts: " << ::testing::PrintToString(said);
    // Emptied again so that the pause can be compared as the whole list: one announcement and
    // nothing beside it.
    said.clear();
    QTest::keySequence(&window, QKeySequence("Ctrl+P"));
    EXPECT_EQ(said, std::vector<std::string>{"Pausing after the note under way"});
    std::filesystem::remove(song);
}

// Lost and back are said; the count of silent seconds between is not.
TEST_F(Heard, TheConnectionIsAnnouncedWhenItChangesNotAsItsSecondsCount) {
    MessagePanel& panel = *window.messagePanel;
    panel.showConnection("/dev/ttyUSB0: connected");
    panel.showConnection("/dev/ttyUSB0: robot silent for 3 s");
    panel.showConnection("/dev/ttyUSB0: robot silent for 4 s");
    panel.showConnection("/dev/ttyUSB0: robot silent for 5 s");
    panel.showConnection("/dev/ttyUSB0: connected");
    // Five updates give three announcements. The change from 3 s to 4 s and 5 s is dropped, but
    // "connected" is said a second time because the silence came between.
    EXPECT_EQ(said, (std::vector<std::string>{"/dev/ttyUSB0: connected", "/dev/ttyUSB0: robot silent for 3 s",
                                              "/dev/ttyUSB0: connected"}));
}

// A desktop in a dark palette, from before the console is built to after it is gone.
struct DarkDesktop {
    // The old palette is copied before the new one is set. The palette belongs to the application
    // and would otherwise stay dark for the tests that run later in the same process.
    DarkDesktop() : before(QApplication::palette()) {
        QPalette dark;
        // Set for all three groups, so the colours hold whether or not the window is active and
        // also on disabled controls.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            dark.setColor(group, QPalette::Window, QColor(45, 45, 48));
            dark.setColor(group, QPalette::WindowText, QColor(230, 230, 230));
            dark.setColor(group, QPalette::Base, QColor(60, 60, 60));
            dark.setColor(group, QPalette::Text, QColor(230, 230, 230));
            dark.setColor(group, QPalette::Button, QColor(55, 55, 58));
            dark.setColor(group, QPalette::ButtonText, QColor(230, 230, 230));
        }
        QApplication::setPalette(dark);
    }
    ~DarkDesktop() { QApplication::setPalette(before); }
    QPalette before;
};

// Relative luminance of an sRGB colour, from 0 for black to 1 for white: each channel is made
// linear first, then weighted.
double luminance(QColor c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// The order of the two colours does not matter. White against black gives 1.05 / 0.05 = 21 and a
// colour against itself gives 1, so a larger result means text that is easier to read.
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The field's background (its commonest pixel) and, of the drawn text, the
// pixel that stands out from it most: the contrast as the operator sees it.
std::pair<QColor, QColor> fieldAndInk(QWidget& field) {
    const QImage drawn = field.grab().toImage();
    // Works as long as no one colour of the text covers more pixels than the background does; a
    // field filled with dense text could swap the two.
    std::map<QRgb, int> counts;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) ++counts[drawn.pixel(x, y)];
    const QColor ground = QColor::fromRgb(
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    // Starting from the background itself means a contrast of 1, so a field with nothing drawn in
    // it returns the same colour twice and fails a demand for contrast.
    QColor ink = ground;
    // Three columns at either side are left out, so that a border drawn there is not taken for
    // ink.
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 3; x < drawn.width() - 3; ++x)
            if (contrast(drawn.pixelColor(x, y), ground) > contrast(ink, ground)) ink = drawn.pixelColor(x, y);
    return {ground, ink};
}

// Base classes are built in the order written and destroyed in reverse. DarkDesktop must stay
// before ConsoleRig, or the window would be built in the usual palette and outlive the dark one.
class InTheDark : public ::testing::Test, protected DarkDesktop, protected ConsoleRig {};

// The title, current note and karaoke line keep their colours on their own
// white field; the rest follows the dark palette.
TEST_F(InTheDark, TheSongFieldsKeepTheirColoursOnAWhiteField) {
    window.show();
    // The window needs to be on screen but not active, since the fields are drawn and no key is
    // pressed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SongDisplay& song = *window.songDisplay;
    const struct {
        const char* what;
        QLineEdit* field;
        QColor colour;
    } cases[] = {{"title", song.titleLine, Qt::red},
                 {"current note", song.noteLine, Qt::magenta},
                 {"karaoke line", song.lyricLine, QColor(0, 0, 192)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A text is put in so that there is ink to measure; an empty field would show its
        // background alone.
        c.field->setText("Wish you were here");
        const auto [ground, ink] = fieldAndInk(*c.field);
        EXPECT_EQ(ground.rgb(), QColor(Qt::white).rgb());
        // The demand is set by the colour itself. Red on white comes to 1.05 / 0.2626, about 4.0,
        // so the title needs 3.9. The 0.1 allows for smoothed letters whose strokes do not quite
        // reach the full colour.
        EXPECT_GE(contrast(ground, ink), contrast(Qt::white, c.colour) - 0.1)
            << "ink " << ink.name().toStdString() << " on " << ground.name().toStdString();
        EXPECT_EQ(c.field->palette().color(QPalette::Text), c.colour);
    }
    // The listing has no colour of its own: it follows the palette.
    const auto [ground, ink] = fieldAndInk(*song.listing->viewport());
    // 60, 60, 60 is the Base colour that DarkDesktop sets. The listing is grabbed through its
    // viewport, the part that holds its text.
    EXPECT_EQ(ground.rgb(), QColor(60, 60, 60).rgb());
    EXPECT_EQ(window.statusLine->palette().color(QPalette::Base), QColor(60, 60, 60));
}

// Keys that reach a window only while it is the active one.
void pressIn(QWidget& target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    target.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(target.window()));
    QTest::keyClick(&target, static_cast<Qt::Key>(key), modifiers);
}

TEST_F(Screen, EscClosesTheTrafficMonitorAndLeavesTheConsoleRunning) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // The open port is the sign that the console still runs, as Exit closes it. The last step of
    // the test presses Esc in the console to prove that the sign does change.
    ASSERT_TRUE(app.links().serial.open(pty.device()));
    TrafficMonitor& monitor = app.showTrafficMonitor();
    pressIn(*monitor.view, Qt::Key_Escape);
    EXPECT_FALSE(monitor.isVisible());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(app.links().serial.isOpen()) << "Esc in the monitor is not Exit";
    pressIn(window, Qt::Key_Escape);
    EXPECT_FALSE(app.links().serial.isOpen()) << "in the console it still is";
}

// A window opened for the operator to read takes the keys, so the Esc that
// follows closes it and not the console with the motors on.
TEST_F(Screen, AWindowOpenedByItsKeyTakesTheFocusAndEscClosesItOnly) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(app.links().serial.open(pty.device()));
    const struct {
        const char* name;
        Qt::Key key;
        // A function and not a pointer, so a window is first opened in its own turn of the loop
        // and not while the table is being built.
        std::function<QWidget*()> window;
    } cases[] = {
        {"traffic monitor", Qt::Key_T, [this] { return (QWidget*)&app.showTrafficMonitor(); }},
        {"robot view", Qt::Key_R, [this] { return (QWidget*)&app.showRobotView(); }},
        {"tab", Qt::Key_B, [this] { return (QWidget*)&app.showTabView(); }},
        {"song queue", Qt::Key_J, [this] { return (QWidget*)&app.showSongQueue(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* opened = c.window();
        // Calling the function has shown the window; closing it makes the key do the opening. The
        // pointer is still used after the close, so a closed window has to go on existing.
        opened->close();
        pressIn(window, c.key, Qt::ControlModifier);
        ASSERT_TRUE(opened->isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowActive(opened));
        EXPECT_EQ(QApplication::activeWindow(), opened);
        // Esc goes to whatever holds the focus inside the new window, as it would from a real
        // keyboard, or to the window itself if nothing does.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : opened, Qt::Key_Escape);
        EXPECT_FALSE(opened->isVisible());
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(app.links().serial.isOpen()) << "Esc in the " << c.name << " is not Exit";
    }
}

// In the send line Enter sends and Esc stays the monitor's: it closes the
// window, and what was typed is not sent.
TEST_F(Screen, EscInTheSendLineClosesTheMonitorAndSendsNothing) {
    QTest::mouseClick(window.motorTestingOption, Qt::LeftButton);
    TrafficMonitor& monitor = app.showTrafficMonitor();
    monitor.sendEntry->setFocus();
    // The line is filled but Enter is not pressed, so a frame on the wire could come from the Esc
    // alone.
    QTest::keyClicks(monitor.sendEntry, "31 6 5 2 46 4 1 0");
    pressIn(*monitor.sendEntry, Qt::Key_Escape);
    EXPECT_FALSE(monitor.isVisible());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(wire.frames.empty());
}

// From each window, each key closes its window when it is open and opens it
// when it is not.
TEST_F(Screen, CtrlTAndCtrlROpenAndCloseTheirWindowsFromEveryWindow) {
    TrafficMonitor& monitor = app.showTrafficMonitor();
    RobotView& robot = app.showRobotView();
    const struct {
        const char* name;
        QWidget* window;
    } windows[] = {{"console", &window}, {"monitor", &monitor}, {"robot view", &robot}};
    const struct {
        Qt::Key key;
        QWidget* toggled;
    } keys[] = {{Qt::Key_T, &monitor}, {Qt::Key_R, &robot}};
    for (const auto& from : windows)
        for (const auto& k : keys) {
            SCOPED_TRACE(std::string(from.name) + (k.key == Qt::Key_T ? ", Ctrl+T" : ", Ctrl+R"));
            // Both windows are shown again for each pair, because the pair before may have left
            // one closed. The first press must therefore close and the second open.
            for (QWidget* w : {(QWidget*)&monitor, (QWidget*)&robot}) w->show();
            pressIn(*from.window, k.key, Qt::ControlModifier);
            EXPECT_FALSE(k.toggled->isVisible());
            // A window that has just closed itself cannot take the next key. That holds for 2 of
            // the 6 pairs; the other 4 go on to open the window again.
            if (from.window == k.toggled) continue;  // closed with it
            pressIn(*from.window, k.key, Qt::ControlModifier);
            EXPECT_TRUE(k.toggled->isVisible());
        }
}

// The part of a text from a heading line to the next heading of the same kind.
QString partOf(const QString& text, const QString& heading, const QString& nextHeading) {
    const qsizetype at = text.indexOf(heading);
    if (at < 0) return {};
    // The search for the end starts behind the heading. "\n## Keyboard" itself begins with "\n##
    // ", so a search from its start would find the heading again and cut the part to nothing.
    const qsizetype end = text.indexOf(nextHeading, at + heading.size());
    return text.mid(at, end < 0 ? -1 : end - at);
}

// Every key a window of the console answers, shortcut or underlined letter,
// is in the operator's page and in --help.
TEST_F(Screen, EveryKeyIsListedInTheOperatorsPageAndTheHelp) {
    // The page is read from the source tree the tests were built from, so that tree has to be
    // there when they run.
    QFile page(FRETLOX_SOURCE_DIR "/docs/operator.md");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString table = partOf(QString::fromUtf8(page.readAll()), "\n## Keyboard", "\n## ");
    const QString help = partOf(HelpText(), "\nKeys:\n", "\n\n");
    ASSERT_FALSE(table.isEmpty());
    ASSERT_FALSE(help.isEmpty());
    QStringList keys;
    // Controls without a key give an empty sequence, which is skipped. The portable form spells
    // keys alike on each platform, and the page and the help have to use that spelling to match.
    const auto add = [&keys](const QKeySequence& sequence) {
        if (!sequence.isEmpty()) keys << sequence.toString(QKeySequence::PortableText);
    };
    for (QWidget* top : {(QWidget*)&window, (QWidget*)&app.showTrafficMonitor(), (QWidget*)&app.showRobotView(),
                          (QWidget*)&app.showTabView()}) {
        // Keys come from several places: shortcut objects, the actions of child widgets, and the
        // letters marked with an ampersand in buttons and group titles. An ampersand before E
        // gives Alt+E.
        for (QShortcut* shortcut : top->findChildren<QShortcut*>()) add(shortcut->key());
        for (QWidget* w : top->findChildren<QWidget*>()) {
            for (QAction* action : w->actions()) add(action->shortcut());
            if (auto* button = qobject_cast<QAbstractButton*>(w)) add(QKeySequence::mnemonic(button->text()));
            if (auto* box = qobject_cast<QGroupBox*>(w)) add(QKeySequence::mnemonic(box->title()));
        }
    }
    keys.removeDuplicates();
    // A sample that has to be among the keys found. If the walk missed one of those places the
    // list would merely be shorter, and the loop below would pass without noticing.
    for (const char* each : {"Alt+E", "Esc", "Ctrl+T", "Ctrl+R", "Ctrl+B", "Ctrl+P", "Ctrl+C", "Alt+C", "Ctrl+Up"})
        EXPECT_TRUE(keys.contains(each)) << each << " not found among " << keys.join(" ").toStdString();
    for (const QString& key : keys) {
        EXPECT_TRUE(table.contains(key)) << key.toStdString() << " is not in the operator's page";
        EXPECT_TRUE(help.contains(key)) << key.toStdString() << " is not in --help";
    }
}

// The fixture is Screen with a key as its parameter, so each key gets a fresh window and a test of
// its own.
class PlayKey : public Screen, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(PlayKey, PlaysThePlaceWithTheFocus) {
    QTest::mouseClick(window.manualOption, Qt::LeftButton);
    // Homing comes before the key, as the place is to be played for real here, not just walked to.
    home();
    window.fretboard->button(7, 0)->setFocus();
    QTest::keyClick(window.fretboard->button(7, 0), GetParam());
    EXPECT_EQ(app.controller().snapshot().manualTargetFret, 7);
    // Element 0 is string 6, so the target is compared with 6 and not with the index of the
    // button.
    EXPECT_EQ(app.controller().snapshot().manualTargetString, 6);
    // The whole list is compared, so one press must send exactly one frame, the lift; a key
    // handled twice would show as a second one.
    EXPECT_EQ(wire.frames, std::vector<Bytes>{liftFrame()}) << "the same frame a click sends";
}

// Return is the main key and Enter the one on the keypad. The cases are named 0, 1 and 2 in this
// order, since a GoogleTest name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, PlayKey, ::testing::Values(Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter),
                         [](const auto& info) { return std::to_string(info.index); });

// The ampersand marks the underlined letter and is not drawn itself, so leaving it in would
// measure the caption too wide.
QString withoutMnemonic(QString text) { return text.remove('&'); }

// At 96 DPI every caption is drawn whole inside its control.
TEST_F(Screen, EveryCaptionFitsItsControl) {
    // Text widths change with the resolution, so the comparisons below mean something at this one
    // alone; at another the test stops here.
    ASSERT_EQ(window.dpi(), 96.0);
    int checked = 0;
    // findChildren returns hidden widgets as well, so the panels of modes that are not showing are
    // measured too.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const QFontMetrics fm = w->fontMetrics();
        QString what = w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
        if (auto* box = qobject_cast<QGroupBox*>(w)) {
            const QRect caption = PanelStyle::captionRect(fm, box->title());
            // QRect::right is the last column inside the rectangle, so the largest that fits a box
            // of width 100 is 99.
            EXPECT_LE(caption.right(), box->width() - 1) << what.toStdString();
            ++checked;
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            const auto* b = static_cast<QAbstractButton*>(w);
            // The size hint includes the indicator and its gap beside the text, which a measure of
            // the caption alone would leave out.
            EXPECT_LE(b->sizeHint().width(), b->width()) << what.toStdString() << ": " << b->text().toStdString();
            EXPECT_LE(fm.height(), b->height()) << what.toStdString();
            ++checked;
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            // The style keeps this margin on both sides of the caption, hence twice in the sum.
            const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
            EXPECT_LE(fm.horizontalAdvance(withoutMnemonic(b->text())) + 2 * margin, b->width())
                << what.toStdString() << ": " << b->text().toStdString();
            ++checked;
        } else if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            const QRect room = label->contentsRect();
            // A label that wraps may be wider than its room in one line, so its height at that
            // width is checked instead. One that does not wrap must fit its width.
            if (label->wordWrap())
                EXPECT_LE(label->heightForWidth(room.width()), room.height()) << label->text().toStdString();
            else
                EXPECT_LE(fm.horizontalAdvance(label->text()), room.width()) << label->text().toStdString();
            EXPECT_LE(fm.height(), room.height()) << label->text().toStdString();
            ++checked;
        }
    }
    // At least 40 captions must have been measured; otherwise a walk that matched no kind of
    // control would pass.
    EXPECT_GE(checked, 40) << "the walk missed the captions";
}

// The panels' first row starts a few pixels below their top: the frame's top
// line must run above it, through the caption's middle.
TEST_F(Screen, PanelFramesRunAboveTheirFirstRow) {
    for (QGroupBox* panel : {window.automaticPanel, window.manualPanel, window.motorTestingPanel}) {
        const int line = PanelStyle::frameLineY(panel->fontMetrics());
        // Direct children alone, because y is relative to the parent: the position of a deeper
        // widget could not be compared with the panel's line.
        for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_GT(child->y(), line + 1) << panel->title().toStdString() << ": "
                                            << child->metaObject()->className() << " at " << child->y();
        const QImage drawn = panel->grab().toImage();
        const int x = panel->width() - 20;  // right of the caption, clear of the dividers
        const QRgb frame = panel->palette().color(QPalette::Dark).rgb();
        // The line is looked for in the drawn picture as well, to tie the height that frameLineY
        // gives to where the frame really is.
        EXPECT_EQ(drawn.pixel(x, line), frame) << panel->title().toStdString() << ": no top line where the children expect it";
        // Six pixels lower the frame's colour must be gone, which rules out a panel that is filled
        // with it at that spot.
        EXPECT_NE(drawn.pixel(x, line + 6), frame) << panel->title().toStdString() << ": a line below the top";
    }
}

}  // namespace
}  // namespace fretlox::testing
