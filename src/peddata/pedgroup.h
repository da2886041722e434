#pragma once
#include <array>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/keyed_collection.h"
#include "core/gamefolder.h"

namespace kerb {

struct clsPedGroup {
    std::array<std::string, 8> sPeds;
    std::string sId;
};
using PedGroupCollection = KeyedCollection<clsPedGroup>;

void ParsePedGroupLine(const std::string& line, clsPedGroup& group);
std::string PedGroupLine(const clsPedGroup& group);

// The eighteen catalogue folders that are never offered as group members.
bool IsExcludedGroupPed(const std::string& name);

// Fills colGroupPedNames from the catalogue (always) and colPedGroups from pedgrp.dat.
// A file whose groups cannot all be represented (a repeated group name) loads
// no groups, and SavePedGroups refuses to rewrite such a file.
void LoadPedGroups(const Installation& install, const std::optional<GameFolder>& game, TextCollection& colGroupPedNames, PedGroupCollection& colPedGroups,
                   Problems& problems);
// Each group line is rewritten in its own place from the group of its name.
// Throws kerb::Error naming the file (which then stays as it was) as the other savers do.
void SavePedGroups(const std::optional<GameFolder>& game, const PedGroupCollection& colPedGroups);

}  // namespace kerb
