#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/keyed_collection.h"
#include "core/gamefolder.h"

namespace kerb {

struct clsPedDefault {
    std::int16_t nCarCanDrive = 0;
    std::string sAnim;
    std::string sStat;
    std::string sTXD;
    std::string sModel;
    std::string sId;
    std::int16_t nId = 0;
};
using PedDefaultCollection = KeyedCollection<clsPedDefault>;

std::string TextBeforeHash(const std::string& text);
// Throws kerb::Error when the value leaves 0..32767.
std::int16_t HexTextToInteger(const std::string& text);
std::string IntegerToLowerHex(std::int16_t value);
std::string PedDefaultLine(const clsPedDefault& record);

// Fills colWalkStyles from WalkStyles.kwf and colPedDefaults from default.ide (only with a game folder).
void LoadPedDefaults(const Installation& install, const std::optional<GameFolder>& game, TextCollection& colWalkStyles, PedDefaultCollection& colPedDefaults,
                     Problems& problems);
// Writes the fields of every record that differ from the line it was loaded
// from (same name, same number), in their places; every other byte stays.
// Throws kerb::Error naming the file (which then stays as it was) as the other savers do.
void SavePedDefaults(const std::optional<GameFolder>& game, const PedDefaultCollection& colPedDefaults);
// The save of one ped the user edited (see SavePedStat).
void SavePedDefault(const std::optional<GameFolder>& game, PedDefaultCollection& colPedDefaults, const std::string& name,
                    const clsPedDefault& edited);

// The load and the two saves on bytes in memory: no game folder, backup, lock
// or replace; `file` names the bytes in problems and messages. A rewrite
// returns the bytes the save would write, or nothing when it writes nothing.
void ReadPedDefaults(std::string bytes, const std::filesystem::path& file, PedDefaultCollection& into,
                     Problems& problems);
std::optional<std::string> RewritePedDefaults(std::string bytes, const std::filesystem::path& file,
                                              const PedDefaultCollection& held);
std::optional<std::string> RewritePedDefault(std::string bytes, const std::filesystem::path& file,
                                             PedDefaultCollection& held, const std::string& name,
                                             const clsPedDefault& edited);

}  // namespace kerb
