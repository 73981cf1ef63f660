/*
 * Lays notes out as fixed-width text, one cell per note across the six strings, with its lyric
 * below. Notes are taken in the order given while an index moves forward through the bar ticks, so
 * both must come in time order. Cells gather in a System until the next one would overrun the
 * width; then flush writes that system out and starts an empty one.
 */
#include "tab/TextTab.h"

#include <array>
#include <algorithm>
#include <vector>

namespace fretlox {
namespace {

// String 1 on top, named as tabs name them.
constexpr std::array<const char*, kTabLines> kLineNames{"e", "B", "G", "D", "A", "E"};

// Counts the bytes that do not continue a UTF-8 sequence, so "é" is two bytes but one column.
size_t Characters(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

struct System {
    std::array<std::string, kTabLines> lines;
    std::string lyrics;
    size_t width = 0;  // in characters, the same for every line

    bool empty() const { return width == 0; }
    void add(const std::array<std::string, kTabLines>& cells, const std::string& lyric, size_t cellWidth) {
        for (size_t i = 0; i < lines.size(); ++i) lines[i] += cells[i];
        // The lyric must not be longer than cellWidth, or the unsigned difference would wrap to a
        // huge count of spaces.
        lyrics += lyric + std::string(cellWidth - Characters(lyric), ' ');
        width += cellWidth;
    }
    void writeTo(std::string& out) const {
        for (size_t i = 0; i < lines.size(); ++i) out += std::string(kLineNames[i]) + "|" + lines[i] + "-|\n";
        size_t end = lyrics.find_last_not_of(' ');
        if (end != std::string::npos) out += "  " + lyrics.substr(0, end + 1) + "\n";
    }
};

}  // namespace

std::string TextTab(const TabLayout& layout, int width) {
    std::string out;
    if (!layout.title.empty()) out += layout.title + "\n";
    out += layout.source + ".\n";
    const bool anyDropped = std::any_of(layout.notes.begin(), layout.notes.end(), [](const TabNote& n) { return n.faint; });
    if (anyDropped) out += "Notes in parentheses were dropped: the robot does not play them.\n";
    out += "\n";

    // Room for the line's name and bar on the left and the closing "-|".
    const size_t room = width > 8 ? static_cast<size_t>(width) - 4 : 4;
    System system;
    size_t bar = 0;  // the next bar tick to place
    std::vector<const TabTick*> bars;
    for (const TabTick& t : layout.ticks)
        if (t.kind == TabTick::Kind::Bar) bars.push_back(&t);
    const auto flush = [&] {
        if (system.empty()) return;
        system.writeTo(out);
        out += "\n";
        system = {};
    };
    for (const TabNote& n : layout.notes) {
        bool barBefore = false;
        while (bar < bars.size() && bars[bar]->atMs <= n.startMs) {
            // A bar is drawn between two cells of one system, so several ticks before a note give
            // one bar.
            barBefore = barBefore || !system.empty();
            ++bar;
        }
        const std::string label = n.faint ? "(" + n.label + ")" : n.label;
        // Label "12" over "love" gives 4 + 2 = 6 columns: "-12---" above " love ".
        const size_t cellWidth = std::max(label.size(), Characters(n.lyric)) + 2;
        if (system.width + cellWidth + (barBefore ? 2 : 0) > room) flush();
        if (barBefore && !system.empty()) {
            std::array<std::string, kTabLines> barCells;
            barCells.fill("-|");
            system.add(barCells, "", 2);
        }
        std::array<std::string, kTabLines> cells;
        for (int line = 0; line < kTabLines; ++line)
            cells[static_cast<size_t>(line)] =
                line == n.line ? "-" + label + std::string(cellWidth - 1 - label.size(), '-')
                               : std::string(cellWidth, '-');
        system.add(cells, " " + n.lyric, cellWidth);
    }
    flush();
    if (layout.notes.empty()) out += "(no notes)\n";
    return out;
}

}  // namespace fretlox
