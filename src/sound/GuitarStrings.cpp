#include "sound/GuitarStrings.h"

#include <stk/Asymp.h>
#include <stk/Envelope.h>
#include <stk/OnePole.h>
#include <stk/Twang.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

namespace fretlox {
namespace {

constexpr double kLowestFrequencyHz = 60;  // below string 6 open (82.4 Hz), so every string fits the delay line
constexpr int kLowestPlayablePitch = 36;   // keeps a stray pitch inside the delay line and above 0 Hz
constexpr int kHighestPlayablePitch = 108;
// Loss per trip round the string while it rings: the low E rings for about
// 17 s, the high E at fret 12 for about 2 s, as a steel string roughly does.
constexpr double kRingLoopGain = 0.995;
// A damped string falls by 60 dB in this time, whatever its pitch, smoothly:
// a string whose loop lost that much at one trip would click at it.
constexpr double kDampFallSeconds = 0.04;
// The pick strikes a little nearer the bridge than the middle.
constexpr double kPluckPosition = 0.3;
// How soft the pick's burst is: noise through a chain of one-pole
// low-passes at this corner (together they fall by 3 dB near 1.8 kHz). A
// low string's first trips carry the burst as it is, so a brighter or
// shallower one is heard as a click on top of the note.
constexpr double kPickCornerHz = 6000;
constexpr int kPickPoles = 8;
// The pick pushes the string aside before it lets go: the note comes up
// over this time instead of in one sample, and a string still ringing from
// its last note dies over a little longer as the pick meets it.
constexpr double kPickContactSeconds = 0.001;
constexpr double kPickStopsRingSeconds = 0.004;
// Every pluck peaks here, whatever its string and fret, and the strings
// are mixed at that one level for every song: -6 dBFS.
constexpr double kPluckPeak = 0.5;
// How far ahead a pluck is heard to find its peak: two trips round the
// lowest string, where the peak falls, with room.
constexpr double kPeakSearchSeconds = 0.03;
// Below this a string is taken to have died away (about -110 dBFS).
constexpr double kSilent = 3e-6;

double frequencyOf(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

// The library keeps one sample rate for the whole process; every sound here is 44.1 kHz.
void useOurSampleRate() {
    static std::once_flag once;
    std::call_once(once, [] { stk::Stk::setSampleRate(kSampleRate); });
}

// The library's plucked-string waveguide, with its delay line filled at once.
class PluckedString : public stk::Twang {
public:
    PluckedString() : Twang(kLowestFrequencyHz) {}
    size_t loopLength() const { return static_cast<size_t>(delayLine_.getDelay()); }
    // `shape` comes out first from its front, one sample a tick.
    void fill(const std::vector<double>& shape) {
        const size_t length = shape.size();
        for (size_t k = 0; k < length; ++k) delayLine_.tapIn(shape[k], length - 1 - k);
    }
};

// One note ringing on a string, at the level its pluck was given, through
// the envelope of the pick's contact and the presser's damping.
struct Ring {
    PluckedString string;
    stk::Envelope contact;
    stk::Asymp damping;
    double gain = 0;
    bool on = false;

    double tick() { return string.tick(0.0) * contact.tick() * damping.tick() * gain; }
};

}  // namespace

// One string. A pluck fills the string's delay line with the pick's burst at
// once, so the note sounds from the pluck's own sample instead of one period
// later. A pluck of a string still ringing hands over between two rings, so
// the old note stops under the pick instead of being cut off mid-swing.
class GuitarStrings::Voice {
public:
    explicit Voice(uint32_t seed) : noise_(seed) {
        for (Ring& ring : rings_) {
            ring.string.setPluckPosition(kPluckPosition);
            ring.string.setLoopGain(kRingLoopGain);
        }
    }

    void pluck(int pitch) {
        Ring& old = rings_[current_];
        if (old.on) {
            old.contact.setTarget(0.0);
            old.contact.setTime(kPickStopsRingSeconds);
        }
        current_ ^= 1;
        Ring& ring = rings_[current_];
        ring.string.clear();
        // The string's loop is one sample longer than the delay the library
        // sets (its filter reads the line's previous output), which leaves
        // every note flat, the high ones by a quarter of a semitone: ask for
        // the frequency whose loop is one sample shorter.
        const double period = kSampleRate / frequencyOf(std::clamp(pitch, kLowestPlayablePitch, kHighestPlayablePitch));
        ring.string.setFrequency(kSampleRate / (period - 1.0));
        ring.string.setLoopGain(kRingLoopGain);
        excite(ring.string);
        ring.contact.setValue(0.0);
        ring.contact.setTarget(1.0);
        ring.contact.setTime(kPickContactSeconds);
        ring.damping.setValue(1.0);
        ring.gain = 1.0;
        ring.gain = kPluckPeak / peakAhead(ring);
        ring.on = true;
        sounding_ = true;
        quietSamples_ = 0;
    }

