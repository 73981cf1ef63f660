/*
 * Plays live keys and fretboard clicks on one mechanism, one note at a time. noteOn() and playAt()
 * pass a note to offer(), which starts it or leaves it in waiting_. From start() it goes through a
 * lift if needed, move(), a press if needed and pick(), each step resumed by the report of the one
 * before: liftReported(), joined(), pressed(), plucked(). free() ends it and takes up the waiting
 * note. stand_ must follow the strokes sent, since places and times are worked out from it.
 */
#include "core/live/LivePlayer.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/motion/Strokes.h"

namespace fretlox {

namespace {

constexpr int kLowestKey = 0;
constexpr int kHighestKey = 127;

std::string placeText(Place place) {
    return (place.fret == 0 ? std::string("the open string ") : "fret " + std::to_string(place.fret) + ", string ") +
           std::to_string(place.string);
}

std::string octavesText(int shift) {
    // The shift is a whole number of octaves: -24 gives "two octaves down", 60 gives "5 octaves
    // up".
    const int octaves = std::abs(shift) / 12;
    static const char* const kCounts[] = {"", "an octave", "two octaves", "three octaves", "four octaves"};
    const std::string count = octaves < 5 ? kCounts[octaves] : std::to_string(octaves) + " octaves";
    return count + (shift > 0 ? " up" : " down");
}

}  // namespace

void LivePlayer::homed() {
    drop();
    stand_ = LiveStand{{1, 1}, false, true, true};
}

void LivePlayer::ready() {
    // At an open string there is no fret to press, and a presser already off its top needs no
    // readying.
    if (busy_ || !stand_.presserTop || stand_.pressed || stand_.at.fret == 0 || !planner_) return;
    busy_ = true;
    readying_ = true;
    // A note that comes meanwhile is timed from here, with the time to a pluck standing in for the
    // press and lift.
    freeAtMs_ = static_cast<double>(timers_.nowMs()) + planner_->pluckAfterMs(stand_, stand_.at);
    PressStroke(wire_);
    pressPending_ = true;
}

// Reports of strokes still out find these flags clear and do nothing. sustained_ is left alone, as
// it follows the pedal and not the robot.
void LivePlayer::drop() {
    timers_.stop(TimerId::LiveSwing);
    busy_ = false;
    readying_ = false;
    current_.reset();
    waiting_.reset();
    pressPending_ = false;
    liftAwaited_ = false;
    liftOut_ = false;
    silenced_ = false;
    dampAfter_ = false;
    releasedUnderPedal_.clear();
    sounding_.reset();
}

void LivePlayer::message(const LiveMessage& message, bool initialised) {
    if (options_.channel != 0 && message.channel != options_.channel) return;
    // Transposed before the kinds part, so a note-off carries the same key as its note-on.
    const int key = message.key + options_.transposeSemitones;
    switch (message.kind) {
        case LiveMessage::Kind::NoteOn: noteOn(key, initialised); break;
        case LiveMessage::Kind::NoteOff: noteOff(key); break;
        case LiveMessage::Kind::Sustain: sustain(message.held); break;
        case LiveMessage::Kind::AllNotesOff: silence(); break;
    }
}

void LivePlayer::noteOn(int key, bool initialised) {
    if (!initialised) {
        show("Live MIDI: home the robot (Initialize) before playing; key " + std::to_string(key) +
             " was not played");
        return;
    }
    if (!planner_) return;
    // Out of the neck's reach, the key is played in the nearest octave that
    // has a place, the higher first, and the operator is told.
    std::optional<int> shift;
    // Key 30 is tried as 30, then 42, 18, 54, 6 and so on. A transposed key may itself lie outside
    // 0..127: 130 is skipped, then 142, then 118 is tried.
    for (int octave = 0; octave <= kHighestKey / 12 && !shift; ++octave)
        for (int sign : {1, -1}) {
            const int moved = key + sign * 12 * octave;
            if (moved >= kLowestKey && moved <= kHighestKey && !planner_->placesOf(moved).empty()) {
                shift = moved - key;
                break;
            }
        }
    if (!shift) {
        show("Key " + std::to_string(key) + " has no place on the guitar in any octave; not played");
        return;
    }
    Note note{key + *shift, key, {}, timers_.nowMs(), {}};
    if (*shift != 0)
        note.transposed = "key " + std::to_string(key) + " played " + octavesText(*shift) + " as " +
                          std::to_string(key + *shift);
    offer(std::move(note));
}

// The key of -1 makes offer() and free() keep the place as given and skip the late limit, so a
// click plays however long it waited.
void LivePlayer::playAt(Place place, bool initialised) {
    if (!initialised) {
        show("Live MIDI: home the robot (Initialize) before playing");
        return;
    }
    // No note-off names a click.
    offer(Note{-1, std::numeric_limits<int>::min(), place, timers_.nowMs(), {}});
}

std::optional<LivePlayer::Choice> LivePlayer::choose(int key, const LiveStand& from, double startMs) const {
    std::optional<Choice> best;
    for (Place place : planner_->placesOf(key)) {
        const double pluckMs = startMs + planner_->pluckAfterMs(from, place);
        // On a tie the place listed first wins.
        if (!best || pluckMs < best->pluckMs) best = Choice{place, pluckMs};
    }
    return best;
}

// Where the robot will stand once the note under way is played.
LiveStand LivePlayer::standAfter(const Note& note) const {
    // start() has already set pickRight for this note's stroke, so the one after it goes the other
    // way. The presser is still at its top only if it was there and this note is open.
    return LiveStand{note.place, note.place.fret != 0, !stand_.pickRight, stand_.presserTop && note.place.fret == 0};
}

LiveStand LivePlayer::expected() const {
    if (current_) return standAfter(*current_);
    // Readying ends with the presser lifted just clear of the string, no longer at its top.
    if (readying_) return LiveStand{stand_.at, false, stand_.pickRight, false};
    return stand_;
}

// The note plays now if the robot is free, or waits for it, replacing the
// one waiting; either way it must be plucked within the limit.
void LivePlayer::offer(Note note) {
    const double nowMs = static_cast<double>(timers_.nowMs());
    if (note.key >= 0) {
        const LiveStand from = expected();
        // With now at 1000, the robot free at 1200 and 150 ms to the pluck, the note sounds at
        // 1350: 350 ms late, so a limit of 300 drops it. The estimate may have passed already,
        // hence the max.
        const double startMs = busy_ ? std::max(nowMs, freeAtMs_) : nowMs;
        const std::optional<Choice> choice = choose(note.key, from, startMs);
        // A note dropped here leaves the one already waiting in its place.
        if (!choice || tooLate(note, *choice)) return;
        note.place = choice->place;
    }
    if (busy_)
        waiting_ = std::move(note);
    else
        start(std::move(note));
}

bool LivePlayer::tooLate(const Note& note, const Choice& choice) {
    const double lateMs = choice.pluckMs - static_cast<double>(note.arrivedMs);
    // A note exactly at the limit is still played.
    if (lateMs <= options_.lateLimitMs) return false;
    ++dropped_;
    show("Key " + std::to_string(note.key) + " dropped: the robot would pluck it " +
         std::to_string(std::lround(lateMs)) + " ms after its note-on, over the " +
         std::to_string(options_.lateLimitMs) + " ms limit (" + std::to_string(dropped_) + " dropped)");
    return true;
}

void LivePlayer::start(Note note) {
    busy_ = true;
    // Overwrites a damping still owed to the note before, and takes over a note-off that came
    // while this note waited.
    dampAfter_ = note.damp;
    // The note before is lifted off or plucked anew: its note-off damps nothing more.
    sounding_.reset();
    // Struck again, the key is held again, so the pedal's release must not damp it.
    releasedUnderPedal_.erase(note.sent);
    stand_.pickRight = picker_.side() == PickSide::Left;
    view_.edit().manualPosition = {note.place.fret, note.place.string};
    current_ = std::move(note);
    const Place to = current_->place;
    if (liftOut_) {
        // The damping lift is still rising: the move waits for its report.
        liftAwaited_ = true;
        return;
    }
    // Nothing moves across or along the strings while the presser touches one.
    if (stand_.pressed && (to.fret != stand_.at.fret || to.string != stand_.at.string)) {
        LiftStroke(wire_, liftSteps_);
        stand_.pressed = false;
        liftAwaited_ = true;
        return;
    }
    move();
}

void LivePlayer::move() {
    // When nothing moves, as for the same place again, no arrival will be reported, so joined() is
    // called from here.
    switch (join_.PlanMove(stand_.at, current_->place)) {
        case MoveOutcome::NothingMoves:
        case MoveOutcome::Joined: joined(); break;
        case MoveOutcome::Moving: break;
    }
}

// Standing on the note's place: an open string is plucked as it is, a fret
// is pressed first unless the presser holds it already.
void LivePlayer::joined() {
    if (!current_) return;
    // Changed only on arrival, since move() needs the old place to plan from.
    stand_.at = current_->place;
    if (stand_.at.fret != 0 && !stand_.pressed) {
        PressStroke(wire_);
        pressPending_ = true;
        return;
    }
    pick();
}

void LivePlayer::pressed() {
    if (!pressPending_) return;
    pressPending_ = false;
    stand_.pressed = true;
    stand_.presserTop = false;
    if (readying_) {
        readying_ = false;
        LiftStroke(wire_, liftSteps_);
        stand_.pressed = false;
        // Set before free(), which may start a waiting note at once: start() must see the lift and
        // hold the move until its report.
        liftOut_ = true;
        free();
        return;
    }
    // The press was reported before the move ended; joined() will find the string pressed and pick
    // then.
    if (join_.moving()) return;
    pick();
}

void LivePlayer::pick() {
    // Silenced on its way, the note ends here unplucked, and free() does the lift that silence()
    // asked for.
    if (silenced_) {
        silenced_ = false;
        free();
        return;
    }
    Note& note = *current_;
    note.picked = true;
    const double nowMs = static_cast<double>(timers_.nowMs());
    const double pluckMs = nowMs + planner_->pluckAfterPickMs();
    freeAtMs_ = pluckMs + planner_->freeAfterPluckMs(stand_.pickRight);
    sounding_ = note.sent;
    std::string text = note.key >= 0 ? "Key " + std::to_string(note.key) + " at " + placeText(note.place)
                                     : "Played at " + placeText(note.place);
    // Arrived at 1000, picked at 1180 with 20 ms from pick to sound, it reads 200 ms.
    text += ": " + std::to_string(std::lround(pluckMs - static_cast<double>(note.arrivedMs))) +
            " ms from note-on to pluck";
    if (!note.transposed.empty()) text += " (" + note.transposed + ")";
    show(text);
    picker_.DoPick();
}

// The picker has swung: home again after a left pick (its 112 is in); a swing
// to the right reports nothing, so its time is waited.
void LivePlayer::plucked() {
    if (!busy_) return;
    if (picker_.side() == PickSide::Right) {
        timers_.arm(TimerId::LiveSwing, swingMs_);
        return;
    }
    free();
}

void LivePlayer::swingOver() {
    timers_.stop(TimerId::LiveSwing);
    if (busy_) free();
}

void LivePlayer::free() {
    busy_ = false;
    current_.reset();
    // Read from the picker again, since a silenced note never swung it.
    stand_.pickRight = picker_.side() == PickSide::Left;
    if (waiting_) {
        Note next = std::move(*waiting_);
        waiting_.reset();
        // Its limit counts from its own note-on, and the robot's way there is
        // known exactly now.
        const std::optional<Choice> choice =
            next.key >= 0 ? choose(next.key, stand_, static_cast<double>(timers_.nowMs())) : std::nullopt;
        // A waiting note that has become too late falls through, so the damping and the idle
        // report below still happen.
        if (next.key < 0 || (choice && !tooLate(next, *choice))) {
            if (choice) next.place = choice->place;
            start(std::move(next));
            return;
        }
    }
    // Damping comes first: a lift sent here keeps idle() false, and becameIdle then waits for
    // liftReported().
    if (dampAfter_) damp();
    if (idle() && becameIdle) becameIdle();
}

void LivePlayer::damp() {
    // A lift now would fall between the strokes of the note under way, so free() does it later.
    if (busy_) {
        dampAfter_ = true;
        return;
    }
    dampAfter_ = false;
    sounding_.reset();
    if (!stand_.pressed || stand_.at.fret == 0) return;
    LiftStroke(wire_, liftSteps_);
    stand_.pressed = false;
    liftOut_ = true;
}

void LivePlayer::liftReported() {
    // A note is held up by this lift, whether it was sent for the note or for damping, so both
    // flags end together.
    if (liftAwaited_) {
        liftAwaited_ = false;
        liftOut_ = false;
        move();
        return;
    }
    if (!liftOut_) return;
    liftOut_ = false;
    if (idle() && becameIdle) becameIdle();
}

void LivePlayer::noteOff(int key) {
    const bool ours = (waiting_ && waiting_->sent == key) || (current_ && current_->sent == key) ||
                      (sounding_ && *sounding_ == key);
    if (!ours) return;  // a note dropped, replaced or damped already
    // Under the pedal a release is only written down; sustain() settles it when the pedal comes
    // up.
    if (sustained_) {
        releasedUnderPedal_.insert(key);
        return;
    }
    // The waiting note is tested first: with key 60 both sounding and waiting, the note-off
    // belongs to the newer one.
    if (waiting_ && waiting_->sent == key) {
        waiting_->damp = true;
        return;
    }
    // A key let go before its pluck still sounds, and is damped once the robot is free.
    if (current_ && current_->sent == key && !current_->picked) {
        dampAfter_ = true;
        return;
    }
    // A newer note waits: it lifts or plucks anew itself.
    if (waiting_) return;
    damp();
}

void LivePlayer::sustain(bool held) {
    sustained_ = held;
    if (held) return;
    const std::set<int> released = std::exchange(releasedUnderPedal_, {});
    // The note under way counts before the one still sounding; if it is not finished, damp() puts
    // the lift off.
    const std::optional<int> playing = current_ ? std::optional(current_->sent) : sounding_;
    if (playing && released.count(*playing)) damp();
}

void LivePlayer::silence() {
    waiting_.reset();
    sustained_ = false;
    releasedUnderPedal_.clear();
    // A note already picked cannot be called back, so it is only damped.
    if (current_ && !current_->picked) silenced_ = true;
    damp();
}

// Each text replaces the last, and edit() marks the state changed so that the next publish shows
// it.
void LivePlayer::show(const std::string& text) { view_.edit().live = text; }

}  // namespace fretlox
