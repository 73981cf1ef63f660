#include "timeline/SongTimeline.h"

#include <string>

#include "core/Messages.h"
#include "core/wire/StrokeTable.h"
#include "timeline/QuietConsole.h"
#include "timeline/VirtualRobot.h"

namespace fretlox {
namespace {

// A quiet console that notes when each note starts.
class NoteClock : public QuietConsole {
public:
    void viewChanged(const ViewState& state) override {
        QuietConsole::viewChanged(state);
        for (const std::string& text : NewStatusTexts(state, seen))
            if (clock && text.rfind("Playing note ", 0) == 0) starts.push_back(clock->nowMs());
    }
    const ManualTimers* clock = nullptr;
    std::vector<int64_t> starts;
    int64_t seen = 0;
};

// Long enough for any song the format holds: every note's length and its
// mechanical waits (lift, move, press, pluck and the pause after it).
int64_t limitFor(const Song& song, int tempoPercent) {
    int64_t ms = 10000;
    for (const SongNote& note : song.notes) ms += ScaledLengthMs(note.lengthMs, tempoPercent) + 6000;
    return ms;
}

}  // namespace

SongTimeline PlayInVirtualTime(const Song& song, SimulatedBoard::Rates rates, int tempoPercent,
                               const RobotSettings& settings) {
    SongTimeline timeline;
    NoteClock console;
    VirtualRobot robot(console, rates);
    robot.countTicks = false;  // the quiet console shows no motor panel
    RobotSettings played = settings;
    played.slowestStepsPerSecond = SlowestRatesOf(rates);
    robot.controller.setRobotSettings(played);
    if (!robot.startAndHome()) return timeline;
    robot.controller.loadSongFrom(song);
    robot.controller.setTempo(tempoPercent);
    robot.model().takeStringEvents();  // homing's swing is no part of the song

    const int64_t t0 = robot.timers.nowMs();
    const size_t framesBefore = robot.sent.size();
    console.clock = &robot.timers;
    robot.controller.playSong();
    timeline.completed =
        robot.runFor(limitFor(song, tempoPercent), [&] { return console.status == kSongPlayedText; });
    timeline.lengthMs = robot.timers.nowMs() - t0;
    // The board has run only as far as its last report; the last swing may
    // still be under way in its own time.
    robot.board.advanceTo(robot.timers.nowMs() * 1000);

    std::vector<int64_t> pickFrames;
    for (size_t i = framesBefore; i < robot.sent.size(); ++i) {
        const Stroke* stroke = StrokeTakenFor(robot.sent[i].frame);
        if (stroke && (stroke->id == StrokeId::PickRight || stroke->id == StrokeId::PickLeft))
            pickFrames.push_back(robot.sent[i].atMs - t0);
    }
    for (size_t n = 0; n < console.starts.size(); ++n) {
        NoteTiming timing{static_cast<int>(n) + 1, console.starts[n] - t0, -1};
        if (n < pickFrames.size()) timing.pluckFrameMs = pickFrames[n];
        timeline.notes.push_back(timing);
    }
    for (StringEvent event : robot.model().takeStringEvents()) {
        event.atUs -= t0 * 1000;
        timeline.strings.push_back(event);
        if (event.kind == StringEvent::Kind::Pluck)
            timeline.plucks.push_back({event.atUs / 1000.0, event.string, event.pitch});
    }
    return timeline;
}

std::optional<SongPrediction> PredictSong(const Song& song, const RobotSettings& settings) {
    const SongTimeline timeline = PlayInVirtualTime(song, {}, 100, settings);
    if (!timeline.completed || timeline.notes.size() != song.notes.size()) return std::nullopt;
    SongPrediction prediction;
    for (const NoteTiming& note : timeline.notes) prediction.noteStartMs.push_back(note.startMs);
    prediction.endMs = timeline.lengthMs;
    return prediction;
}

}  // namespace fretlox
