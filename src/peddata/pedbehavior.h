#pragma once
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
std::string ThreatLine(const clsPedBehavior& record);  // "    Threat A B"
std::string AvoidLine(const clsPedBehavior& record);   // "\tAvoid C"

// Fills colThreatAvoidNames from threatavoid.kwf (always) and colPedBehaviors from ped.dat.
void LoadPedBehaviors(const Installation& install, const std::optional<GameFolder>& game, TextCollection& colThreatAvoidNames,
                      PedBehaviorCollection& colPedBehaviors, Problems& problems);
// Rewrites the Threat and Avoid lines of each editable block; every other line
// stays as it is. Throws kerb::Error naming the file when it cannot be read or
// written, when nothing was loaded from it, or when a name cannot stand in it;
// the file then stays as it was.
void SavePedBehaviors(const std::optional<GameFolder>& game, const PedBehaviorCollection& colPedBehaviors);

}  // namespace kerb
