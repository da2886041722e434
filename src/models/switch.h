#pragma once
#include <string>

#include "core/prompter.h"
#include "core/gamefolder.h"
#include "models/catalogue.h"

namespace kerb {

// Switched: in every archive the game takes it from. Partly: the texture
// dictionary is in the txd archive (what the game loads now) but not in gta3
// (what a rebuild of the txd archive carries over). NotAsked: the caller left
// this half out.
enum class HalfResult { Switched, SkippedMissingFile, Failed, Partly, NotAsked };

struct SwitchResult {
    HalfResult txd = HalfResult::Failed;
    HalfResult dff = HalfResult::Failed;
    std::string failure;  // the error text of a failed step, empty when none
    // What became of the player's skin files (see playerskin.h); empty when the switch left them alone.
    std::string playerSkins;
    bool skinsNotBack = false;  // a restore whose set-aside skin files could not all be put back
    bool HalvesComplete() const {
        auto done = [](HalfResult h) { return h == HalfResult::Switched || h == HalfResult::NotAsked; };
        return done(txd) && done(dff) && !(txd == HalfResult::NotAsked && dff == HalfResult::NotAsked);
    }
    bool Complete() const { return HalvesComplete() && !skinsNotBack; }
    // A plain account of what was and was not switched, for the incomplete case.
    std::string Describe() const;
};

// Which halves a switch makes; a whole switch makes both.
struct SwitchParts {
    bool textures = true;
    bool model = true;
    // For a restore of the player or its head: the other of the two (see
    // PlayerSkinPartner), so player.bmp stays aside while that one is switched.
    const clsModel* skinPartner = nullptr;
};

// True when the game folder holds models\txd.img, the cache of texture
// dictionaries the game builds on its first start.
bool HasTxdArchive(const GameFolder& game);

// Makes the game use replacement's catalogue files under target's name. The
// texture dictionary goes into the txd archive (read first by the game) and
// into gta3 (what a rebuild of the txd archive copies), or into gta3 alone when
// there is no txd archive; the model into gta3. Every live record of the
// target's names is set aside in both archives.
// The player's skin files are set aside or put back as playerskin.h says.
// A restore (replacement is target) first compares bytes: a half the game
// already loads from the entry's own bytes, in every archive it lives in, is
// counted switched and nothing of it is written (nor the skins set aside when
// nothing is).
// Missing catalogue files are reported through the prompter (title "Error");
// other failures end the switch and are returned in `failure`.
SwitchResult SwitchModel(const GameFolder& game, const clsModel& target, const clsModel& replacement,
                         bool headMode, IPrompter& prompter, SwitchParts parts = {});

}  // namespace kerb
