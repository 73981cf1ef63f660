/*
 * Splits each requested block at the samples where events fall due, plays the events there and
 * lets the strings render the stretch in between.
 */
#include "sound/StringRender.h"

#include <algorithm>

namespace fretlox {

StringRenderer::StringRenderer(std::vector<StringEvent> events) : events_(std::move(events)) {}

void StringRenderer::render(std::span<float> out) {
    size_t done = 0;
    while (done < out.size()) {
        while (next_ < events_.size() && SampleAtUs(events_[next_].atUs) <= position_) strings_.play(events_[next_++]);
        // Up to the sample of the next event, or the end of `out`.
        size_t run = out.size() - done;
        // Never 0, as the loop above has played everything up to position_: at sample 40, an event
        // on sample 100 cuts a run of 512 to 60.
        if (next_ < events_.size())
            run = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(run), SampleAtUs(events_[next_].atUs) - position_));
        strings_.render(out.subspan(done, run));
        done += run;
        position_ += static_cast<int64_t>(run);
    }
}

std::vector<float> RenderStringEvents(std::vector<StringEvent> events, int64_t lengthUs) {
    std::vector<float> samples(static_cast<size_t>(std::max<int64_t>(0, SampleAtUs(lengthUs))));
    StringRenderer renderer(std::move(events));
    renderer.render(samples);
    return samples;
}

}  // namespace fretlox
