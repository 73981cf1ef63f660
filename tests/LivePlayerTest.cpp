// The robot played live from MIDI messages, in virtual time against the
// simulated board of both kinds: what the strings do (plucks and damps, by
// pitch) and what goes on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "LandingWatch.h"
#include "Rig.h"
#include "core/live/LiveInput.h"
#include "core/live/PlayedNotes.h"
#include "core/wire/StrokeTable.h"
#include "import/LiveTimes.h"

namespace fretlox::testing {
namespace {

using Answers = SimulatedBoard::Answers;

struct Message {
    int64_t atMs;  // after the robot is homed and Live MIDI ticked
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> on(int key, int channel = 1) { return {static_cast<uint8_t>(0x90 + channel - 1), static_cast<uint8_t>(key), 100}; }
std::vector<uint8_t> off(int key, int channel = 1) { return {static_cast<uint8_t>(0x80 + channel - 1), static_cast<uint8_t>(key), 0}; }
std::vector<uint8_t> pedal(bool down) { return {0xB0, 64, static_cast<uint8_t>(down ? 127 : 0)}; }
const std::vector<uint8_t> kAllNotesOff{0xB0, 123, 0};

struct Heard {
    std::vector<int> plucks;  // pitches, in order
    std::vector<int> damps;
    std::string live;         // the live line at the end
    bool operator==(const Heard&) const = default;
};

// A rig homed in manual mode with Live MIDI ticked, fed the messages at
// their times, and run on for 5 s after the last.
struct LiveRig {
    explicit LiveRig(Answers answers, bool homed = true) : rig(rates(answers)) {
        rig.controller.setLivePlanner(&times);
        if (homed) {
            rig.homedIn(Mode::Manual);
        } else {
            rig.controller.startUp();
            rig.controller.applyEnableMotors(true);
            rig.enter(Mode::Manual);
        }
        readyFromMs = rig.now();
        rig.controller.setLiveMidi(true);
        // Ticked after homing, the presser is readied first.
        rig.runFor(1000);
        rig.board().takeStringEvents();
        startMs = rig.now();
    }
    static SimulatedBoard::Rates rates(Answers answers) {
        SimulatedBoard::Rates r;
        r.answers = answers;
        return r;
    }
    Heard play(const std::vector<Message>& messages, int64_t tailMs = 5000) {
        for (const Message& m : messages) {
            rig.runUntil(startMs + m.atMs);
            rig.controller.liveMessage(m.bytes);
        }
        rig.runFor(tailMs);
        Heard heard;
        for (const StringEvent& e : rig.board().takeStringEvents()) {
            (e.kind == StringEvent::Kind::Pluck ? heard.plucks : heard.damps).push_back(e.pitch);
            events.push_back(e);
        }
        heard.live = rig.controller.view().live;
        return heard;
    }
    LiveTimes times;
    Rig rig;
    int64_t startMs = 0;
    int64_t readyFromMs = 0;
    std::vector<StringEvent> events;
};

struct Case {
    const char* name;
    std::vector<Message> messages;
    LiveOptions options;
    std::vector<int> plucks;
    std::vector<int> damps;
    const char* liveSays;  // a part of the live line at the end
    bool homed = true;
};

const Case kCases[] = {
    {"a note at rest", {{0, on(65)}}, {}, {65}, {}, "Key 65 at fret 1, string 1"},
    {"a note on the next string", {{0, on(60)}}, {}, {60}, {}, "Key 60 at fret 1, string 2"},
    {"a note while busy replaces the waiting one",
     {{0, on(65)}, {5, on(67)}, {10, on(66)}}, {0, 0, 2000}, {65, 66}, {65}, "Key 66 at fret 2, string 1"},
    // Key 76 is only on string 1 at fret 12, far up the neck from fret 1.
    {"a note the robot would pluck late is dropped", {{0, on(76)}}, {}, {}, {}, "Key 76 dropped"},
    {"a longer limit plays it", {{0, on(76)}}, {0, 0, 5000}, {76}, {}, "Key 76 at fret 12, string 1"},
    {"note-off lifts the presser and damps", {{0, on(65)}, {600, off(65)}}, {}, {65}, {65}, "Key 65"},
    {"a note-off that comes first damps once it has sounded", {{0, on(65)}, {1, off(65)}}, {}, {65}, {65}, "Key 65"},
    {"a note-off of another key damps nothing", {{0, on(65)}, {600, off(64)}}, {}, {65}, {}, "Key 65"},
    {"the held pedal keeps the note", {{0, pedal(true)}, {1, on(65)}, {600, off(65)}}, {}, {65}, {}, "Key 65"},
    {"the pedal's release damps", {{0, pedal(true)}, {1, on(65)}, {600, off(65)}, {900, pedal(false)}}, {}, {65},
     {65}, "Key 65"},
    {"the pedal's release damps only the keys let go under it",
     {{0, pedal(true)}, {1, on(65)}, {600, off(65)}, {700, on(66)}, {1400, pedal(false)}}, {}, {65, 66}, {65},
     "Key 66"},
    {"a note-off of the note before does not damp the next", {{0, on(65)}, {600, on(66)}, {610, off(65)}}, {},
     {65, 66}, {65}, "Key 66"},
    {"all notes off damps and drops the waiting note",
     {{0, on(65)}, {400, on(60)}, {401, kAllNotesOff}}, {0, 0, 2000}, {65}, {65, 60}, "Key 65"},
    {"all notes off before the pluck plays nothing", {{0, on(65)}, {1, kAllNotesOff}}, {}, {}, {65}, "waiting for notes"},
    {"the channel filter lets its own channel through", {{0, on(65, 1)}, {600, on(66, 2)}}, {2}, {66}, {},
     "Key 66"},
    {"transpose", {{0, on(60)}}, {0, 5}, {65}, {}, "Key 65"},
    {"a key below the neck is played an octave up, and said so", {{0, on(30)}}, {0, 0, 5000}, {42}, {},
     "key 30 played an octave up as 42"},
    {"the note-off of a key played an octave up damps it", {{0, on(30)}, {2500, off(30)}}, {0, 0, 5000}, {42}, {42},
     "key 30 played an octave up as 42"},
    {"notes before homing are refused", {{0, on(65)}}, {}, {}, {}, "home the robot (Initialize) before playing",
     false},
};

class LivePlayerTest : public ::testing::TestWithParam<Answers> {};

TEST_P(LivePlayerTest, Cases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LiveRig live(GetParam(), c.homed);
        live.rig.controller.setLiveOptions(c.options);
        const size_t framesBefore = live.rig.sink.sent.size();
        const Heard heard = live.play(c.messages);
        EXPECT_EQ(heard.plucks, c.plucks);
        EXPECT_EQ(heard.damps, c.damps);
        EXPECT_NE(heard.live.find(c.liveSays), std::string::npos) << heard.live;
        EXPECT_TRUE(live.rig.board().faults().empty());
        if (c.plucks.empty() && c.damps.empty() && std::string(c.name).find("all notes off") == std::string::npos)
            EXPECT_EQ(live.rig.sink.sent.size(), framesBefore) << "nothing goes on the wire";
    }
}

// Nothing moves across or along the strings while the presser touches one
// (within its clearance) or goes down, nor while the picker swings: every
// string and fret change lifts first, held, held by the pedal, or after a
// note-off. Each note sounds where the player chose, and the late limit
// drops none.
TEST_P(LivePlayerTest, NothingMovesWhileThePresserIsDown) {
    struct Row {
        const char* name;
        std::vector<Message> messages;
        std::vector<int> plucks;
        size_t moves;  // selector and carriage frames
    };
    // Key 65 stands at fret 1, string 1; 60 at fret 1, string 2; 66 at fret
    // 2, string 1; 63 at fret 4, string 2; 59 on the open string 2.
    const Row rows[] = {
        {"string change, held", {{0, on(65)}, {600, on(60)}}, {65, 60}, 1},
        {"string change after the note-off", {{0, on(65)}, {300, off(65)}, {600, on(60)}}, {65, 60}, 1},
        {"string change, the pedal holding", {{0, pedal(true)}, {1, on(65)}, {300, off(65)}, {600, on(60)}}, {65, 60}, 1},
        {"string change while busy", {{0, on(65)}, {5, on(60)}}, {65, 60}, 1},
        {"fret change, held", {{0, on(65)}, {600, on(66)}}, {65, 66}, 1},
        {"fret change after the note-off", {{0, on(65)}, {300, off(65)}, {600, on(66)}}, {65, 66}, 1},
        {"fret change while busy", {{0, on(65)}, {5, on(66)}}, {65, 66}, 1},
        {"fret and string change, held", {{0, on(65)}, {600, on(63)}}, {65, 63}, 2},
        {"fret and string change after the note-off", {{0, on(65)}, {300, off(65)}, {600, on(63)}}, {65, 63}, 2},
        {"to an open string on another string, held", {{0, on(65)}, {600, on(59)}}, {65, 59}, 1},
        {"back and forth, held", {{0, on(65)}, {600, on(60)}, {1200, on(65)}, {1800, on(66)}, {2400, on(60)}},
         {65, 60, 65, 66, 60}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimulatedBoard::Rates rates;
        rates.answers = GetParam();
        LandingWatch watch(rates);
        LiveTimes times;
        Rig rig(watch, rates);
        rig.controller.setLivePlanner(&times);
        rig.homedIn(Mode::Manual);
        rig.controller.setLiveMidi(true);
        rig.controller.setLiveOptions({0, 0, 5000});
        rig.runFor(1000);
        watch.model.takeStringEvents();
        const size_t before = watch.seen.size();
        const int64_t startMs = rig.now();
        for (const Message& m : row.messages) {
            rig.runUntil(startMs + m.atMs);
            rig.controller.liveMessage(m.bytes);
        }
        rig.runFor(5000);
        std::vector<int> plucks;
        for (const StringEvent& e : watch.model.takeStringEvents())
            if (e.kind == StringEvent::Kind::Pluck) plucks.push_back(e.pitch);
        EXPECT_EQ(plucks, row.plucks);
        ASSERT_EQ(watch.seen.size() - before, row.moves);
        for (size_t i = before; i < watch.seen.size(); ++i) {
            const LandingWatch::Seen& seen = watch.seen[i];
            SCOPED_TRACE(::testing::Message() << "move " << i - before + 1 << " (motor " << seen.motor << ")");
            EXPECT_LT(seen.presser, SimulatedBoard::kPresserDown - SimulatedBoard::kPresserClearance);
            EXPECT_FALSE(seen.presserGoingDown);
            EXPECT_FALSE(seen.pickerMoving);
        }
        EXPECT_TRUE(watch.model.faults().empty());
    }
}

// The robot at rest on fret 1 with the presser lifted: the note-on sends the
// press at once, the pick on the press's report, and the pluck lands within
// the limit and where the model said.
TEST_P(LivePlayerTest, ANoteAtRestGoesOutAtOnce) {
    LiveRig live(GetParam());
    const int64_t t0 = live.startMs + 100;
    live.play({{100, on(65)}});
    const std::vector<Sent> frames = live.rig.framesFrom(t0);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (Sent{t0, pressFrame(31, 6)}));
    EXPECT_EQ(frames[1].bytes, pickRightFrame(6));
    ASSERT_EQ(live.events.size(), 1u);
    const double pluckMs = static_cast<double>(live.events[0].atUs) / 1000.0 - static_cast<double>(t0);
    const double modelMs = live.times.pluckAfterMs(LiveStand{{1, 1}, false, false, false}, {1, 1});
    EXPECT_LT(pluckMs, 300);
    EXPECT_NEAR(pluckMs, modelMs, 15);
    EXPECT_NE(live.rig.controller.view().live.find(std::to_string(std::lround(modelMs)) + " ms from note-on to pluck"),
              std::string::npos)
        << live.rig.controller.view().live;
}

// From fret 5, string 3, pressed or lifted by a panic, each kind of move is
// plucked when the model says, to the microsecond, and the live line gives
// the model's figure: the late limit and the operator's table rest on it.
TEST_P(LivePlayerTest, TheModelForetellsEachPluck) {
    struct Row {
        const char* name;
        bool held;
        Place to;
        std::optional<int> key;  // played as a key, else clicked on the fretboard
    };
    const Row rows[] = {
        {"same place, held", true, {5, 3}, {}},
        {"same place, after the lift", false, {5, 3}, {}},
        {"next string, held", true, {5, 4}, {}},
        {"next string, after the lift", false, {5, 4}, {}},
        {"next fret, held", true, {6, 3}, {}},
        {"next fret, after the lift", false, {6, 3}, {}},
        {"fret and string, held", true, {7, 5}, {}},
        {"fret and string, after the lift", false, {7, 5}, {}},
        {"the open low string, held", true, {0, 6}, 40},
        {"the open low string, after the lift", false, {0, 6}, 40},
        {"up the neck, held", true, {12, 3}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig live(GetParam());
        live.rig.controller.setLiveOptions({0, 0, 5000});
        // Two picks there: the next swings right again.
        for (int pick = 0; pick < 2; ++pick) {
            live.rig.controller.fretboardClick(5, 3);
            live.rig.runFor(1000);
        }
        if (!row.held) {
            live.rig.controller.liveMessage(kAllNotesOff);
            live.rig.runFor(1000);
        }
        live.rig.board().takeStringEvents();
        const int64_t t0 = live.rig.now();
        if (row.key)
            live.rig.controller.liveMessage(on(*row.key));
        else
            live.rig.controller.fretboardClick(row.to.fret, 6 - row.to.string);
        live.rig.runFor(5000);
        const std::vector<StringEvent> events = live.rig.board().takeStringEvents();
        const auto pluck = std::find_if(events.begin(), events.end(),
                                        [](const StringEvent& e) { return e.kind == StringEvent::Kind::Pluck; });
        ASSERT_NE(pluck, events.end());
        EXPECT_EQ(pluck->string, row.to.string);
        const double heardMs = static_cast<double>(pluck->atUs) / 1000.0 - static_cast<double>(t0);
        const double modelMs = live.times.pluckAfterMs(LiveStand{{5, 3}, row.held, true, false}, row.to);
        EXPECT_NEAR(heardMs, modelMs, 0.001);
        EXPECT_NE(live.rig.controller.view().live.find(std::to_string(std::lround(modelMs)) + " ms from note-on to pluck"),
                  std::string::npos)
            << live.rig.controller.view().live;
    }
}

// Homing leaves the presser at its top, from where a press takes longer
// than the late limit allows: ticked after homing, and homed while ticked,
// the presser goes down and just clear again, and nothing sounds.
TEST_P(LivePlayerTest, ThePresserIsReadiedAfterHoming) {
    const auto strokes = [](const std::vector<Sent>& sent) {
        std::vector<StrokeId> ids;
        for (const Sent& s : sent) {
            CommandFrame frame{};
            for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(s.bytes[i]);
            if (const Stroke* stroke = StrokeNamedBy(frame)) ids.push_back(stroke->id);
        }
        return ids;
    };
    const std::vector<StrokeId> readied{StrokeId::Press, StrokeId::Lift};
    LiveRig live(GetParam());
    EXPECT_EQ(strokes(live.rig.framesFrom(live.readyFromMs)), readied);
    const int64_t homingMs = live.rig.now();
    live.rig.home();
    const int64_t homedMs = live.rig.now();
    live.rig.runFor(1000);
    EXPECT_EQ(strokes(live.rig.framesFrom(homedMs)), readied) << "homing began at " << homingMs;
    const Heard heard = live.play({});
    EXPECT_TRUE(heard.plucks.empty());
    EXPECT_TRUE(live.rig.board().faults().empty());
}

// Live notes show on the fretboard, and the fretboard plays through the live
// player while it is on; unticked, it has the robot back and plays where the
// live notes left it, pressed again after a note-off.
TEST_P(LivePlayerTest, TheFretboardFollowsAndTakesOver) {
    LiveRig live(GetParam());
    live.play({{0, on(66)}});
    EXPECT_EQ(live.rig.console.manualPosition, (std::pair{2, 1}));
    live.rig.controller.fretboardClick(3, 5);  // fret 3, string 1
    live.play({});
    EXPECT_EQ(live.rig.console.manualPosition, (std::pair{3, 1}));
    live.play({{0, off(67)}});
    live.rig.controller.setLiveMidi(false);
    live.play({});
    live.rig.controller.fretboardClick(3, 5);
    const Heard heard = live.play({});
    EXPECT_EQ(heard.plucks, (std::vector<int>{67})) << "pressed again before the fretboard's pluck";
    EXPECT_TRUE(live.rig.board().faults().empty());
}

// A real robot reports no plucks: the notes foretold from the frames sent
// are the ones the simulated board's strings play, note-on at each pluck
// and note-off at each damp, a pluck stopping the note before it.
TEST_P(LivePlayerTest, WhatWasPlayedIsForetoldFromTheFrames) {
    struct Foretelling : TrafficObserver {
        explicit Foretelling(const Controller& c) : controller(c) {}
        void frameSent(const CommandFrame& frame, const FrameContext&) override {
            for (const PlayedNote& n : played.frameSent(frame, controller.belief())) notes.push_back(n);
        }
        void reportReceived(uint8_t, ReportRoute) override {}
        const Controller& controller;
        PlayedNotes played;
        std::vector<PlayedNote> notes;
    };
    LiveRig live(GetParam());
    Foretelling foretold(live.rig.controller);
    live.rig.controller.setTrafficObserver(&foretold);
    live.rig.controller.setLiveOptions({0, 0, 5000});
    live.play({{0, on(65)}, {700, on(60)}, {1400, off(60)}, {2000, on(67)}, {3500, on(67)}, {4200, off(67)},
               {5000, on(45)}, {5700, on(52)}});
    std::vector<PlayedNote> heard;
    std::optional<int> sounding;
    for (const StringEvent& e : live.events) {
        if (sounding) heard.push_back({false, *sounding});
        sounding.reset();
        if (e.kind == StringEvent::Kind::Pluck && !e.muted) {
            heard.push_back({true, e.pitch});
            sounding = e.pitch;
        }
    }
    // Plucks of 65, 60, 67, 67, 45 (the open A) and 52.
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const PlayedNote& n) { return n.on; }), 6);
    EXPECT_EQ(foretold.notes, heard);
}

