#pragma once
// The tool's catalogue of swappable ped models and cut-scene heads: one folder
// per entry, holding model.des and, after the first run, the entry's files.
#include <string>

#include "core/catalogueentry.h"
#include "core/error.h"
#include "core/keyed_collection.h"
#include "core/gamefolder.h"

namespace kerb {

using ModelCollection = KeyedCollection<clsModel>;

// The first field of a model.des text by comma-delimited rules.
std::string ReadDescriptionName(const std::string& content);

// Fill from the catalogue roots; installation faults are added to `problems`
// and the entries that loaded are kept.
void LoadModels(const Installation& install, ModelCollection& colModels, Problems& problems);
void LoadHeads(const Installation& install, ModelCollection& colHeads, Problems& problems);
// For a catalogue that is not loaded: each of its two folders that is not
// there, reported as the load reports it; nothing in them is read.
void ReportMissingCatalogueFolders(const Installation& install, Problems& problems);
// The same for one of them: the heads' folder, or the models'.
void ReportMissingCatalogueFolder(const Installation& install, bool heads, Problems& problems);

}  // namespace kerb
