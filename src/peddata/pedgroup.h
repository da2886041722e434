#pragma once
#include <array>
#include <filesystem>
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

// Up to eight names, ended where the game ends them (control characters,
// blanks, commas; a word that begins with "#" ends the names), and the group
// name: the comment after a "#" that stands alone.
void ParsePedGroupLine(const std::string& line, clsPedGroup& group);
// The line of a new group: names separated by a comma and tabs.
std::string PedGroupLine(const clsPedGroup& group);

// The eighteen catalogue folders that are never offered as group members.
bool IsExcludedGroupPed(const std::string& name);

// Fills colGroupPedNames from the catalogue (always) and colPedGroups from pedgrp.dat.
// A file whose groups cannot all be represented (a repeated group name) loads
// no groups, and SavePedGroups refuses to rewrite such a file.
void LoadPedGroups(const Installation& install, const std::optional<GameFolder>& game, TextCollection& colGroupPedNames, PedGroupCollection& colPedGroups,
                   Problems& problems);
// The two halves of LoadPedGroups: the names offered from the catalogue, and the file.
void LoadGroupPedNames(const Installation& install, TextCollection& colGroupPedNames, Problems& problems);
void LoadPedGroupsFile(const std::optional<GameFolder>& game, PedGroupCollection& colPedGroups, Problems& problems);
// Writes the names of every group that differ from the file, in their places.
// Throws kerb::Error naming the file (which then stays as it was) as the other savers do.
void SavePedGroups(const std::optional<GameFolder>& game, const PedGroupCollection& colPedGroups);
// The save of one group the user edited (see SavePedStat).
void SavePedGroup(const std::optional<GameFolder>& game, PedGroupCollection& colPedGroups, const std::string& name,
                  const clsPedGroup& edited);

// The load and the two saves on bytes in memory: no game folder, backup, lock
// or replace; `file` names the bytes in problems and messages. A rewrite
// returns the bytes the save would write, or nothing when it writes nothing.
void ReadPedGroups(std::string bytes, const std::filesystem::path& file, PedGroupCollection& into, Problems& problems);
std::optional<std::string> RewritePedGroups(std::string bytes, const std::filesystem::path& file,
                                            const PedGroupCollection& held);
std::optional<std::string> RewritePedGroup(std::string bytes, const std::filesystem::path& file, PedGroupCollection& held,
                                           const std::string& name, const clsPedGroup& edited);

}  // namespace kerb
