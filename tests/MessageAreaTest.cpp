// The message area under the status line: a message whole over two lines, a
// longer one cut with its whole text in the history, the connection line and
// "Connect…" beside it.
#include <gtest/gtest.h>

#include <QTest>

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
    void SetUp() override {
        window.setBoxHandler([](const QString&, const QString&, const QString&) {});
        window.show();
    }
    QString shown() const { return window.messagePanel->messageArea->text(); }
    ConsoleApp app;
    MainWindow& window = app.window();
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

}  // namespace
}  // namespace fretlox::testing
