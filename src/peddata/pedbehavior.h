#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/keyed_collection.h"
#include "core/gamefolder.h"

namespace kerb {

struct clsPedBehavior {
    std::string sId;
    TextCollection Threats;
    TextCollection Avoids;
};
using PedBehaviorCollection = KeyedCollection<clsPedBehavior>;

void ParseThreatsAvoids(const std::string& threatLine, const std::string& avoidLine, clsPedBehavior& record);
// The names of a Threat and an Avoid line: the words after the keyword, ended
// where the game ends them (blanks, tabs, commas), up to a comment.
// Lines of a new block: "    Threat A B" and "\tAvoid C".
std::string ThreatLine(const clsPedBehavior& record);
std::string AvoidLine(const clsPedBehavior& record);

// Fills colThreatAvoidNames from threatavoid.kwf (always) and colPedBehaviors from ped.dat.
void LoadPedBehaviors(const Installation& install, const std::optional<GameFolder>& game, TextCollection& colThreatAvoidNames,
                      PedBehaviorCollection& colPedBehaviors, Problems& problems);
// Rewrites the names of the Threat and Avoid lines whose lists differ from the
// file, in their places (indentation, separators and comments stay); every
// other byte stays. Throws kerb::Error naming the file when it cannot be read
// or written, when nothing was loaded from it, or when a name cannot stand in
// it; the file then stays as it was.
void SavePedBehaviors(const std::optional<GameFolder>& game, const PedBehaviorCollection& colPedBehaviors);
// The save of one record the user edited (see SavePedStat).
void SavePedBehavior(const std::optional<GameFolder>& game, PedBehaviorCollection& colPedBehaviors, const std::string& name,
                     const clsPedBehavior& edited);

// The load and the two saves on bytes in memory: no game folder, backup, lock
// or replace; `file` names the bytes in problems and messages. A rewrite
// returns the bytes the save would write, or nothing when it writes nothing.
// The types a block may be read for are those of `typeNames` (threatavoid.kwf).
void ReadPedBehaviors(std::string bytes, const std::filesystem::path& file, const TextCollection& typeNames,
                      PedBehaviorCollection& into, Problems& problems);
std::optional<std::string> RewritePedBehaviors(std::string bytes, const std::filesystem::path& file,
                                               const PedBehaviorCollection& held);
std::optional<std::string> RewritePedBehavior(std::string bytes, const std::filesystem::path& file,
                                              PedBehaviorCollection& held, const std::string& name,
                                              const clsPedBehavior& edited);

}  // namespace kerb
