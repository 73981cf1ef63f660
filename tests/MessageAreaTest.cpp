// The message area under the status line: a message whole over two lines, a
// longer one cut with its whole text in the history, the connection line and
// "Connect…" beside it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include "ConsoleRig.h"
#include "Rig.h"
#include "qt/ConsoleApp.h"

namespace fretlox::testing {
namespace {

// Words as a message has them, to `length` characters.
std::string sentenceOf(size_t length) {
    const std::string words =
        "melody.mid: 12 notes at 100 %, 11 notes left out because the robot cannot land them on time; "
        "the carriage waits for the selector before the press, and the picker swings home after each note. ";
    std::string text;
    while (text.size() < length) text += words;
    text.resize(length);
    while (text.back() == ' ') text.back() = '.';
    return text;
}

class MessageArea : public ::testing::Test {
protected:
    void SetUp() override { window.show(); }
    QString shown() const { return window.messagePanel->messageArea->text(); }
    // No link chosen yet and the wall clock, as the console starts.
    ConsoleRig rig{ConsoleRig::Link::Own, ConsoleRig::Time::Wall};
    ConsoleApp& app = rig.app;
    MainWindow& window = rig.window;
};

TEST_F(MessageArea, ShowsTwoHundredCharactersWholeAndCutsALongerOneKeepingItInTheHistory) {
    ViewState state = app.controller().view();
    const std::string whole = sentenceOf(200);
    state.message = whole;
    state.messages = {"an earlier message", whole};
    window.render(state);
    ASSERT_EQ(shown().count('\n'), 1) << "two lines: " << shown().toStdString();
    EXPECT_EQ(shown().replace('\n', ' ').toStdString(), whole);
    EXPECT_FALSE(shown().contains(u'\u2026'));

    // An import's summary with its report under it: far more than two lines.
    const std::string longer = sentenceOf(150) + "\n" + sentenceOf(400);
    state.message = longer;
    state.messages.push_back(longer);
    window.render(state);
    ASSERT_EQ(shown().count('\n'), 1) << shown().toStdString();
    EXPECT_TRUE(shown().endsWith(u'\u2026')) << shown().toStdString();
    const QFontMetrics metrics(window.messagePanel->messageArea->font());
    for (const QString& line : shown().split('\n'))
        EXPECT_LE(metrics.horizontalAdvance(line), window.messagePanel->messageArea->width()) << line.toStdString();

    QTest::mouseClick(window.messagePanel->historyButton, Qt::LeftButton);
    ASSERT_TRUE(window.messagePanel->historyPopup->isVisible());
    const QString history = window.messagePanel->historyText->toPlainText();
    EXPECT_TRUE(history.endsWith(QString::fromStdString(longer))) << "the newest last, whole";
    EXPECT_TRUE(history.startsWith("an earlier message"));
    EXPECT_TRUE(window.messagePanel->heading->text().startsWith("Fretlox "));
    window.messagePanel->historyPopup->hide();
    // A click on the message itself opens it too.
    QTest::mouseClick(window.messagePanel->messageArea, Qt::LeftButton);
    EXPECT_TRUE(window.messagePanel->historyPopup->isVisible());
}

// The core's texts reach the window: a wait counted whole, never in a tooltip.
TEST_F(MessageArea, TheWaitForTheRobotReadsWhole) {
    BytesSink wire;
    app.links().sink.use(&wire);
    app.controller().linkChanged({LinkState::Kind::Open, "/dev/ttyS0", ""});
    app.controller().startUp();
    app.controller().startHoming();
    app.controller().onTimer(TimerId::HomingStage1);
    for (int second = 0; second < 5; ++second) app.controller().onTimer(TimerId::WaitingForRobot);
    EXPECT_EQ(shown().replace('\n', ' '), "Waiting for the robot: homing stage 1 (report 100), 5 s");
    // Nothing was ever heard on the line: no robot, not a silent one.
    EXPECT_EQ(window.messagePanel->connectionLine->toolTip(),
              QString("/dev/ttyS0: opened, no robot heard yet. Not the robot's port? ") + kChoosePortText);
}

TEST_F(MessageArea, NewControlsAreNamedForScreenReaders) {
    MessagePanel& panel = *window.messagePanel;
    for (QWidget* control : std::initializer_list<QWidget*>{panel.messageArea, panel.historyButton,
                                                             panel.connectionLine, panel.connectButton,
                                                             panel.historyText})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    EXPECT_EQ(panel.connectButton->accessibleName(), "Connect to the robot");
}

// The widest line of the label's text as the label lays it out, wrapped or not.
qreal widestLine(const QLabel& label) {
    qreal widest = 0;
    for (const QString& paragraph : label.text().split('\n')) {
        QTextLayout layout(paragraph, label.font());
        QTextOption option;
        option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label.contentsRect().width());
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    return widest;
}

struct BoxCase {
    const char* name;
    std::string text;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

// The box the operator answers, no test's handler in its place.
class WarningBox : public ::testing::TestWithParam<BoxCase> {
protected:
    // Built by hand: the rig answers every box, and here the box is the subject.
    ConsoleApp app;
    MainWindow& window = app.window();
};

// A box as wide as the screen allows still cut a line with no blank in it
// (a long file name, a quoted line of TABs) at its right edge; and text that
// looked like markup was drawn as markup.
TEST_P(WarningBox, ShowsTheWholeTextAsWritten) {
    const std::string& text = GetParam().text;
    window.show();
    bool looked = false;
    QTimer::singleShot(0, &window, [&] {
        auto* box = window.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        if (label) {
            looked = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(QString(label->text()).remove(QChar(0x200B)).toStdString(), text) << "nothing left out";
            EXPECT_LE(widestLine(*label), label->contentsRect().width() + 0.5) << "a line runs past the box";
            EXPECT_LE(box->frameGeometry().width(), box->screen()->availableGeometry().width());
        }
        box->done(QMessageBox::Ok);
    });
    window.warn(text, kSongRefusedTitle);
    EXPECT_TRUE(looked);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WarningBox,
    ::testing::Values(
        BoxCase{"short", "The song \"a.song\" was not loaded: it is not a regular file." + std::string(kSongStaysText)},
        BoxCase{"long_file_name", "The song \"" + std::string(230, 'a') + ".song\" was not loaded.\nLine 5: the note "
                                  "length is 0 ms; a note must last at least 1 ms." + kSongStaysText},
        BoxCase{"quoted_line_of_tabs", "The song \"tabs.song\" was not loaded.\nLine 5: this line is not a note "
                                       "(fret, string, length, separated by TABs): \"#" +
                                           [] {
                                               std::string marks;
                                               for (int i = 0; i < 39; ++i) marks += "<TAB>";
                                               return marks;
                                           }() +
                                           "\u2026\". Notes start on line 4, one a line, with no comment lines." +
                                           kSongStaysText},
        BoxCase{"markup_in_a_file_name", "The song \"<b>bold &amp; loud.song\" was not loaded.\nLine 4: x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fretlox::testing
