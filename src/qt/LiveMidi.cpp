/*
 * Opens one MIDI input and one output through RtMidi, trying each compiled-in system in the order
 * of kSystems until one takes the port. Incoming bytes arrive on RtMidi's thread in delivered(),
 * which stamps the time and queues a copy, so the message() signal and the counters behind
 * connectionText() are handled on this object's thread. Outgoing notes all pass through
 * sendNote(), fed by sendStrings() or by sendPlayed(). Both opening methods collect errors in
 * error_, which must be cleared before each attempt because an empty string there means success.
 */
#include "qt/LiveMidi.h"

#include <RtMidi.h>

#include <QMetaObject>
#include <QTimer>
#include <algorithm>

namespace fretlox {

// Port numbers hold only for the system `midi` was made with, so the result must be used on the
// same object. An empty `holds` matches the first port not ruled out by `without`, which is why
// openInput() calls this with a named source only.
std::optional<unsigned> MidiPortNamed(RtMidi& midi, const QString& holds, const QString& without) {
    for (unsigned i = 0; i < midi.getPortCount(); ++i) {
        const QString name = QString::fromStdString(midi.getPortName(i));
        if (name.contains(holds, Qt::CaseInsensitive) &&
            (without.isEmpty() || !name.contains(without, Qt::CaseInsensitive)))
            return i;
    }
    return std::nullopt;
}

namespace {

// The sequencer first: it needs no server and every MIDI program on Linux
// finds it; JACK where the machine has no sequencer, or the server runs.
const RtMidi::Api kSystems[] = {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK};

QString systemName(RtMidi::Api api) { return api == RtMidi::UNIX_JACK ? "JACK" : "the ALSA sequencer"; }

// Asked for a system it was built without, RtMidi goes on to try the others, and systemName()
// would then name the wrong one.
bool compiled(RtMidi::Api api) {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api a : apis)
        if (a == api) return true;
    return false;
}

// RtMidi hands its errors here instead of throwing them or printing them:
// a port that did not open is known by the words kept, not by isPortOpen(),
// which a virtual port never sets.
void keep(RtMidiError::Type, const std::string& text, void* kept) {
    auto* words = static_cast<std::string*>(kept);
    // The first error stays, so a later one that merely follows from it does not hide the cause.
    // The type is not looked at: a warning fails the opening too.
    if (words->empty()) *words = text;
}

}  // namespace

LiveMidi::LiveMidi(QObject* parent) : QObject(parent) {}

LiveMidi::~LiveMidi() {
    closeInput();
    out_.reset();
}

// Any open input is closed first, so a failed call leaves none open. A port counts as open only
// once it is moved into in_; until then `in` owns it, and a failed attempt is destroyed before the
// next system is tried.
bool LiveMidi::openInput(const QString& source, QString* why) {
    closeInput();
    QStringList failures;
    for (RtMidi::Api api : kSystems) {
        if (!compiled(api)) continue;
        try {
            auto in = std::make_unique<RtMidiIn>(api, kMidiInName);
            error_.clear();
            // Errors in the constructor above come before this callback is set and are thrown, so
            // the loop needs both the catch and the check of error_.
            in->setErrorCallback(&keep, &error_);
            // Clock, active sensing and system exclusive play nothing.
            in->ignoreTypes(true, true, true);
            // Set before the port opens, so that no early message lands in RtMidi's own queue,
            // which is not read here.
            in->setCallback(&LiveMidi::delivered, this);
            missing_.clear();
            source_.clear();
            std::optional<unsigned> found;
            if (!source.isEmpty()) {
                // Leaving out the console's own output keeps a source given as "fretlox" from
                // matching "Fretlox out" and feeding the robot's notes back in.
                found = MidiPortNamed(*in, source, kMidiOutName);
                if (found)
                    source_ = QString::fromStdString(in->getPortName(*found));
                else
                    missing_ = source;
            }
            // openPort() connects to the source found; openVirtualPort() makes a port that waits
            // for others to connect, which is also what happens when the named source is missing.
            if (found)
                in->openPort(*found, kMidiInName);
            else
                in->openVirtualPort(kMidiInName);
            if (!error_.empty()) {
                failures << systemName(api) + ": " + QString::fromStdString(error_);
                continue;
            }
            in_ = std::move(in);
            inSystem_ = systemName(api);
            heard_ = 0;
            return true;
        } catch (const RtMidiError& error) {
            failures << systemName(api) + ": " + QString::fromStdString(error.getMessage());
        }
    }
    if (why)
        *why = "Live MIDI could not open the MIDI input \"" + QString(kMidiInName) + "\": " +
               (failures.isEmpty() ? QString("no MIDI system is built in") : failures.join("; ")) +
               ". Start a JACK server (for example jackd -d dummy, or with your sound card) or load the "
               "ALSA sequencer (modprobe snd-seq), then tick Live MIDI again.";
    return false;
}

void LiveMidi::closeInput() {
    if (!in_) return;
    // The callback goes first, so nothing more is delivered while the port is being closed and
    // freed.
    in_->cancelCallback();
    in_->closePort();
    in_.reset();
    source_.clear();
    missing_.clear();
}