    void damp() {
        if (!sounding_) return;
        Ring& ring = rings_[current_];
        ring.damping.setT60(kDampFallSeconds);
        ring.damping.setTarget(0.0);
    }

    void addTo(std::span<float> out) {
        peak_ = 0;
        if (!sounding_) return;
        for (float& sample : out) {
            double v = 0;
            for (Ring& ring : rings_)
                if (ring.on) v += ring.tick();
            sample += static_cast<float>(v);
            peak_ = std::max(peak_, std::abs(v));
        }
        Ring& old = rings_[current_ ^ 1];
        if (old.on && old.contact.getState() == 0) old.on = false;  // the pick has stopped it
        if (peak_ >= kSilent) {
            quietSamples_ = 0;
        } else if ((quietSamples_ += out.size()) > kSampleRate / 10) {
            silence();
        }
    }

    bool sounding() const { return sounding_; }
    double peak() const { return peak_; }

    void silence() {
        for (Ring& ring : rings_) {
            ring.string.clear();
            ring.on = false;
        }
        sounding_ = false;
        peak_ = 0;
    }

private:
    // A soft burst of noise across one period of the string, without a DC
    // part that would circulate for ever. The noise is filtered as if it
    // went round and round, so the burst's end meets its start without a
    // step that would sound at every trip; it starts where it crosses zero,
    // so neither the onset nor the pluck-position comb's first echo jumps.
    void excite(PluckedString& string) {
        const size_t length = string.loopLength();
        if (length < 2) return;
        std::vector<double> noise(length);
        for (double& s : noise) s = nextNoise();
        std::array<stk::OnePole, kPickPoles> lowPass;
        const double pole = std::exp(-2.0 * std::numbers::pi * kPickCornerHz / kSampleRate);
        for (stk::OnePole& filter : lowPass) filter.setPole(pole);
        std::vector<double> burst(length);
        // Three turns bring the filters to their steady round; the fourth is kept.
        for (int turn = 0; turn < 4; ++turn)
            for (size_t k = 0; k < length; ++k) {
                double s = noise[k];
                for (stk::OnePole& filter : lowPass) s = filter.tick(s);
                burst[k] = s;
            }
        double mean = 0;
        for (const double s : burst) mean += s / static_cast<double>(length);
        for (double& s : burst) s -= mean;
        size_t start = 0;
        double nearest = std::abs(burst[0]);
        for (size_t k = 0; k < length; ++k) {
            const double next = burst[(k + 1) % length];
            if ((burst[k] <= 0) != (next <= 0) && std::abs(next) < nearest) {
                nearest = std::abs(next);
                start = (k + 1) % length;
            }
        }
        std::rotate(burst.begin(), burst.begin() + static_cast<long>(start), burst.end());
        string.fill(burst);
    }

    // The loudest the note will be over its first trips, heard on a copy of it.
    static double peakAhead(const Ring& ring) {
        Ring probe = ring;
        double peak = 0;
        for (int i = 0; i < static_cast<int>(kPeakSearchSeconds * kSampleRate); ++i)
            peak = std::max(peak, std::abs(probe.tick()));
        return peak > 0 ? peak : 1.0;
    }

    // Our own generator, so the same events always make the same samples.
    double nextNoise() {
        noise_ ^= noise_ << 13;
        noise_ ^= noise_ >> 17;
        noise_ ^= noise_ << 5;
        return static_cast<double>(noise_) / 2147483648.0 - 1.0;
    }

    std::array<Ring, 2> rings_;
    size_t current_ = 0;
    uint32_t noise_;
    bool sounding_ = false;
    size_t quietSamples_ = 0;
    double peak_ = 0;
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

double GuitarStrings::lastPeak() const {
    double sum = 0;
    for (const auto& voice : voices_) sum += voice->peak();
    return sum;
}

void GuitarStrings::silence() {
    for (const auto& voice : voices_) voice->silence();
}

}  // namespace fretlox
