#include "peddata/pedgroup.h"

#include <array>
#include <unordered_map>

#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"

namespace kerb {

namespace {
constexpr GameFile kFile = GameFile::PedGroups;
constexpr std::string_view kSeparators = " ,\t";

// A line that holds a group. Comment lines and lines of separators alone (the
// game makes no group of them) are written back as they are.
bool IsGroupLine(const std::string& line) {
    if (line.empty() || line[0] == '#') return false;
    return line.find_first_not_of(kSeparators) != std::string::npos;
}

struct GroupLines {
    std::vector<std::size_t> at;        // indexes of the group lines
    std::vector<clsPedGroup> groups;    // parsed, same order
    std::string repeated;               // first repeated name, when there is one
    std::size_t firstOfRepeated = 0, repeatedAt = 0;
    bool hasRepeat = false;
};

GroupLines ReadGroups(const std::vector<std::string>& lines) {
    GroupLines g;
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!IsGroupLine(lines[i])) continue;
        clsPedGroup group;
        ParsePedGroupLine(lines[i], group);
        auto [it, isNew] = seen.emplace(FoldCase(group.sId), i);
        if (!isNew && !g.hasRepeat) {
            g.hasRepeat = true;
            g.repeated = group.sId;
            g.firstOfRepeated = it->second;
            g.repeatedAt = i;
        }
        g.at.push_back(i);
        g.groups.push_back(std::move(group));
    }
    return g;
}

std::string RepeatText(const GroupLines& g) {
    std::string what = g.repeated.empty() ? std::string("two groups have no name")
                                          : "the group name " + g.repeated + " is used twice";
    return what + " (lines " + std::to_string(g.firstOfRepeated + 1) + " and " + std::to_string(g.repeatedAt + 1) +
           "); the game tells its groups apart by their place, the tool by their names, so the groups of this "
           "file cannot be edited";
}
}  // namespace

bool IsExcludedGroupPed(const std::string& name) {
    static const std::array<const char*, 18> excluded = {"player", "army",   "fbi",   "swat",   "cop",  "cop2",
                                                         "robber", "bomber", "chunky", "dealer", "donky", "goon",
                                                         "keeper", "lips",   "novy",  "sam",    "tanner", "playerp"};
    for (const char* e : excluded)
        if (name == e) return true;
    return false;
}

void ParsePedGroupLine(const std::string& line, clsPedGroup& group) {
    std::size_t i = 0, count = 0;
    while (true) {
        i = line.find_first_not_of(kSeparators, i);
        if (i == std::string::npos) break;
        std::size_t e = line.find_first_of(kSeparators, i);
        if (e == std::string::npos) e = line.size();
        if (count < 8) {
            group.sPeds[count] = line.substr(i, e - i);
        } else if (e - i == 1 && line[i] == '#') {
            // The name is what follows the character after the marker.
            std::string rest = i + 2 <= line.size() ? line.substr(i + 2) : std::string();
            group.sId = TrimSpaces(StripTabs(rest));
            return;
        }
        ++count;
        i = e;
    }
}

std::string PedGroupLine(const clsPedGroup& group) {
    std::string s = group.sPeds[0];
    for (std::size_t k = 1; k < 8; ++k) {
        s += ',';
        s += group.sPeds[k - 1].size() > 6 ? "\t" : "\t\t";
        s += group.sPeds[k];
    }
    s += group.sPeds[7].size() > 7 ? "\t\t" : "\t\t\t";
    s += "# ";
    s += group.sId;
    return s;
}

void LoadPedGroups(const Installation& install, const std::optional<GameFolder>& game, TextCollection& colGroupPedNames, PedGroupCollection& colPedGroups,
                   Problems& problems) {
    try {
        for (const auto& folder : ListSubfolders(install.ModelsText())) {
            const std::string name = LastPathComponent(folder.string());
            if (IsExcludedGroupPed(name)) continue;
            if (name.empty() || name.find_first_of(kSeparators) != std::string::npos || name[0] == '#') {
                problems.push_back({PathText(folder), 0,
                                    "this model name cannot stand in pedgrp.dat (it holds a blank or a comma, or "
                                    "begins with #); it is not offered for the groups."});
                continue;
            }
            if (!colGroupPedNames.TryAdd(name, name))
                problems.push_back({PathText(folder), 0,
                                    "another model folder has the same name in other letter case; only the first "
                                    "is offered for the groups."});
        }
    } catch (const Error& e) {
        problems.push_back({PathText(install.ModelsText()), 0,
                            std::string(e.what()) + " No ped models can be offered for the groups."});
    }

    if (!game) return;
    const std::string file = PathText(DataFile(*game, kFile));
    const auto loaded = LoadDataFileOrReport(*game, kFile, problems, "The ped groups cannot be edited.");
    if (!loaded) return;
    const std::vector<std::string>& lines = *loaded;
    GroupLines g = ReadGroups(lines);
    if (g.hasRepeat) {
        problems.push_back({file, static_cast<int>(g.repeatedAt + 1), RepeatText(g) + "."});
        return;
    }
    for (auto& group : g.groups) {
        std::string key = group.sId;
        colPedGroups.Add(key, std::move(group));
    }
}

void SavePedGroups(const std::optional<GameFolder>& game, const PedGroupCollection& colPedGroups) {
    if (!game) return;
    const std::string file = PathText(DataFile(*game, kFile));
    std::vector<std::string> lines = ReadDataFileLinesForSave(*game, kFile);
    GroupLines g = ReadGroups(lines);
    if (g.hasRepeat) throw Error("Could not save " + file + ": " + RepeatText(g) + ". The file was left as it was.");
    if (colPedGroups.Empty())
        throw Error("No ped groups were loaded from " + file + ", so it is not rewritten.");
    // Each group line is rewritten in its own place, so the groups keep their
    // numbers and comment lines between them stay where they are.
    auto same = [](const clsPedGroup& a, const clsPedGroup& b) { return a.sPeds == b.sPeds && a.sId == b.sId; };
    for (std::size_t n = 0; n < g.at.size(); ++n) {
        const clsPedGroup* group = colPedGroups.Find(g.groups[n].sId);
        if (!group) continue;
        // A group must read back as it is meant: an empty name or one with a
        // blank would move the names after it, and a first name beginning with
        // "#" would turn the line into a comment and cost the game the group.
        const std::string regenerated = PedGroupLine(*group);
        clsPedGroup back;
        ParsePedGroupLine(regenerated, back);
        if (IsGroupLine(regenerated) && same(back, *group)) {
            lines[g.at[n]] = regenerated;
        } else if (!same(*group, g.groups[n])) {
            throw Error("Could not save " + file + ": a ped name of the group " + group->sId +
                        " is empty, holds a blank or a comma, or begins with #.\r\nThe file was left as it was.");
        }
        // An unchanged group whose line the layout cannot reproduce (fewer than
        // eight names) keeps its line as read, so saves never change it.
    }
    SaveDataFileLines(*game, kFile, lines);
}

}  // namespace kerb
