/*
 * Renders string events to a WAV file block by block, first the song and then its ring-out.
 * WriteSongSound gets the events by playing the song in virtual time and passes them to
 * WriteStringSound, which renders, fades, writes and reports progress for one block at a time. The
 * file is kept only if the loop ends normally and the commit succeeds.
 */
#include "sound/SongSound.h"

#include <stk/Envelope.h>

#include <algorithm>
#include <vector>

#include "sound/StringRender.h"
#include "sound/WavFile.h"
#include "timeline/SongTimeline.h"

namespace fretlox {
namespace {

// 11025 samples, also the buffer's size: a tail block, 441 samples, must not grow beyond it.
constexpr int64_t kChunkSamples = kSampleRate / 4;
// After the song the file goes on while a string can be heard: until every
// string has died below -60 dBFS, looked at every 10 ms, or else to the
// ring-out's end, over whose last 50 ms what still rings fades away, so the
// file never ends on a cut.
constexpr double kDiedAway = 0.001;
constexpr int64_t kTailBlockSamples = kSampleRate / 100;
constexpr double kFadeOutSeconds = 0.05;

}  // namespace

SongSound WriteSongSound(const Song& song, const std::string& wavPath, int tempoPercent, const SoundProgress& progress) {
    if (song.notes.empty()) return {.why = "the song has no notes"};
    const SongTimeline timeline = PlayInVirtualTime(song, {}, tempoPercent);
    if (!timeline.completed) return {.why = "the song did not play to its end on the simulated board"};
    // The timeline counts in milliseconds, the events in microseconds.
    SongSound result = WriteStringSound(timeline.strings, timeline.lengthMs * 1000, wavPath, progress);
    result.lengthMs = timeline.lengthMs;
    result.plucks = static_cast<int>(timeline.plucks.size());
    return result;
}

SongSound WriteStringSound(const std::vector<StringEvent>& events, int64_t endUs, const std::string& wavPath,
                           const SoundProgress& progress) {
    SongSound result;
    // An event later than the given end moves the end out, so the tail's early stop cannot cut it
    // off.
    for (const StringEvent& e : events) endUs = std::max(endUs, e.atUs);
    const int64_t songEnd = SampleAtUs(endUs);
    const int64_t mostSamples = SampleAtUs(endUs + kRingOutMs * 1000);
    const int64_t fadeFrom = mostSamples - static_cast<int64_t>(kFadeOutSeconds * kSampleRate);

    WavWriter wav;
    if (!wav.open(wavPath, &result.why)) return result;
    StringRenderer renderer(events);
    stk::Envelope fade;
    fade.setValue(1.0);
    std::vector<float> chunk(kChunkSamples);
    while (renderer.position() < mostSamples) {
        // Song chunks are cut at songEnd so that the tail starts right on it: with songEnd at
        // 30000 the blocks end at 11025, 22050, 30000, then 30441.
        const int64_t at = renderer.position();
        const int64_t until = at < songEnd ? std::min(at + kChunkSamples, songEnd)
                                           : std::min(at + kTailBlockSamples, mostSamples);
        const std::span<float> block = std::span(chunk).first(static_cast<size_t>(until - at));
        renderer.render(block);
        for (size_t i = 0; i < block.size(); ++i) {
            // Tested per sample because the fade may start inside a block; it is never reached if
            // the strings die away sooner.
            if (at + static_cast<int64_t>(i) == fadeFrom) {
                fade.setTarget(0.0);
                fade.setTime(kFadeOutSeconds);
            }
            if (at + static_cast<int64_t>(i) >= fadeFrom) block[i] *= static_cast<float>(fade.tick());
        }
        if (!wav.write(block, &result.why)) return result;
        if (progress && !progress(static_cast<double>(renderer.position()) / static_cast<double>(mostSamples))) {
            result.cancelled = true;
            result.why = "cancelled";
            return result;  // the writer throws the part-written file away
        }
        // `at` is the block's start, so a quiet passage within the song does not end the file.
        if (at >= songEnd && renderer.lastPeak() < kDiedAway) break;
    }
    result.soundMs = renderer.position() * 1000 / kSampleRate;
    result.written = wav.commit(&result.why);
    return result;
}

}  // namespace fretlox
