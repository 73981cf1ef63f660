// Start-up sends its frames before the window is built, and the window built
// afterwards shows what it would have shown from the start.
#include <gtest/gtest.h>

#include <QApplication>

#include "Pty.h"
#include "QtHelpers.h"
#include "Rig.h"
#include "qt/ConsoleApp.h"
#include "qt/HeldConsole.h"

namespace fretlox::testing {
namespace {

void expectSameScreen(const RecordingConsole& shown, const RecordingConsole& expected) {
    EXPECT_EQ(shown.mode, expected.mode);
    EXPECT_EQ(shown.enableMotors, expected.enableMotors);
    EXPECT_EQ(shown.modeOptionsEnabled, expected.modeOptionsEnabled);
    EXPECT_EQ(shown.songButtonsEnabled, expected.songButtonsEnabled);
    EXPECT_EQ(shown.markedNote, expected.markedNote);
    EXPECT_EQ(shown.player, expected.player);
    EXPECT_EQ(shown.title, expected.title);
    EXPECT_EQ(shown.listing, expected.listing);
    EXPECT_EQ(shown.note, expected.note);
    EXPECT_EQ(shown.lyric, expected.lyric);
    EXPECT_EQ(shown.status, expected.status);
    EXPECT_EQ(shown.counters, expected.counters);
    EXPECT_EQ(shown.manualPosition, expected.manualPosition);
    EXPECT_EQ(shown.boxes, expected.boxes);
}

// The same scene twice: once with the window there from the start, once with
// the window attached at the end. Screens and wires must agree.
TEST(HeldConsole, AWindowAttachedLateShowsWhatItWouldHaveShownFromTheStart) {
    const struct {
        const char* name;
        std::function<void(Controller&)> scene;
    } scenes[] = {
        {"start-up", [](Controller& c) { c.startUp(); }},
        {"start-up, then manual mode", [](Controller& c) { c.startUp(); c.selectMode(Mode::Manual); }},
        {"motor test ticks",
         [](Controller& c) {
             c.startUp();
             c.selectMode(Mode::MotorTesting);
             for (int i = 0; i < 3; ++i) c.onReport(2);
             c.onReport(4);
         }},
        {"a warning before any window: a fret clicked before homing",
         [](Controller& c) {
             c.startUp();
             c.selectMode(Mode::Manual);
             c.fretboardClick(7, 0);
         }},
    };
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.name);
        ManualTimers directTimers, heldTimers;
        RecordingSink directSink{directTimers}, heldSink{heldTimers};
        RecordingConsole direct, late;
        bool built = false;
        HeldConsole held([&]() -> Console& {
            built = true;
            return late;
        });
        Controller directController(directSink, directTimers, direct);
        Controller heldController(heldSink, heldTimers, held);
        s.scene(directController);
        s.scene(heldController);
        EXPECT_EQ(built, !direct.boxes.empty()) << "the window is built for a box, and only for one";
        if (std::string(s.name).starts_with("a warning")) {
            EXPECT_TRUE(built) << "the scene shows no box";
        }
        if (!held.attached()) held.attach(late);
        expectSameScreen(late, direct);
        EXPECT_EQ(heldSink.bytes(), directSink.bytes());
    }
}

// Notes, for each of the console's frames, whether its window existed yet.
class WindowWatch : public TrafficObserver {
public:
    void frameSent(const CommandFrame&, const FrameContext&) override {
        bool window = false;
        for (QWidget* w : QApplication::topLevelWidgets()) window = window || w->objectName() == "Form1";
        windowThere.push_back(window);
    }
    void reportReceived(uint8_t, ReportRoute) override {}
    std::vector<bool> windowThere;
};

TEST(StartUp, TheSevenFramesLeaveBeforeTheWindowIsBuilt) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ConsoleApp app;
    WindowWatch watch;
    app.controller().setTrafficObserver(&watch);
    StartOptions options;
    options.port = pty.device();
    options.portGiven = true;
    app.start(options, {});
    EXPECT_EQ(watch.windowThere, std::vector<bool>(7, false));

    std::vector<uint8_t> line;
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<uint8_t> more = pty.receive();
        line.insert(line.end(), more.begin(), more.end());
        return line.size() >= 56;
    }));
    EXPECT_EQ(Bytes(line.begin(), line.end()), (Bytes{0, 7, 1, 1, 1, 1, 1, 0,  1, 6, 1, 1, 1, 1, 1, 0,
                                                      1, 5, 1, 1, 1, 1, 1, 0,  1, 5, 2, 1, 1, 1, 1, 0,
                                                      1, 5, 4, 1, 1, 1, 1, 0,  1, 5, 8, 1, 1, 1, 1, 0,
                                                      1, 5, 16, 1, 1, 1, 1, 0}));

    // Built now, the window shows the controller's state.
    MainWindow& window = app.window();
    EXPECT_TRUE(window.automaticOption->isChecked());
    EXPECT_FALSE(window.enableMotorsBox->isChecked());
    EXPECT_TRUE(window.automaticPanel->isVisibleTo(&window));
    EXPECT_FALSE(window.motorTestingPanel->isVisibleTo(&window));
    app.controller().setTrafficObserver(nullptr);
}

}  // namespace
}  // namespace fretlox::testing
