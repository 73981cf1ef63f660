/*
 * Turns a timer id into a fixed string; a value without a case falls past the switch and gives
 * "?", so callers never get null.
 */
#include "link/Ports.h"

namespace fretlox {

const char* TimerName(TimerId id) {
    switch (id) {
        case TimerId::Timer1: return "Timer1";
        case TimerId::Timer2: return "Timer2";
        case TimerId::Timer3: return "Timer3";
        case TimerId::Timer4: return "Timer4";
        case TimerId::Timer5: return "Timer5";
        case TimerId::Timer7: return "Timer7";
        case TimerId::Timer8: return "Timer8";
    }
    return "?";
}

}  // namespace fretlox
