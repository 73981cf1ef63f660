// Places in the window are given in twips (1440 to the inch); this is the one
// conversion to pixels, at the screen's logical DPI.
#pragma once

#include <QRect>
#include <cmath>

namespace fretlox {

inline int twipsToPixels(int twips, double logicalDpi) {
    return static_cast<int>(std::lround(twips * logicalDpi / 1440.0));
}

inline QRect twipsRect(int left, int top, int width, int height, double logicalDpi) {
    return {twipsToPixels(left, logicalDpi), twipsToPixels(top, logicalDpi),
            twipsToPixels(width, logicalDpi), twipsToPixels(height, logicalDpi)};
}

}  // namespace fretlox
