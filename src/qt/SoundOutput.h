// The simulated robot heard live: the board's plucks and damps, as the link
// hands them on, rendered by the six string voices and pushed into an audio
// sink as soon as they happen.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "qt/WakeClock.h"
#include "sim/SimulatedBoard.h"
#include "sound/GuitarStrings.h"

class QAudioSink;
class QIODevice;

namespace fretlox {

class SoundOutput : public QObject {
    Q_OBJECT
public:
    // Plays on the machine's default output device, once sound is switched
    // on; the sink is topped up on `clock`.
    explicit SoundOutput(WakeClock& clock, QObject* parent = nullptr);
    // Plays into `device` instead, which has `bytesFree()` bytes of room at a
    // time, as a sink does: for measuring what reaches the sink, and when.
    SoundOutput(QIODevice& device, std::function<qint64()> bytesFree, WakeClock& clock, QObject* parent = nullptr);
    ~SoundOutput() override;

    // Switched off, nothing is rendered and the device is let go; switched on,
    // the device is opened, and when there is none, noDevice() says so once.
    void setSoundOn(bool on);
    bool soundOn() const { return on_; }
    // True while a device takes the samples.
    bool playing() const { return out_ != nullptr; }

    void hear(const std::vector<StringEvent>& events);

signals:
    void noDevice();

private:
    bool open();
    void close();
    void pump();
    void onTopUp();
    qint64 room() const;

    GuitarStrings strings_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* out_ = nullptr;
    QIODevice* fixedDevice_ = nullptr;
    std::function<qint64()> fixedRoom_;
    WakeClock& clock_;
    std::unique_ptr<WakeClock::Alarm> topUp_;
    WakeClock::time_point topUpDue_{};
    std::vector<float> block_;
    std::vector<int16_t> pcm_;
    bool on_ = false;
    bool toldNoDevice_ = false;
};

}  // namespace fretlox
