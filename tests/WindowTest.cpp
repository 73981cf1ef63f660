/*
 * Works the console window as an operator would, with synthesised clicks and keys, and looks at
 * what comes out: the frames gathered in wire.frames, the boxes in boxes, the controller's
 * snapshot and the widgets themselves. The fixture starts the controller, shows the window and
 * empties the frame list, so a test may compare that list as a whole. Robot events are played by
 * calling the controller's onReport and onTimer directly. Tests of display alone pass a hand-made
 * ViewState to window.render instead. The picture test stands outside the fixture, because it has
 * to prepare the pixmap cache before a window exists.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <set>

#include "Pty.h"
#include "ConsoleRig.h"
#include "Rig.h"
#include "qt/ConsoleApp.h"
#include "qt/DataFiles.h"
#include "qt/Twips.h"
#include "core/song/SongPlayer.h"

namespace fretlox::testing {
namespace {

// Shown and active: the window system takes its time for that, not the clock.
class Window : public ::testing::Test, protected ConsoleRig {
protected:
    // The window must be active, not merely shown: QApplication::focusWidget() is null while no
    // window of the application is active, and the first test asks for it. A failed ASSERT here
    // makes googletest skip the test body.
    void SetUp() override {
        app.controller().startUp();
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Drops whatever start-up sent. Without this the exact frame lists below would have to
        // begin with the start-up frames.
        wire.frames.clear();
    }
    // Looks a widget up by its object name and type, through all levels of children. A miss is
    // recorded as a failure but does not end the test, and null is returned, so a caller that goes
    // on to use the pointer has to check it first. Without a template argument it finds a widget
    // of whatever class.
    template <typename W = QWidget>
    W* child(const char* name) {
        W* w = window.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

// Positions are in twips, 1440 to the inch, relative to the widget's parent. At 96 DPI a pixel is
// 15 twips: Command1 at 90, 5880 with size 1935 by 465 lies at pixel 6, 392 and is 129 by 31.
struct Place {
    const char* name;
    const char* caption;
    int left, top, width, height;
};

TEST_F(Window, ControlsSitAtTheirPlacesWithTheirCaptions) {
    // The expected rectangles below are worked out for 96 DPI, so at another resolution the whole
    // table would fail for a reason that has nothing to do with the layout. Hence an ASSERT, which
    // stops here.
    ASSERT_EQ(window.dpi(), 96.0) << "the offscreen screen is taken to be 96 DPI";
    EXPECT_EQ(window.windowTitle(), "Fretlox");
    EXPECT_EQ(window.size(), QSize(682, 552));
    const Place places[] = {
        {"Command1", "&Exit", 90, 5880, 1935, 465},
        {"Command7", "&Load Song", 2040, 5880, 1935, 465},
        {"PlaySong", "&Play Song", 4080, 5880, 1935, 465},
        {"Command13", "&Stop Song", 6060, 5880, 1935, 465},
        {"Check2", "Enable &Motors", 90, 6405, 1665, 495},
        {"Command2", "&Reset", 2040, 6405, 1935, 465},
        {"Command12", "&Initialize", 4080, 6405, 1935, 465},
        {"Option1", "Automatic Mode", 120, 120, 1875, 300},
        {"Option2", "Manual Mode", 120, 450, 1875, 300},
        {"Option3", "Motor Testing Mode", 120, 825, 1875, 300},
        {"FrameAutomatic", "Automatic Mode", 120, 120, 9660, 5610},
        {"FrameManual", "Manual Mode", 120, 120, 8070, 5610},
        {"FrameMotor", "Motor Testing Mode", 120, 120, 7500, 5610},
    };
    for (const Place& p : places) {
        QWidget* w = child(p.name);
        // child() has already recorded the failure; going on lets the rest of the table be checked
        // in the same run.
        if (!w) continue;
        EXPECT_EQ(w->geometry(), twipsRect(p.left, p.top, p.width, p.height, 96)) << p.name;
        QString caption;
        // Buttons, including check boxes and radio buttons, keep their caption in text(), group
        // boxes in title(). The ampersand that marks the mnemonic is part of both, so the table
        // has it too.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) caption = g->title();
        EXPECT_EQ(caption.toStdString(), p.caption) << p.name;
    }
    EXPECT_EQ(child("Mode")->geometry(), twipsRect(8160, 5880, 3060, 1395, 96));
    EXPECT_EQ(child("Text9")->geometry(), twipsRect(105, 7020, 3180, 375, 96));
    EXPECT_EQ(QApplication::focusWidget(), window.exitButton);
}

// The pulse is two frames that differ only in their second byte, here 1 and then 5. With the
// motors enabled, as in the next test, the same button sends 2 and then 6 there.
TEST_F(Window, ResetButtonSendsThePulse) {
    QTest::mouseClick(window.resetButton, Qt::LeftButton);
    EXPECT_EQ(wire.frames, (std::vector<Bytes>{{31, 1, 16, 1, 1, 1, 1, 0}, {31, 5, 16, 1, 1, 1, 1, 0}}));
}

TEST_F(Window, AcceleratorsReachTheirButtons) {
    // A mnemonic clicks its button the way a mouse would, after a short flash:
    // Qt's own timer, so this waits on the wall clock, some 100 ms.
    QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
    // Waiting for the first frame before the next key keeps the order fixed: the motors are on
    // when Reset is pressed. The second wait is for three frames, the one from Enable Motors plus
    // the two of the pulse.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wire.frames.size() == 1; }));
    QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wire.frames.size() == 3; }));
    EXPECT_EQ(wire.frames, (std::vector<Bytes>{{1, 6, 16, 1, 1, 1, 1, 0},
                                               {31, 2, 16, 1, 1, 1, 1, 0},
                                               {31, 6, 16, 1, 1, 1, 1, 0}}));
    EXPECT_TRUE(window.enableMotorsBox->isChecked());
}

// The window starts in automatic mode, so that case comes last: a click on it then is a real
// change back, not a click on the option already chosen. The empty frame list at the end shows
// that switching modes by itself sends nothing.
TEST_F(Window, OptionButtonsSwitchThePanelsAndTheSongButtons) {
    struct Case {
        QRadioButton* option;
        QWidget* shown;
        bool songButtons;
    };
    EXPECT_TRUE(window.automaticPanel->isVisible());
    for (Case c : {Case{window.motorTestingOption, window.motorTestingPanel, false},
                   Case{window.manualOption, window.manualPanel, false},
                   Case{window.automaticOption, window.automaticPanel, true}}) {
        QTest::mouseClick(c.option, Qt::LeftButton);
        for (QWidget* panel :
             {(QWidget*)window.automaticPanel, (QWidget*)window.manualPanel, (QWidget*)window.motorTestingPanel})
            EXPECT_EQ(panel->isVisible(), panel == c.shown) << panel->objectName().toStdString();
        EXPECT_EQ(window.playSongButton->isVisible(), c.songButtons);
        EXPECT_EQ(window.loadSongButton->isVisible(), c.songButtons);
        EXPECT_EQ(window.stopSongButton->isVisible(), c.songButtons);
    }
    EXPECT_TRUE(wire.frames.empty());
}

// Whatever a mode shows lies wholly inside the console, whose size is fixed:
// a control past its edge is cut where the operator cannot reach it.
TEST_F(Window, EveryControlAModeShowsLiesInsideTheWindow) {
    window.show();
    for (QRadioButton* option : {window.automaticOption, window.manualOption, window.motorTestingOption}) {
        QTest::mouseClick(option, Qt::LeftButton);
        // Hidden widgets are passed over, so each round checks the panel of the mode just chosen
        // along with the controls common to all modes. The class name is compared exactly, which
        // leaves subclasses with their own meta-object in the check.
        for (QWidget* w : window.findChildren<QWidget*>()) {
            // A borderless group draws nothing of its own: its controls are what is seen.
            if (!w->isVisible() || w->isWindow() || std::string(w->metaObject()->className()) == "QWidget") continue;
            // geometry() would be relative to the widget's parent, which may be a panel or a group
            // inside it. Mapping the top left corner to the window makes the rectangle comparable
            // with window.rect().
            const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(window.rect().contains(at))
                << option->text().toStdString() << ": " << w->objectName().toStdString() << " "
                << w->metaObject()->className() << " at " << at.x() << "," << at.y() << " " << at.width() << "x"
                << at.height();
        }
    }
}

// Pause, Tempo and Repeat belong to the song: shown, and answering their
// keys, in automatic mode only.
TEST_F(Window, ThePlayerStripShowsAndActsInAutomaticModeOnly) {
    struct Case {
        QRadioButton* option;
        bool shown;
    };
    // Automatic mode comes last, so the keys are first tried where they must do nothing.
    for (Case c : {Case{window.manualOption, false}, Case{window.motorTestingOption, false},
                   Case{window.automaticOption, true}}) {
        const std::string mode = c.option->text().toStdString();
        QTest::mouseClick(c.option, Qt::LeftButton);
        EXPECT_EQ(window.playerStrip->isVisible(), c.shown) << mode;
        EXPECT_EQ(window.playerStrip->tempoBox->isVisible(), c.shown) << mode;
        EXPECT_EQ(window.playerStrip->repeatBox->isVisible(), c.shown) << mode;
        // Both values are read anew in each round and compared with what they were before the
        // keys: Ctrl+Plus adds 5 to the tempo, Ctrl+L flips Repeat. The tempo is taken from the
        // controller, which shows that the key got past the window.
        const int tempo = app.controller().snapshot().tempoPercent;
        const bool repeat = window.playerStrip->repeatBox->isChecked();
        QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(app.controller().snapshot().tempoPercent, c.shown ? tempo + 5 : tempo) << mode;
        EXPECT_EQ(window.playerStrip->repeatBox->isChecked(), c.shown ? !repeat : repeat) << mode;
    }
    EXPECT_TRUE(wire.frames.empty());
}

// A pseudo-terminal stands in for the robot's port, so there is an open link whose closing can be
// seen. The link has to be closed by the time the key click returns; nothing is waited for.
TEST_F(Window, EscapeExitsAndClosesTheLink) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(app.links().serial.open(pty.device()));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(app.links().serial.isOpen());
}

// k counts the columns from 1, e the rows from 0 at the top, and the object names follow them, as
// in board3[2]. The columns are listed because their spacing is uneven: 570 twips, the width of a
// button, except for 585 from 4170 to 4755 and from 6465 to 7050.
TEST_F(Window, FretboardHas72ButtonsInTwelveColumnsWithTheMarks) {
    const int columns[] = {750, 1320, 1890, 2460, 3030, 3600, 4170, 4755, 5325, 5895, 6465, 7050};
    const int rows[] = {1560, 1875, 2190, 2505, 2820, 3135};
    int count = 0;
    for (int k = 1; k <= 12; ++k) {
        for (int e = 0; e < 6; ++e) {
            const std::string name = "board" + std::to_string(k) + "[" + std::to_string(e) + "]";
            auto* b = child<PictureButton>(name.c_str());
            if (!b) continue;
            ++count;
            EXPECT_EQ(b->parentWidget(), window.manualPanel);
            EXPECT_EQ(b->geometry(), twipsRect(columns[k - 1], rows[e], 570, 315, 96)) << name;
            // In columns 1, 3, 5, 7 and 9 the two middle rows share a mark, wood8.jpg above
            // wood9.jpg. Column 12 has two marks, each within one button: board12[1] and
            // board12[4] show wood10.jpg. The others, such as board2[0], are plain wood.
            const bool dotted = k == 1 || k == 3 || k == 5 || k == 7 || k == 9;
            QString picture = "wood.jpg";
            if (dotted && e == 2) picture = "wood8.jpg";
            if (dotted && e == 3) picture = "wood9.jpg";
            if (k == 12 && (e == 1 || e == 4)) picture = "wood10.jpg";
            EXPECT_EQ(b->pictureName(), picture) << name;
        }
    }
    EXPECT_EQ(count, 72);
}

// The fretboard's pictures are read the first time manual mode shows them,
// not while the window is built: the window's first frame does not wait for
// an image reader. Drawn, every button shows its own picture.
TEST(FretboardPictures, AreReadWhenTheFretboardIsFirstDrawn) {
    // The pixmap cache is shared by the whole process, so a picture drawn by an earlier test could
    // still be in it. It is cleared before the rig builds its window, otherwise a read during
    // building could not be told from an old entry.
    QPixmapCache::clear();
    // Asks the cache only and never loads the picture, so the question does not change the answer.
    // It relies on the pictures being cached under their full path as picturePath() gives it.
    const auto read = [](const char* name) {
        QPixmap ignored;
        return QPixmapCache::find(picturePath(name), &ignored);
    };
    ConsoleRig rig;
    rig.app.controller().startUp();
    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    // Gives the event loop time to handle what is still pending, so that a read put off until
    // after the first frame would be noticed too.
    QTest::qWait(50);
    EXPECT_FALSE(read("wood.jpg")) << "read before manual mode";

    QTest::mouseClick(rig.window.manualOption, Qt::LeftButton);
    ASSERT_TRUE(rig.window.manualPanel->isVisible());
    // Draws the button into an image and returns the colour of its centre and the number of
    // different colours along its middle row. Three pixels at either end are left out, so that the
    // button's edge does not count as grain.
    const auto middleRow = [](PictureButton* button) {
        const QImage drawn = button->grab().toImage();
        std::set<QRgb> colours;
        for (int x = 3; x < drawn.width() - 3; ++x) colours.insert(drawn.pixel(x, drawn.height() / 2));
        return std::pair{QColor(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), colours.size()};
    };
    const auto [wood, woodColours] = middleRow(rig.window.fretboard->button(2, 0));
    EXPECT_GT(woodColours, 3u) << "the grain of wood.jpg, not the plain colour of a picture that cannot be read";
    // Lightness runs from 0 to 255. Plain wood has to stay below 160 and the dot above 200, so
    // neither picture can pass for the other.
    EXPECT_LT(wood.lightness(), 160);
    const auto [dot, dotColours] = middleRow(rig.window.fretboard->button(12, 1));
    EXPECT_GT(dot.lightness(), 200) << "the middle of wood10.jpg's whole dot";
    EXPECT_TRUE(read("wood.jpg"));
    EXPECT_TRUE(read("wood10.jpg"));
}

// Row e counts from the top while strings count from the bottom: button(7, 0) is fret 7, string 6,
// and button(1, 5) is fret 1, string 1. The click before homing ends in a box. After homing the
// list must hold the lift frame alone, so the refused click sent nothing that is still there and
// home() leaves no frames behind.
TEST_F(Window, AFretboardClickMeansFretKAndStringSixMinusE) {
    QTest::mouseClick(window.manualOption, Qt::LeftButton);
    QTest::mouseClick(window.fretboard->button(7, 0), Qt::LeftButton);
    EXPECT_EQ(boxes, (std::vector<Box>{{"warning", "You have to initialise the system first", "Initialise first"}}));
    home();
    EXPECT_TRUE(window.fretboard->button(1, 5)->isMarked()) << "homing leaves it at fret 1, string 1";
    QTest::mouseClick(window.fretboard->button(7, 0), Qt::LeftButton);
    EXPECT_EQ(app.controller().snapshot().manualTargetFret, 7);
    EXPECT_EQ(app.controller().snapshot().manualTargetString, 6);
    EXPECT_EQ(wire.frames, std::vector<Bytes>{liftFrame()});
    // The wait after the lift and the two reports that end the move are handed over by hand, so no
    // time passes. The mark is looked at once both reports are in.
    app.controller().onTimer(TimerId::ManualMoveAfterLift);
    app.controller().onReport(127);
    app.controller().onReport(255);
    EXPECT_TRUE(window.fretboard->button(7, 0)->isMarked());
    EXPECT_FALSE(window.fretboard->button(1, 5)->isMarked());
}

TEST_F(Window, MotorPanelControlsAndTheirFrames) {
    QTest::mouseClick(window.motorTestingOption, Qt::LeftButton);
    auto* entry = child<QLineEdit>("Text5");
    auto* counter = child<QLineEdit>("Home2");
    auto* direction = child<QCheckBox>("Check3");
    // child() only records a miss, so this stops the test before a null pointer is used.
    ASSERT_TRUE(entry && counter && direction);
    EXPECT_EQ(entry->text(), "100");
    EXPECT_TRUE(entry->alignment() & Qt::AlignRight);
    EXPECT_FALSE(counter->isEnabled());
    EXPECT_EQ(child<QLineEdit>("Text4")->toolTip(), "Test");
    EXPECT_EQ(direction->text(), "Motor 2 clockwise / anti clockwise");
    EXPECT_EQ(entry->geometry(), twipsRect(6360, 2040, 855, 285, 96));
    EXPECT_EQ(child("Command11")->geometry(), twipsRect(5640, 3600, 1095, 375, 96));

    entry->clear();
    // Of the keys typed, 3, 0 and 0 are kept. The backspace then leaves 30 and the last key makes
    // it 300 again, so both typing and deleting are tried before the value is used.
    QTest::keyClicks(entry, "3a0-0 x");  // only the digits stay
    EXPECT_EQ(entry->text(), "300");
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTest::keyClicks(entry, "0");
    QTest::mouseClick(direction, Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("Command4"), Qt::LeftButton);
    EXPECT_EQ(wire.frames, (std::vector<Bytes>{{31, 5, 5, 2, 46, 4, 1, 0}}));
    EXPECT_EQ(counter->text(), "0");
    // Each report 2 is one tick of motor 2. The counter reads "0" after the start but " 3" after
    // three ticks, with a leading space before a counted number, and the comparison includes it.
    for (int i = 0; i < 3; ++i) app.controller().onReport(2);
    EXPECT_EQ(counter->text(), " 3");

    // setText puts the value in without any key press, so the start itself has to refuse it: the
    // frame count stays at 1 and one warning opens.
    entry->setText("70000");  // as if pasted
    QTest::mouseClick(child<QPushButton>("Command4"), Qt::LeftButton);
    EXPECT_EQ(wire.frames.size(), 1u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, "warning");
}

// Ticks that come while another mode is shown still count; the counter shows
// the newest total once its panel is on screen.
TEST_F(Window, AMotorCounterCatchesUpWhenItsPanelIsShown) {
    QTest::mouseClick(window.motorTestingOption, Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("Command4"), Qt::LeftButton);
    auto* counter = child<QLineEdit>("Home2");
    ASSERT_EQ(counter->text(), "0");
    QTest::mouseClick(window.automaticOption, Qt::LeftButton);
    for (int i = 0; i < 5; ++i) app.controller().onReport(2);
    QTest::mouseClick(window.motorTestingOption, Qt::LeftButton);
    EXPECT_EQ(counter->text(), " 5");
    app.controller().onReport(2);
    EXPECT_EQ(counter->text(), " 6") << "in sight, each tick shows at once";

    // Here the mode stays the same and the whole window goes out of sight, so a refresh tied to
    // the mode switch alone would leave the counter at 6.
    window.hide();
    app.controller().onReport(2);
    window.show();
    EXPECT_EQ(counter->text(), " 7") << "a window shown again shows the newest count";
}

TEST_F(Window, SongDisplayShowsWhatTheCoreSays) {
    auto* title = child<QLineEdit>("Text2");
    auto* listing = child<QPlainTextEdit>("Text1");
    auto* karaoke = child<QLineEdit>("Karaoke");
    ASSERT_TRUE(title && listing && karaoke);
    EXPECT_EQ(karaoke->geometry(), twipsRect(1425, 4320, 7530, 1080, 96));
    EXPECT_EQ(karaoke->palette().color(QPalette::Text), QColor(0, 0, 192));
    EXPECT_DOUBLE_EQ(karaoke->font().pointSizeF(), 20.25);
    EXPECT_TRUE(karaoke->font().bold());
    EXPECT_TRUE(karaoke->alignment() & Qt::AlignHCenter);
    // One state is filled in step by step and rendered whole each time, so what an earlier step
    // set is still there later. The listing arrives with \r\n after each line and must show
    // without an empty last line.
    ViewState shown;
    shown.title = "Frere Jacques";
    shown.listing = "Note 1: a\r\nNote 2: b\r\n";
    window.render(shown);
    EXPECT_EQ(title->text(), "Frere Jacques");
    EXPECT_EQ(listing->toPlainText(), "Note 1: a\nNote 2: b");
    shown.listing = "Note 1: c\r\n";
    window.render(shown);
    EXPECT_EQ(listing->toPlainText(), "Note 1: c") << "a load replaces the listing";
    // Notes are counted from 1 and 0 means that none is marked. The mark is an extra selection of
    // the text box, so the listing's own text is not changed by it.
    shown.markedNote = 1;
    shown.lyric = "Dormez-vous";
    window.render(shown);
    ASSERT_EQ(listing->extraSelections().size(), 1);
    EXPECT_EQ(listing->extraSelections()[0].cursor.block().text(), "Note 1: c");
    EXPECT_EQ(karaoke->text(), "Dormez-vous");
    shown.markedNote = 0;
    window.render(shown);
    EXPECT_TRUE(listing->extraSelections().isEmpty());
}

// The status line is narrower than its longest text: the operator reads the
// start of it, and the whole of it on the tooltip.
TEST_F(Window, ALongStatusShowsItsBeginningAndAllOfItInTheTooltip) {
    const std::string text = "Waiting for the robot: the carriage and the selector (reports 127 and 255), 12 s";
    ViewState shown;
    const auto showStatus = [&](const std::string& status) {
        shown.status = status;
        window.render(shown);
    };
    showStatus(text);
    ASSERT_GT(window.statusLine->fontMetrics().horizontalAdvance(window.statusLine->text()),
              window.statusLine->width())
        << "the case needs a text wider than the box";
    const QImage whole = window.statusLine->grab().toImage();
    // The text cut before " (reports" begins like the whole one and is short enough to compare by:
    // if the long text were scrolled to its end, the left halves of the two pictures would differ.
    // The cut text must fill that half, or its blank remainder would differ as well.
    showStatus(text.substr(0, text.find(" (reports")));  // wider than half the box
    const QImage start = window.statusLine->grab().toImage();
    const QRect leftHalf(0, 0, whole.width() / 2, whole.height());
    EXPECT_TRUE(whole.copy(leftHalf) == start.copy(leftHalf)) << "the long text is not shown from its start";
    // The tooltip now belongs to the shortened text, so the long one is shown again before it is
    // checked.
    showStatus(text);
    EXPECT_EQ(window.statusLine->toolTip().toStdString(), text);
}

// The player strip says when the loaded song moves on at the robot's
// reports; a song without the marker on its line 2 clears it again.
TEST_F(Window, ThePlayerStripShowsASongsQuickStrokes) {
    auto* strokes = child<QLabel>("Strokes");
    ASSERT_TRUE(strokes);
    window.show();
    home();
    Song song;
    song.notes = {{3, 2, 300, "a"}};
    song.strokes = StrokeMode::Quick;
    app.controller().loadSongFrom(song);
    EXPECT_TRUE(strokes->isVisible());
    // Only the stroke mode differs between the two loads, so the label can change for no other
    // reason. isVisible() also needs every parent to be visible, which holds because the window is
    // in automatic mode, where the strip shows.
    song.strokes = StrokeMode::Fixed;
    app.controller().loadSongFrom(song);
    EXPECT_FALSE(strokes->isVisible());
}

// Two flags are tried one after the other. songButtonsEnabled governs Load and Play but not Stop,
// which has to stay usable while a song plays. modeOptionsEnabled governs the options of the modes
// not shown; the current mode's own option stays enabled.
TEST_F(Window, APlayingSongDisablesTheOtherModesLoadAndPlay) {
    ViewState shown;
    shown.mode = Mode::Automatic;
    shown.songButtonsEnabled = false;
    window.render(shown);
    EXPECT_FALSE(window.loadSongButton->isEnabled());
    EXPECT_FALSE(window.playSongButton->isEnabled());
    EXPECT_TRUE(window.stopSongButton->isEnabled());
    shown.modeOptionsEnabled = false;
    window.render(shown);
    EXPECT_TRUE(window.automaticOption->isEnabled());
    EXPECT_FALSE(window.manualOption->isEnabled());
    EXPECT_FALSE(window.motorTestingOption->isEnabled());
}

}  // namespace
}  // namespace fretlox::testing
