#include "qt/SoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>
#include <cmath>

namespace fretlox {
namespace {

constexpr auto kTopUpEvery = std::chrono::milliseconds(5);
// What the sink holds: enough to ride out a busy event loop, little enough
// that a pluck is not held up behind the ring of the notes before it.
constexpr int kSinkBufferMs = 40;
constexpr qint64 kBytesPerSample = 2;
// At most this much in one write, a sink that claims a great deal of room notwithstanding.
constexpr qint64 kMostSamplesAtOnce = kSampleRate / 10;

QAudioFormat ourFormat() {
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

}  // namespace

// The top-ups keep to their 5 ms on an exact wake-up: a late one leaves the
// sink that much nearer to running dry.
SoundOutput::SoundOutput(WakeClock& clock, QObject* parent)
    : QObject(parent), clock_(clock), topUp_(clock.alarm(WakeClock::Precision::Exact, [this] { onTopUp(); })) {}

SoundOutput::SoundOutput(QIODevice& device, std::function<qint64()> bytesFree, WakeClock& clock, QObject* parent)
    : SoundOutput(clock, parent) {
    fixedDevice_ = &device;
    fixedRoom_ = std::move(bytesFree);
}

SoundOutput::~SoundOutput() { close(); }

void SoundOutput::setSoundOn(bool on) {
    if (on == on_) return;
    on_ = on;
    if (!on) {
        close();
        strings_.silence();
        return;
    }
    if (!open() && !toldNoDevice_) {
        toldNoDevice_ = true;
        emit noDevice();
    }
}

bool SoundOutput::open() {
    if (fixedDevice_) {
        out_ = fixedDevice_;
        return true;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(ourFormat())) return false;
    sink_ = std::make_unique<QAudioSink>(device, ourFormat());
    sink_->setBufferSize(kSampleRate * kBytesPerSample * kSinkBufferMs / 1000);
    out_ = sink_->start();
    if (!out_ || sink_->error() == QAudio::OpenError || sink_->error() == QAudio::FatalError) {
        sink_.reset();
        out_ = nullptr;
        return false;
    }
    // A device that goes away mid-session (unplugged, its server stopped)
    // silences the robot; the console carries on.
    connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state != QAudio::StoppedState || !sink_) return;
        if (sink_->error() != QAudio::IOError && sink_->error() != QAudio::FatalError) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                close();
                if (!toldNoDevice_) {
                    toldNoDevice_ = true;
                    emit noDevice();
                }
            },
            Qt::QueuedConnection);
    });
    return true;
}

void SoundOutput::close() {
    topUp_->cancel();
    out_ = nullptr;
    if (sink_) {
        sink_->disconnect(this);
        sink_->reset();
        sink_.reset();
    }
}

void SoundOutput::hear(const std::vector<StringEvent>& events) {
    if (!out_) return;
    for (const StringEvent& event : events) strings_.play(event);
    // The pluck goes out in this very write, not at the next top-up.
    pump();
    if (!strings_.quiet() && !topUp_->armed()) {
        topUpDue_ = clock_.now() + kTopUpEvery;
        topUp_->wakeAt(topUpDue_);
    }
}

// The top-ups keep their 5 ms steps from the first, whatever a pump costs;
// an event loop held up past a whole step tops up once, then 5 ms later.
void SoundOutput::onTopUp() {
    pump();
    if (!out_ || strings_.quiet()) return;
    topUpDue_ += kTopUpEvery;
    if (topUpDue_ < clock_.now()) topUpDue_ = clock_.now() + kTopUpEvery;
    topUp_->wakeAt(topUpDue_);
}

qint64 SoundOutput::room() const {
    if (fixedRoom_) return fixedRoom_();
    return sink_ ? sink_->bytesFree() : 0;
}

void SoundOutput::pump() {
    if (!out_) return;
    const qint64 samples = std::min(room() / kBytesPerSample, kMostSamplesAtOnce);
    if (samples > 0) {
        block_.resize(static_cast<size_t>(samples));
        pcm_.resize(static_cast<size_t>(samples));
        strings_.render(block_);
        std::transform(block_.begin(), block_.end(), pcm_.begin(), [](float s) {
            return static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        });
        out_->write(reinterpret_cast<const char*>(pcm_.data()), samples * kBytesPerSample);
    }
    // Once every string has died away the sink may run dry and rest; the
    // next pluck wakes it.
    if (strings_.quiet()) topUp_->cancel();
}

}  // namespace fretlox
