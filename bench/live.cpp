// Live MIDI: a sender plays a scale, repeated notes and chords into
// "Fretlox" over JACK's dummy driver (it needs no sound hardware), and the
// console plays the robot, on the board in its own process and on
// fretlox-board over a pty. Timed on the wall clock: note-on to the first
// frame the console sends for it while the robot waits (the console's own
// part), note-on to the pluck heard back on "Fretlox out", and the notes
// dropped by the late limit.
#include "parts.h"

#include <RtMidi.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <mutex>
#include <thread>

#include "bench.h"

namespace fretlox::bench {

namespace {

void keepError(RtMidiError::Type, const std::string& text, void* kept) { *static_cast<std::string*>(kept) = text; }

// Every frame the console sends, with when, passed on to the observer it had.
struct FrameTimes : TrafficObserver {
    TrafficObserver* next = nullptr;
    const LiveMidi* midi = nullptr;
    std::vector<Clock::time_point> at;
    // For each frame, when the MIDI message last heard reached the process.
    std::vector<Clock::time_point> arrived;
    void frameSent(const CommandFrame& frame, const FrameContext& context) override {
        at.push_back(Clock::now());
        arrived.push_back(midi->lastArrival());
        if (next) next->frameSent(frame, context);
    }
    void reportReceived(uint8_t code, ReportRoute route) override {
        if (next) next->reportReceived(code, route);
    }
    void waitingForRobot(const std::string& text) override {
        if (next) next->waitingForRobot(text);
    }
};

struct Plucks {
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, int>> heard;  // note-ons on "Fretlox out"
    static void take(double, std::vector<unsigned char>* m, void* self) {
        if (m->size() < 3 || ((*m)[0] & 0xF0) != 0x90 || (*m)[2] == 0) return;
        auto* plucks = static_cast<Plucks*>(self);
        std::lock_guard guard(plucks->lock);
        plucks->heard.emplace_back(Clock::now(), (*m)[1]);
    }
};

struct Sent {
    Clock::time_point at;
    int key;
};

// What the sender plays, as (ms after the one before, bytes).
std::vector<std::pair<int, std::vector<unsigned char>>> Performance() {
    std::vector<std::pair<int, std::vector<unsigned char>>> out;
    const auto on = [](int key) { return std::vector<unsigned char>{0x90, static_cast<unsigned char>(key), 100}; };
    const auto off = [](int key) { return std::vector<unsigned char>{0x80, static_cast<unsigned char>(key), 0}; };
    // Repeated notes on the place the robot stands, held: the robot waits for each.
    for (int i = 0; i < 30; ++i) out.push_back({400, on(65)});
    // A scale up and down, each note lifted before the next.
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60};
    for (int key : scale) {
        out.push_back({500, on(key)});
        out.push_back({300, off(key)});
    }
    // Chords: three keys at once, the robot playing one at a time; the last
    // one's place is a string and a fret from the first's, over the limit.
    for (int i = 0; i < 6; ++i)
        for (int key : {60, 64, 67}) out.push_back({key == 60 ? 900 : 0, on(key)});
    return out;
}

struct LiveFigures {
    std::vector<double> toFrameMs;  // note-on to the first frame, the robot waiting
    std::vector<double> ownMs;      // ... from the message reaching the console's process
    std::vector<double> toPluckMs;
    int noteOns = 0, plucked = 0;
    std::string failed;
};

LiveFigures playLive(StartOptions options) {
    LiveFigures f;
    options.mute = true;
    options.midiIn = true;
    ConsoleApp console;
    console.window().setBoxHandler([](const QString&, const QString&, const QString&) {});
    console.start(options, {});
    Controller& controller = console.controller();
    if (!runUntil([&] { return console.midi().inputOpen() || !controller.view().liveMidi; }, 5000) ||
        !console.midi().inputOpen()) {
        f.failed = "the MIDI input did not open: " + controller.view().status;
        return f;
    }
    // fretlox-board says hello as it starts, and the console starts afresh
    // on it: the homing comes once the board has been heard.
    if (options.portGiven)
        runUntil([&] { return controller.view().connection.find("firmware") != std::string::npos; }, 2000);
    controller.applyEnableMotors(true);
    controller.startHoming();
    if (!runUntil([&] { return controller.snapshot().initialised; }, 30000)) {
        f.failed = "not homed";
        return f;
    }
    runFor(1500);  // the presser readied
    FrameTimes frames;
    frames.next = controller.trafficObserver();
    frames.midi = &console.midi();
    controller.setTrafficObserver(&frames);

    const RtMidi::Api api = console.midi().inputSystem() == "JACK" ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
    std::string error;
    Plucks plucks;
    RtMidiIn listener(api, "fretlox-bench-listener");
    listener.setErrorCallback(&keepError, &error);
    RtMidiOut sender(api, "fretlox-bench-sender");
    sender.setErrorCallback(&keepError, &error);
    const std::optional<unsigned> out = MidiPortNamed(listener, kMidiOutName);
    const std::optional<unsigned> in = MidiPortNamed(sender, kMidiInName, kMidiOutName);
    if (!out || !in) {
        f.failed = "the console's MIDI ports were not found";
        controller.setTrafficObserver(frames.next);
        return f;
    }
    listener.setCallback(&Plucks::take, &plucks);
    listener.openPort(*out, "listener");
    sender.openPort(*in, "sender");
    runFor(500);

    std::vector<Sent> sent;
    std::mutex sentLock;
    std::atomic<bool> done = false;
    std::thread play([&] {
        for (const auto& [afterMs, bytes] : Performance()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
            {
                std::lock_guard guard(sentLock);
                if (bytes[0] == 0x90) sent.push_back({Clock::now(), bytes[1]});
            }
            sender.sendMessage(&bytes);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        done = true;
    });
    runUntil([&] { return done.load(); }, 120000);
    play.join();
    controller.setTrafficObserver(frames.next);
    listener.closePort();

    f.noteOns = static_cast<int>(sent.size());
    // The robot waits when nothing went out for 150 ms before the note-on:
    // the first frame after it, and before the next note-on (a note dropped
    // sends none), is the console's answer alone.
    for (size_t i = 0; i < sent.size(); ++i) {
        const Sent& s = sent[i];
        const auto after = std::lower_bound(frames.at.begin(), frames.at.end(), s.at);
        if (after == frames.at.end() || (i + 1 < sent.size() && *after >= sent[i + 1].at)) continue;
        const bool waiting = after == frames.at.begin() || s.at - *(after - 1) > std::chrono::milliseconds(150);
        if (!waiting) continue;
        f.toFrameMs.push_back(std::chrono::duration<double, std::milli>(*after - s.at).count());
        const Clock::time_point arrived = frames.arrived[static_cast<size_t>(after - frames.at.begin())];
        if (arrived >= s.at && (i + 1 >= sent.size() || arrived < sent[i + 1].at)) f.ownMs.push_back(std::chrono::duration<double, std::milli>(*after - arrived).count());
    }
    // Each pluck is the latest note-on of its key before it; a key played
    // again before it sounded counts once.
    std::lock_guard guard(plucks.lock);
    for (const auto& [at, key] : plucks.heard) {
        const Sent* latest = nullptr;
        for (const Sent& s : sent)
            if (s.key == key && s.at <= at) latest = &s;
        if (!latest) continue;
        ++f.plucked;
        f.toPluckMs.push_back(std::chrono::duration<double, std::milli>(at - latest->at).count());
    }
    return f;
}

void addLiveRows(const std::string& where, const LiveFigures& f) {
    if (!f.failed.empty()) {
        addRow("Live MIDI " + where, "did not run", f.failed, "-", false);
        return;
    }
    const double p99 = f.ownMs.empty() ? 1e9 : percentile(f.ownMs, 99);
    addRow("Live MIDI " + where + ": the console's own part, the message in its process to the first frame, the robot waiting (ms, median / p99, " +
               std::to_string(f.ownMs.size()) + " notes)",
           formatFigures("%.3f / %.3f", median(f.ownMs), p99),
           formatFigures("from the sender's note-on, through JACK (period 0.67 ms): %.2f / %.2f", median(f.toFrameMs),
                         f.toFrameMs.empty() ? 0 : percentile(f.toFrameMs, 99)),
           "< 2 at p99", p99 < 2);
    addRow("Live MIDI " + where + ": note-on to pluck on \"Fretlox out\" (ms, median / p99)",
           formatFigures("%.0f / %.0f", median(f.toPluckMs), f.toPluckMs.empty() ? 0 : percentile(f.toPluckMs, 99)),
           "the robot's moves", "-", true);
    addRow("Live MIDI " + where + ": note-ons not plucked (replaced while busy, or dropped by the 300 ms limit)",
           formatFigures("%.0f of %.0f", f.noteOns - f.plucked, f.noteOns), "each chord: the middle key replaced by the last, which is dropped: from the first key's fret and string it lifts, moves both ways and presses",
           "-", true);
}

}  // namespace

void benchLive(const std::string& dir) {
    QProcess jack;
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
        const QString jackd = QStandardPaths::findExecutable("jackd");
        if (jackd.isEmpty()) {
            addRow("Live MIDI", "did not run", "jackd is not installed (./dev setup installs jackd2)", "-", false);
            return;
        }
        const QString name = QString("fretlox-bench-%1").arg(getpid());
        qputenv("JACK_DEFAULT_SERVER", name.toLocal8Bit());
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
        jack.setProcessChannelMode(QProcess::MergedChannels);
        jack.start(jackd, {"-n", name, "-d", "dummy", "-r", "48000", "-p", "32"});
        const bool up = jack.waitForStarted(5000) && runUntil(
                                                        [] {
                                                            std::string error;
                                                            RtMidiOut probe(RtMidi::UNIX_JACK, "fretlox-bench-probe");
                                                            probe.setErrorCallback(&keepError, &error);
                                                            probe.getPortCount();
                                                            return error.empty();
                                                        },
                                                        10000);
        if (!up) {
            addRow("Live MIDI", "did not run", "jackd -d dummy took no client", "-", false);
            return;
        }
    }
    StartOptions inProcess;
    inProcess.simulate = true;
    addLiveRows("on the in-process board", playLive(inProcess));

    int out = -1;
    const pid_t board = spawnOffscreen({dir + "/fretlox-board"}, &out);
    StartOptions overPty;
    overPty.port = QString::fromStdString(boardDevice(out));
    overPty.portGiven = true;
    addLiveRows("on fretlox-board over a pty", playLive(overPty));
    stopProcess(board);
    close(out);

    if (jack.state() != QProcess::NotRunning) {
        jack.terminate();
        if (!jack.waitForFinished(5000)) jack.kill();
        jack.waitForFinished(2000);
    }
}

}  // namespace fretlox::bench
