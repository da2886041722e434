#pragma once
// Operations over many catalogue entries at once: give every entry its own
// files back, and repair texture dictionaries the game's cache has drifted from.
#include <string>
#include <vector>

#include "core/settings.h"
#include "models/catalogue.h"
#include "models/gamestate.h"

namespace kerb {

struct BatchItem {
    std::string fullName;
    bool head = false;
    bool done = false;
    std::string why;  // when not done
};

struct BatchResult {
    std::vector<BatchItem> items;
    // What became of the player's skin files (CR LF between lines); empty when untouched.
    std::string playerSkins;
    bool Complete() const;
    // "Restored:" / "Not restored:" lists (CR LF between lines), then
    // playerSkins; `done` and `notDone` are the two headings' verbs
    // ("Restored", "Not restored").
    std::string Describe(const std::string& done, const std::string& notDone) const;
};

// Every entry whose model or textures the game does not load as the entry's
// own, in catalogue order (models, then heads).
std::vector<const EntryState*> EntriesToRestore(const GameState& state);

// Restores each entry of EntriesToRestore in turn, as a restore of the tab
// would. A missing catalogue file skips that entry; any other failure stops the
// run there, so the game keeps every switch made so far whole, and the rest are
// named as not restored. When every entry was restored, the player's skin
// files set aside are put back (also those of no entry in the list).
BatchResult RestoreAll(const GameFolder& game, const ModelCollection& models, const ModelCollection& heads,
                       const GameState& state);

// Puts the repair source's texture dictionary (EntryState::RepairSource) into
// both archives for every drifted entry; a source that is an own model is
// found in `ownModels`.
BatchResult RepairDrift(const GameFolder& game, const ModelCollection& models, const ModelCollection& heads,
                        const GameState& state, const ModelCollection* ownModels = nullptr);

// The entries whose catalogue files RestoreAll (RepairDrift) of `state`
// puts into the game or compares with its records: the ones it touches and,
// for a repair, the sources of what it puts there.
std::vector<const clsModel*> TouchedByRestoreAll(const ModelCollection& models, const ModelCollection& heads,
                                                 const GameState& state);
std::vector<const clsModel*> TouchedByRepair(const ModelCollection& models, const ModelCollection& heads,
                                             const GameState& state, const ModelCollection* ownModels = nullptr);

// The question asked at start-up when entries have drifted (CR LF between lines).
std::string DriftQuestion(const GameState& state);
// Puts back the player's skin files that nothing has replaced, as a restore
// of every entry does; the account of it, empty when there was nothing to do.
std::string PutPlayerSkinsBack(const GameFolder& game);

// The restore-all confirmation.
std::string RestoreAllQuestion(const std::vector<const EntryState*>& entries);

}  // namespace kerb