bool LiveMidi::openOutput(QString* why) {
    if (out_) return true;
    QStringList failures;
    for (RtMidi::Api api : kSystems) {
        if (!compiled(api)) continue;
        try {
            auto out = std::make_unique<RtMidiOut>(api, kMidiOutName);
            error_.clear();
            out->setErrorCallback(&keep, &error_);
            out->openVirtualPort(kMidiOutName);
            if (!error_.empty()) {
                failures << systemName(api) + ": " + QString::fromStdString(error_);
                continue;
            }
            out_ = std::move(out);
            outSystem_ = systemName(api);
            return true;
        } catch (const RtMidiError& error) {
            failures << systemName(api) + ": " + QString::fromStdString(error.getMessage());
        }
    }
    if (why) *why = "\"" + QString(kMidiOutName) + "\" could not open: " + failures.join("; ");
    return false;
}

void LiveMidi::sendNote(int pitch, bool on) {
    // A MIDI data byte has seven bits; a pitch outside 0 to 127 would spoil the message, so it is
    // dropped.
    if (!out_ || pitch < 0 || pitch > 127) return;
    const unsigned char bytes[3] = {static_cast<unsigned char>(on ? 0x90 : 0x80), static_cast<unsigned char>(pitch),
                                    static_cast<unsigned char>(on ? 100 : 0)};
    out_->sendMessage(bytes, sizeof bytes);
}

void LiveMidi::sendStrings(const std::vector<StringEvent>& events) {
    if (!out_) return;
    for (const StringEvent& e : events) {
        // Zero means the string is silent. Pluck 64 and then 67 on one string sends on 64, off 64,
        // on 67; a damp then sends off 67 and stores 0. A muted pluck ends the old note and starts
        // none.
        int& sounding = outSounding_[static_cast<size_t>(std::clamp(e.string, 0, 6))];
        if (sounding) sendNote(sounding, false);
        sounding = e.kind == StringEvent::Kind::Pluck && !e.muted ? e.pitch : 0;
        if (sounding) sendNote(sounding, true);
    }
}

void LiveMidi::sendPlayed(const CommandFrame& frame, const RobotBelief& belief, int pluckAfterMs) {
    if (!out_) return;
    // The tracker is told of the frame now, in sending order, even when its notes go out later.
    // With the output closed it is not told at all.
    const std::vector<PlayedNote> notes = played_.frameSent(frame, belief);
    const auto send = [this, notes] {
        for (const PlayedNote& n : notes) sendNote(n.pitch, n.on);
    };
    // One note-on delays the whole batch, so a note-off listed before it still goes out just ahead
    // of it. The lambda carries its own copy of the notes, and with `this` as context the timer
    // does not fire once the object is gone.
    if (std::any_of(notes.begin(), notes.end(), [](const PlayedNote& n) { return n.on; }))
        QTimer::singleShot(pluckAfterMs, Qt::PreciseTimer, this, send);
    else
        send();
}

QString LiveMidi::connectionText() const {
    if (!in_) return out_ ? "MIDI: \"" + QString(kMidiOutName) + "\" open on " + outSystem_ : QString();
    QString text = "MIDI in: \"" + QString(kMidiInName) + "\" on " + inSystem_;
    if (!source_.isEmpty())
        text += ", connected to \"" + source_ + "\"";
    else if (!missing_.isEmpty())
        text += "; no source named \"" + missing_ + "\": connect one with aconnect or a JACK patchbay";
    else
        text += ": connect a keyboard or a sequencer to it (aconnect, a JACK patchbay)";
    // lastChannel_ means something only after a channel message has been counted; openInput() sets
    // heard_ back to 0, which hides the channel of an earlier connection.
    if (heard_ > 0)
        text += "; messages coming in, the last on channel " + QString::number(lastChannel_);
    if (out_) text += ". Out: \"" + QString(kMidiOutName) + "\"";
    return text;
}

// On the MIDI system's own thread: the bytes are handed to the event thread.
void LiveMidi::delivered(double, std::vector<unsigned char>* bytes, void* self) {
    auto* midi = static_cast<LiveMidi*>(self);
    // Taken before queuing, so that the wait for the event thread counts as part of the console's
    // delay. It is atomic because lastArrival() may read it from another thread.
    midi->arrivedTicks_ = std::chrono::steady_clock::now().time_since_epoch().count();
    // The vector belongs to RtMidi and is good only during this call, so the queued lambda needs
    // its own bytes.
    std::vector<uint8_t> copy(bytes->begin(), bytes->end());
    QMetaObject::invokeMethod(
        midi,
        [midi, copy = std::move(copy)] {
            // Status bytes from 0xF0 up carry no channel, so they are passed on but not counted.
            // For 0x93 the low half is 3, shown as channel 4.
            if (!copy.empty() && (copy[0] & 0xF0) != 0xF0) {
                ++midi->heard_;
                midi->lastChannel_ = (copy[0] & 0x0F) + 1;
            }
            emit midi->message(copy);
        },
        Qt::QueuedConnection);
}

}  // namespace fretlox
