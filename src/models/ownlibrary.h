#pragma once
// The library of own models as a list the user keeps: entries found by name,
// renamed and removed. Whether the game still loads an entry is the caller's
// question (session), asked under the game's writer lock.
#include <filesystem>
#include <string>
#include <vector>

#include "models/catalogue.h"
#include "models/gamestate.h"

namespace kerb {

// How an own model is named where a catalogue id would stand: "own:NAME".
inline constexpr std::string_view kOwnPrefix = "own:";

// The entry whose name, else whose id (its folder), is `word` without regard
// to case. Throws kerb::Error when none or several match.
const clsModel& FindOwnEntry(const ModelCollection& own, const std::string& word);

// The catalogue entries whose model or textures (now or after a rebuild of the
// game's cache) are the own model's files, as "Cop   [cop]", in the state's
// order.
std::vector<std::string> OwnModelUses(const GameState& game, const clsModel& own);

// Gives the entry a new name (cleaned as CleanOwnName cleans it); its folder
// and files stay. Refuses an empty name and one another entry has. Throws
// kerb::Error; the entry's description is replaced whole or not at all.
void RenameOwnModel(const ModelCollection& own, const clsModel& entry, const std::string& newName);

// Takes the entry's folder out of the library: first renamed to a hidden work
// name (so a listing never sees half an entry), then deleted. Throws
// kerb::Error when the folder cannot be moved aside; a work folder that
// cannot be deleted afterwards is left hidden, never listed.
void RemoveOwnModel(const std::filesystem::path& library, const clsModel& entry);

}  // namespace kerb
