// "Save tab...": the tab as PDF (pages of several lines of tab, as printed
// tabs are), SVG or PNG (the same lines one under another), or text tablature.
#pragma once

#include <QString>

#include "tab/TabLayout.h"

namespace fretlox {

// The kinds, by the name's extension; the filter the dialog offers.
enum class TabFileKind { Pdf, Svg, Png, Text };
std::optional<TabFileKind> TabFileKindOf(const QString& path);
QString TabFileFilter();

// Written whole or not at all: a file that was there stays as it was when
// the write fails. False with the reason in `why`.
bool SaveTab(const TabLayout& layout, const QString& path, QString* why);

// The paper's pixels per second of tune, and how much one line of tab holds.
inline constexpr double kPrintedPixelsPerSecond = 60;

}  // namespace fretlox
