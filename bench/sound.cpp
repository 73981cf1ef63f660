// The live sound: from the pluck to the samples handed to the sink.
#include "parts.h"

#include <QEventLoop>
#include <QIODevice>
#include <QTimer>

#include "bench.h"
#include "qt/SimulatedLink.h"
#include "qt/SoundOutput.h"

namespace fretlox::bench {

namespace {

// Stands in for an audio sink: it holds 40 ms, plays them out at 44.1 kHz
// (its clock stalls when it runs dry, as a sink's does) and notes when each
// write came, in the link's time, and which samples it carried.
class PacedSink : public QIODevice {
public:
    explicit PacedSink(const SimulatedLink& link) : link_(link) { open(QIODevice::WriteOnly); }
    qint64 room() {
        const int64_t now = link_.nowUs();
        if (written_ > played_) played_ = std::min(written_, played_ + (now - lastUs_) * kSampleRate / 1000000);
        lastUs_ = now;
        return (kHeldSamples - (written_ - played_)) * 2;
    }
    int64_t samplesWritten() const { return written_; }
    // When the write that carried this sample came, in the link's microseconds.
    int64_t handedUs(int64_t sample) const {
        for (const auto& [upTo, atUs] : writes_)
            if (sample < upTo) return atUs;
        return -1;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 bytes) override {
        room();
        written_ += bytes / 2;
        writes_.push_back({written_, link_.nowUs()});
        return bytes;
    }

private:
    static constexpr int64_t kHeldSamples = kSampleRate * 40 / 1000;
    const SimulatedLink& link_;
    int64_t written_ = 0, played_ = 0, lastUs_ = 0;
    std::vector<std::pair<int64_t, int64_t>> writes_;  // samples written after it, when
};
}  // namespace

// The picker swings across the string again and again on the in-process
// board, in real time, with the sound on: from the pluck (and from the pick
// frame) to the write that hands its first samples to the sink.
void benchLiveSound() {
    SimulatedLink link;
    PacedSink sink(link);
    SoundOutput sound(sink, [&] { return sink.room(); }, WakeClock::system());
    sound.setSoundOn(true);
    struct Pluck {
        int64_t frameUs, atUs, firstSample;
        bool rightwards;
    };
    std::vector<Pluck> plucks;
    int64_t lastFrameUs = 0;
    bool rightwards = false;
    link.setStringHandler([&](const std::vector<StringEvent>& events) {
        for (const StringEvent& e : events)
            if (e.kind == StringEvent::Kind::Pluck)
                plucks.push_back({lastFrameUs, e.atUs, sink.samplesWritten(), rightwards});
        sound.hear(events);
    });
    link.write({1, 6, 1, 1, 1, 1, 1, 0});  // drivers on
    constexpr int kSwings = 120;
    int swings = 0;
    QTimer swing;
    QEventLoop loop;
    QObject::connect(&swing, &QTimer::timeout, [&] {
        if (swings == kSwings) return loop.quit();
        lastFrameUs = link.nowUs();
        rightwards = swings % 2 == 0;
        // 29 steps right across the string, then back: a pluck each way.
        link.write({63, 6, 9, 1, 30, uint8_t(rightwards ? 8 : 1), 1, 0});
        ++swings;
    });
    swing.start(170);
    loop.exec();
    std::vector<double> fromPluck, fromFrame;
    for (const Pluck& p : plucks) {
        const int64_t handed = sink.handedUs(p.firstSample);
        if (handed < 0) continue;
        fromPluck.push_back((handed - p.atUs) / 1000.0);
        // Swinging right, the picker meets the string 3 steps out; back, 27.
        if (p.rightwards) fromFrame.push_back((handed - p.frameUs) / 1000.0);
    }
    const double p99 = percentile(fromPluck, 0.99);
    addRow("Live sound: pluck to samples handed to the sink (median / p99 ms)",
           formatFigures("%.2f / %.2f", median(fromPluck), p99),
           formatFigures("from the pick frame: %.1f / %.1f, of which the line and the swing to the string take 18.3",
                         median(fromFrame), percentile(fromFrame, 0.99)),
           "< 30", p99 < 30 && fromPluck.size() + 2 >= kSwings);
}
}  // namespace fretlox::bench
