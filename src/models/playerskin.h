#pragma once
// The player's skin: the game paints skins\<name>.bmp (the skin chosen in its
// menu) or else models\generic\player.bmp over every material of the player's
// model `player`, and player.bmp over the player's cut-scene head `playerh`.
// No other model uses them. A switch that gives one of those two another
// model's files sets what would cover them aside; a restore of it puts them
// back when nothing has taken their place since.
#include <filesystem>
#include <string>

#include "core/gamefolder.h"
#include "models/catalogue.h"

namespace kerb {

// Which of the skin files the game paints over an entry.
struct PlayerSkinFiles {
    bool skins = false;    // the skins folder
    bool picture = false;  // models\generic\player.bmp
    bool Any() const { return skins || picture; }
};
// `head`: the entry is one of the cut-scene heads.
PlayerSkinFiles PlayerSkinFilesOf(const clsModel& target, bool head);
// The other entry player.bmp covers: the head playerh for the model player
// and back; none for any other entry or when the catalogue lacks it.
const clsModel* PlayerSkinPartner(const clsModel& target, bool head, const ModelCollection& models,
                                  const ModelCollection& heads);
// Both: what Restore all puts back.
inline PlayerSkinFiles AllPlayerSkinFiles() { return {true, true}; }

// What a switch of `target` to `replacement`'s files does to the skin files:
// another entry's files set them aside, the target's own put them back.
class PlayerSkinStep {
public:
    enum class Kind { None, SetAside, PutBack };

    // Finds what the step will do and whether it can, before anything is
    // changed: a set-aside bound to fail throws kerb::Error, so the switch
    // stops while the game is as it was.
    // `partner`: the other entry player.bmp covers (PlayerSkinPartner); while
    // the game loads another's files for it, player.bmp is not put back.
    static PlayerSkinStep Plan(const GameFolder& game, const clsModel& target, const clsModel& replacement,
                               bool head, const clsModel* partner = nullptr);
    static PlayerSkinStep PlanPutBack(const GameFolder& game, PlayerSkinFiles files,
                                      const clsModel* partner = nullptr, bool partnerIsHead = false);

    Kind kind() const { return kind_; }
    // What will be done, for a confirmation; empty when nothing.
    std::string Question() const;
    // Sets aside (throws kerb::Error when a move fails) and says what was done.
    std::string SetAside(const GameFolder& game) const;
    // Puts back what nothing has replaced; never throws. The account of what
    // was done, kept or could not be done, for the user; empty when nothing.
    // `failed` (when given) tells whether something could not be put back.
    std::string PutBack(const GameFolder& game, bool* failed = nullptr) const;

private:
    enum class Skins { Leave, MoveFiles, MoveLink, Back, KeepNew };
    enum class Picture { Leave, Rename, Back, KeepNew };
    Kind kind_ = Kind::None;
    std::string pictureHeld_;  // why player.bmp stays aside, when it does
    Skins skins_ = Skins::Leave;
    Picture picture_ = Picture::Leave;
    std::filesystem::path skinsFolder_, oldFolder_, bmp_, oldBmp_;
};

}  // namespace kerb