INSTANTIATE_TEST_SUITE_P(BothBoards, LivePlayerTest, ::testing::Values(Answers::EveryMove, Answers::Promised),
                         [](const auto& info) { return info.param == Answers::EveryMove ? "every_move" : "promised"; });

// The operator's page gives a sequencer the latency of each kind of move:
// the figures are the robot model's.
TEST(LiveLatency, TheOperatorsPageHasTheModelsFigures) {
    std::ifstream file(FRETLOX_SOURCE_DIR "/docs/operator.md");
    const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const LiveTimes times;
    const auto ms = [&](LiveStand from, Place to) { return std::to_string(std::lround(times.pluckAfterMs(from, to))) + " ms"; };
    const LiveStand held{{5, 3}, true, true, false}, lifted{{5, 3}, false, true, false};
    const std::string rows[] = {
        "| Same place | " + ms(held, {5, 3}) + " | " + ms(lifted, {5, 3}) + " (the press again) |",
        "| Next string, same fret | " + ms(held, {5, 4}) + " | " + ms(lifted, {5, 4}) + " |",
        "| Next fret, same string | " + ms(held, {6, 3}) + " (lift, move, press) | " + ms(lifted, {6, 3}) + " |",
        "| An open string, from a fret | " + ms(held, {0, 3}) + " |",
    };
    for (const std::string& row : rows) EXPECT_NE(page.find(row), std::string::npos) << row;
    const double acrossS = times.pluckAfterMs({{1, 1}, true, true, false}, {12, 1}) / 1000;
    std::ostringstream across;
    across.precision(2);
    across << "| Across the neck (fret 1 to 12) | " << acrossS << " s";
    EXPECT_NE(page.find(across.str()), std::string::npos) << across.str();
}

