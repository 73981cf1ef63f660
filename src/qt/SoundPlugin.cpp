// The sound plugin's entry point: the live output and "Save sound...",
// built with Qt Multimedia, the string voices and libsndfile.
#include <QWidget>

#include "qt/SoundOutput.h"
#include "qt/SoundSaver.h"
#include "qt/SoundStack.h"

namespace fretlox {
namespace {

class LiveOutput : public LiveSound {
public:
    LiveOutput(WakeClock& clock, std::function<void()> noDevice) : output_(clock) {
        // The output is both the sender and the context, so the connection ends with it and the
        // callback cannot run once this object is gone.
        QObject::connect(&output_, &SoundOutput::noDevice, &output_, std::move(noDevice));
    }
    void setSoundOn(bool on) override { output_.setSoundOn(on); }
    void hear(const std::vector<StringEvent>& events) override { output_.hear(events); }

private:
    SoundOutput output_;
};

class Stack : public SoundStack {
public:
    std::unique_ptr<LiveSound> liveSound(WakeClock& clock, std::function<void()> noDevice) override {
        return std::make_unique<LiveOutput>(clock, std::move(noDevice));
    }
    std::function<void()> soundSaver(QWidget& parent, WakeClock& clock, TuneSource tune) override {
        // The saver makes `parent` its QObject owner, so nothing here deletes it. The returned
        // function holds a bare pointer and must not be called after `parent` is destroyed.
        auto* saver = new SoundSaver(parent, clock, [tune = std::move(tune)]() -> std::optional<SoundSaver::LoadedTune> {
            std::optional<TuneToSave> t = tune ? tune() : std::nullopt;
            if (!t) return std::nullopt;
            return SoundSaver::LoadedTune{std::move(t->song), t->tempoPercent, t->songFile};
        });
        return [saver] { saver->save(); };
    }
};

}  // namespace
}  // namespace fretlox

extern "C" __attribute__((visibility("default"))) fretlox::SoundStack* fretlox_sound_stack() {
    // Built on the first call; later calls return the same object, which the caller must not
    // delete. The function's unmangled name has to match kSoundStackEntry.
    static fretlox::Stack stack;
    return &stack;
}
