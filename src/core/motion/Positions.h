// Where each fret and string lies, in motor steps from the fret-1 and
// string-1 references the homing run leaves the mechanism at.
#pragma once

#include <array>
#include <cstdint>

namespace fretlox {

// Where the mechanism stands or should stand: fret 0..12, string 0..6.
struct Place {
    int16_t fret = 0;
    int16_t string = 0;
    bool operator==(const Place&) const = default;
};

// Fret 12 sits far up the neck, hence the jump after fret 11.
inline constexpr std::array<int16_t, 13> kFretSteps{0,   0,   45,  90,  130, 160, 190,
                                                    220, 250, 280, 305, 315, 2300};
inline constexpr std::array<int16_t, 7> kStringSteps{0, 0, 17, 35, 53, 72, 89};

// Any number off the tables stands at the reference.
constexpr int FretPosition(int fret) {
    return fret >= 0 && fret < static_cast<int>(kFretSteps.size()) ? kFretSteps[fret] : 0;
}
constexpr int StringPosition(int string) {
    return string >= 0 && string < static_cast<int>(kStringSteps.size()) ? kStringSteps[string] : 0;
}

}  // namespace fretlox
