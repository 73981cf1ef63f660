// The tab as the six-line text guitarists post ("e|---3---5--|"), the lyric
// under its note, bars as "|", the notes an arrangement dropped in
// parentheses, in systems that fit a line of text.
#pragma once

#include <string>

#include "tab/TabLayout.h"

namespace fretlox {

inline constexpr int kTextTabWidth = 78;

std::string TextTab(const TabLayout& layout, int width = kTextTabWidth);

}  // namespace fretlox
