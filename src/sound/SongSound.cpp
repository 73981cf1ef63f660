#include "sound/SongSound.h"

#include <algorithm>
#include <vector>

#include "sound/StringRender.h"
#include "sound/WavFile.h"
#include "timeline/SongTimeline.h"

namespace fretlox {
namespace {

constexpr size_t kChunkSamples = kSampleRate / 4;

}  // namespace

SongSound WriteSongSound(const Song& song, const std::string& wavPath, int tempoPercent, const SoundProgress& progress) {
    SongSound result;
    if (song.notes.empty()) {
        result.why = "the song has no notes";
        return result;
    }
    const SongTimeline timeline = PlayInVirtualTime(song, {}, tempoPercent);
    if (!timeline.completed) {
        result.why = "the song did not play to its end on the simulated board";
        return result;
    }
    result.lengthMs = timeline.lengthMs;
    result.plucks = static_cast<int>(timeline.plucks.size());
    int64_t endUs = timeline.lengthMs * 1000;
    for (const StringEvent& e : timeline.strings) endUs = std::max(endUs, e.atUs);
    const int64_t totalSamples = SampleAtUs(endUs + kRingOutMs * 1000);
    result.soundMs = totalSamples * 1000 / kSampleRate;

    WavWriter wav;
    if (!wav.open(wavPath, &result.why)) return result;
    StringRenderer renderer(timeline.strings);
    std::vector<float> chunk(kChunkSamples);
    while (renderer.position() < totalSamples) {
        const auto n = static_cast<size_t>(std::min<int64_t>(kChunkSamples, totalSamples - renderer.position()));
        renderer.render(std::span(chunk).first(n));
        if (!wav.write(std::span(chunk).first(n), &result.why)) return result;
        if (progress && !progress(static_cast<double>(renderer.position()) / static_cast<double>(totalSamples))) {
            result.cancelled = true;
            result.why = "cancelled";
            return result;  // the writer throws the part-written file away
        }
    }
    result.written = wav.commit(&result.why);
    return result;
}

}  // namespace fretlox