TEST(LiveMessages, ReadsWhatThePlayerNeeds) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        std::optional<LiveMessage::Kind> kind;
        int channel, key;
    };
    const Row rows[] = {
        {"note-on", {0x93, 60, 1}, LiveMessage::Kind::NoteOn, 4, 60},
        {"note-on of velocity 0 is a note-off", {0x90, 60, 0}, LiveMessage::Kind::NoteOff, 1, 60},
        {"note-off", {0x8F, 61, 64}, LiveMessage::Kind::NoteOff, 16, 61},
        {"sustain", {0xB0, 64, 127}, LiveMessage::Kind::Sustain, 1, 0},
        {"all sound off", {0xB1, 120, 0}, LiveMessage::Kind::AllNotesOff, 2, 0},
        {"another controller", {0xB0, 7, 100}, std::nullopt, 0, 0},
        {"a program change", {0xC0, 5}, std::nullopt, 0, 0},
        {"a data byte where the status belongs", {0x40, 60, 100}, std::nullopt, 0, 0},
        {"a status byte where data belongs", {0x90, 0x90, 100}, std::nullopt, 0, 0},
        {"nothing", {}, std::nullopt, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<LiveMessage> message = ReadLiveMessage(row.bytes);
        ASSERT_EQ(message.has_value(), row.kind.has_value());
        if (!message) continue;
        EXPECT_EQ(message->kind, *row.kind);
        EXPECT_EQ(message->channel, row.channel);
        EXPECT_EQ(message->key, row.key);
    }
}

}  // namespace
}  // namespace fretlox::testing
