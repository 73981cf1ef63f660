// Start-up sends its frames before the window is built, and the window built
// afterwards shows what it would have shown from the start.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "Pty.h"
#include "QtHelpers.h"
#include "Rig.h"
#include "qt/ConsoleApp.h"

namespace fretlox::testing {
namespace {

// What a window shows of the view state, read back from its widgets.
std::string screenOf(const MainWindow& w) {
    std::string out;
    const auto add = [&out](const char* name, const QString& value) {
        out += std::string(name) + "=" + value.toStdString() + "\n";
    };
    add("automatic", QString::number(w.automaticOption->isChecked()));
    add("manual", QString::number(w.manualOption->isChecked()));
    add("motor testing", QString::number(w.motorTestingOption->isChecked()));
    add("manual panel", QString::number(w.manualPanel->isVisibleTo(&w)));
    add("enable motors", QString::number(w.enableMotorsBox->isChecked()));
    add("options enabled", QString::number(w.manualOption->isEnabled()));
    add("song buttons", QString::number(w.playSongButton->isEnabled()));
    add("title", w.songDisplay->titleLine->text());
    add("listing", w.songDisplay->listing->toPlainText());
    add("marked", QString::number(w.songDisplay->listing->extraSelections().size()));
    add("note", w.songDisplay->noteLine->text());
    add("lyric", w.songDisplay->lyricLine->text());
    add("pause", w.playerStrip->pauseButton->text());
    add("status", w.statusLine->text());
    for (int m = 1; m <= 4; ++m) add("counter", w.motorPanel->motor(m).counter->text());
    for (int k = 1; k <= 12; ++k)
        for (int e = 0; e < 6; ++e)
            if (w.fretboard->button(k, e)->isMarked()) add("marked fret", QString("%1/%2").arg(k).arg(e));
    return out;
}

// The same scene twice: once with a window drawing every state from the
// start, once with a window built at the end drawing only the last state.
// The two screens must agree, and the wires too.
TEST(LateWindow, DrawsWhatAWindowThereFromTheStartShows) {
    const std::string song = scratchPath("late.song");
    std::ofstream(song, std::ios::binary) << "Late\r\n\r\n\r\n3\t2\t400\tla\r\n5\t4\t400\tli\r\n";
    const struct {
        const char* name;
        std::function<void(Rig&)> scene;
    } scenes[] = {
        {"start-up", [](Rig& r) { r.startUp(); }},
        {"start-up, then manual mode", [](Rig& r) { r.startUp(); r.enter(Mode::Manual); }},
        {"motor test ticks",
         [](Rig& r) {
             r.startUp();
             r.enter(Mode::MotorTesting);
             r.controller.motorOn(2, "5");
             for (int i = 0; i < 3; ++i) r.report({2});
             r.report({4});
         }},
        {"a fret clicked after homing",
         [](Rig& r) {
             r.homedIn(Mode::Manual);
             r.controller.fretboardClick(7, 0);
             r.timers.advance(600);
         }},
        {"a song loaded, then played",
         [&song](Rig& r) {
             r.startUp();
             r.home();
             r.console.chosenFile = song;
             r.controller.loadSong();
             r.controller.playSong();
             r.timers.advance(700);
         }},
    };
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.name);
        Rig direct, late;
        MainWindow fromTheStart;
        int drawn = 0;
        direct.console.onShow = [&](const ViewState& state) {
            fromTheStart.render(state);
            ++drawn;
        };
        s.scene(direct);
        s.scene(late);
        MainWindow builtLate;
        builtLate.render(late.controller.view());
        EXPECT_GT(drawn, 1) << "the scene changes the state only once";
        EXPECT_EQ(screenOf(builtLate), screenOf(fromTheStart));
        EXPECT_EQ(late.sink.bytes(), direct.sink.bytes());
    }
    std::filesystem::remove(song);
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

// On a real pty: the frames are read from its far end, on the wall clock.
TEST(StartUp, TheSevenFramesLeaveBeforeTheWindowIsBuilt) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // Built by hand: start-up from these options is the subject.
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
