#include "sound/GuitarStrings.h"

#include <stk/Twang.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace fretlox {
namespace {

constexpr double kLowestFrequencyHz = 60;  // below string 6 open (82.4 Hz), so every string fits the delay line
constexpr int kLowestPlayablePitch = 36;   // keeps a stray pitch inside the delay line and above 0 Hz
constexpr int kHighestPlayablePitch = 108;
// Loss per trip round the string while it rings: the low E rings for about
// 17 s, the high E at fret 12 for about 2 s, as a steel string roughly does.
constexpr double kRingLoopGain = 0.995;
// A damped string falls by 60 dB in this time, whatever its pitch.
constexpr double kDampFallSeconds = 0.04;
// The pick strikes a little nearer the bridge than the middle.
constexpr double kPluckPosition = 0.3;
// How soft the pick's burst is: the share of each new noise sample let
// through a one-pole low-pass; lower is mellower.
constexpr double kPickBrightness = 0.35;
// Each string's share of full scale: six at once stay clear of clipping.
constexpr float kStringLevel = 0.3f;
// Below this a string is taken to have died away (about -100 dB).
constexpr double kSilent = 1e-5;

double frequencyOf(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

// The library keeps one sample rate for the whole process; every sound here is 44.1 kHz.
void useOurSampleRate() {
    static std::once_flag once;
    std::call_once(once, [] { stk::Stk::setSampleRate(kSampleRate); });
}

}  // namespace

// One string: the library's plucked-string waveguide. A pluck fills the
// string's delay line with the pick's burst at once, so the note sounds from
// the pluck's own sample instead of one period later.
class GuitarStrings::Voice : public stk::Twang {
public:
    explicit Voice(uint32_t seed) : Twang(kLowestFrequencyHz), noise_(seed) {
        setPluckPosition(kPluckPosition);
        setLoopGain(kRingLoopGain);
    }

    void pluck(int pitch) {
        clear();
        // The string's loop is one sample longer than the delay the library
        // sets (its filter reads the line's previous output), which leaves
        // every note flat, the high ones by a quarter of a semitone: ask for
        // the frequency whose loop is one sample shorter.
        const double period = kSampleRate / frequencyOf(std::clamp(pitch, kLowestPlayablePitch, kHighestPlayablePitch));
        setFrequency(kSampleRate / (period - 1.0));
        setLoopGain(kRingLoopGain);
        excite();
        sounding_ = true;
        quietSamples_ = 0;
    }

    void damp() {
        if (!sounding_) return;
        // The gain per trip that loses 60 dB in the damp's time; the library
        // adds a little per hertz to offset its own loop filter.
        const double trips = frequency_ * kDampFallSeconds;
        const double perTrip = std::pow(10.0, -3.0 / trips) - frequency_ * 0.000005;
        setLoopGain(std::clamp(perTrip, 0.0, 0.99));
    }

    void addTo(std::span<float> out) {
        if (!sounding_) return;
        double peak = 0;
        for (float& sample : out) {
            const double v = tick(0.0);
            sample += static_cast<float>(v) * kStringLevel;
            peak = std::max(peak, std::abs(v));
        }
        if (peak >= kSilent) {
            quietSamples_ = 0;
        } else if ((quietSamples_ += out.size()) > kSampleRate / 10) {
            sounding_ = false;
        }
    }

    bool sounding() const { return sounding_; }

    void silence() {
        clear();
        sounding_ = false;
    }

private:
    // A soft burst of noise across one period of the string, without a DC
    // part that would circulate for ever.
    void excite() {
        const auto length = static_cast<size_t>(delayLine_.getDelay());
        if (length < 2) return;
        std::vector<double> burst(length);
        double low = 0, sum = 0;
        for (double& s : burst) {
            low += kPickBrightness * (nextNoise() - low);
            s = low;
            sum += low;
        }
        const double mean = sum / static_cast<double>(length);
        double peak = 0;
        for (double& s : burst) peak = std::max(peak, std::abs(s -= mean));
        if (peak <= 0) return;
        for (size_t k = 0; k < length; ++k) delayLine_.tapIn(burst[k] / peak, length - 1 - k);
    }

    // Our own generator, so the same events always make the same samples.
    double nextNoise() {
        noise_ ^= noise_ << 13;
        noise_ ^= noise_ >> 17;
        noise_ ^= noise_ << 5;
        return static_cast<double>(noise_) / 2147483648.0 - 1.0;
    }

    uint32_t noise_;
    bool sounding_ = false;
    size_t quietSamples_ = 0;
};

GuitarStrings::GuitarStrings() {
    useOurSampleRate();
    for (size_t i = 0; i < voices_.size(); ++i) voices_[i] = std::make_unique<Voice>(0x9E3779B9u * (i + 1));
}

GuitarStrings::~GuitarStrings() = default;

void GuitarStrings::play(const StringEvent& event) {
    if (event.string < 1 || event.string > static_cast<int>(voices_.size())) return;
    Voice& voice = *voices_[static_cast<size_t>(event.string - 1)];
    if (event.kind == StringEvent::Kind::Pluck)
        voice.pluck(event.pitch);
    else
        voice.damp();
}

void GuitarStrings::render(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (const auto& voice : voices_) voice->addTo(out);
}

bool GuitarStrings::quiet() const {
    return std::none_of(voices_.begin(), voices_.end(), [](const auto& v) { return v->sounding(); });
}

void GuitarStrings::silence() {
    for (const auto& voice : voices_) voice->silence();
}

}  // namespace fretlox
