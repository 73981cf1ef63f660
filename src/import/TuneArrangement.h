// What the importer did to a tune, note by note, as the tab shows it: the one
// place that reads an import's result for the tab.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/MelodyImport.h"
#include "tab/TabArrangement.h"
#include "tab/TabLayout.h"

namespace fretlox {

// The arrangement of the tune in `midiBytes` that `imported` was made from
// with `options`; its songs' notes are the kept ones, in order, part after
// part. Nothing when the file cannot be read again.
std::optional<TabArrangement> ArrangementOf(const ImportedSongs& imported, std::string_view midiBytes,
                                            const std::string& source, const ImportOptions& options = {});

// Each part of an import as its tab shows it: its notes timed as the console
// foretells them (the song played on the simulated robot at 100 %), with the
// tune's notes around its own, dropped ones too, when the arrangement is known.
std::vector<TabInput> TabsOf(const ImportedSongs& imported, const std::optional<TabArrangement>& arrangement);

}  // namespace fretlox
