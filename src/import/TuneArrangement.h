// What the importer did to a tune, note by note, as the tab shows it: the one
// place that reads an import's result for the tab.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "import/MelodyImport.h"
#include "tab/TabArrangement.h"
#include "tab/TabLayout.h"

namespace fretlox {

// The arrangement the importer reported in `imported`'s fates, in the
// arranger's own words; its songs' notes are the kept ones, in order, part
// after part. The bars and beats come from `midiBytes`, the file it was made
// from: none when they cannot be read. Nothing for an import without fates.
std::optional<TabArrangement> ArrangementOf(const ImportedSongs& imported, std::string_view midiBytes);

// One part's share (from 1) of a whole tune's arrangement: its kept notes
// numbered from 1 within it, and the dropped notes among them (the first
// part takes those before, the last those after).
TabArrangement PartOf(const TabArrangement& whole, int part);

// Each part of an import as its tab shows it: its notes timed as the console
// foretells them (the song played on the simulated robot at 100 %), with the
// tune's notes around its own, dropped ones too, when the arrangement is known.
std::vector<TabInput> TabsOf(const ImportedSongs& imported, const std::optional<TabArrangement>& arrangement);

}  // namespace fretlox
