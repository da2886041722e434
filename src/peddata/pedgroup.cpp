/*
 * Reads the group lines of pedgrp.dat into records and writes edited ones back, and collects the
 * model names offered for the groups. ReadGroup splits a line into up to eight names and takes the
 * group's own name from its comment; PedGrpFormat::Scan gathers the groups of the whole file first
 * and hands them on only if no group name repeats. The load, save and rewrite functions pass that
 * format to the shared templates. LoadGroupPedNames works from the model folders and does not
 * depend on the groups.
 */
#include "peddata/pedgroup.h"

#include <array>

#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"
#include "peddata/rewrite.h"

namespace kerb {

namespace {
constexpr std::string_view kSeparators = " ,\t";
// The game ends a name at any control character, blank or comma, and a line's
// names at a word that begins with "#".
const FieldRules kRules{IsControlBlankOrComma, true};

// The group name: the comment after a "#" that stands alone, from the
// character after the one that follows it, without tabs and end blanks.
std::string GroupName(std::string_view line, std::size_t commentAt) {
    if (commentAt >= line.size()) return {};
    const std::size_t after = commentAt + 1;
    // A # at the line's end, or with a word right against it as in #Gang, gives an empty group
    // name.
    if (after >= line.size() || !IsControlBlankOrComma(static_cast<unsigned char>(line[after]))) return {};
    // Tabs go first, so that a blank in front of an end tab is trimmed too: Gang, blank, tab
    // becomes Gang.
    return TrimSpaces(StripTabs(line.substr(after + 1)));
}

// Reads up to eight names and the group name; the number of names read.
std::size_t ReadGroup(std::string_view line, std::vector<FieldSpan>& f, clsPedGroup& group) {
    const std::size_t commentAt = SplitFields(line, kRules, f, 8);
    // The limit of 8 keeps k within sPeds. With fewer names the later entries of group are not
    // touched.
    for (std::size_t k = 0; k < f.size(); ++k) group.sPeds[k].assign(f[k].In(line));
    group.sId = GroupName(line, commentAt);
    return f.size();
}

std::string RepeatText(const std::string& repeated, std::size_t first, std::size_t again) {
    std::string what = repeated.empty() ? std::string("two groups have no name")
                                        : "the group name " + repeated + " is used twice";
    return what + " (lines " + std::to_string(first + 1) + " and " + std::to_string(again + 1) +
           "); the game tells its groups apart by their place, the tool by their names, so the groups of this "
           "file cannot be edited";
}

// pedgrp.dat: a group is a line of eight names; the game numbers groups by
// their place, the tool finds them by the name in their comment, so a file
// with two groups of one name cannot be edited at all. The eight names hold it.
struct PedGrpFormat {
    using Record = clsPedGroup;
    DataFileId id = DataFileId::PedGroups;
    FieldRules rules = kRules;

    template <class Out>
    void Scan(const TextLines& text, Out& out) const {
        // Every group is read before any is given out: one repeated name
        // and none may be.
        std::vector<typename Scanned<Record>::Found> groups;
        groups.reserve(text.Count());
        std::vector<FieldSpan> f;
        for (std::size_t i = 0; i < text.Count(); ++i) {
            clsPedGroup group;
            const std::size_t names = ReadGroup(text.Line(i), f, group);
            if (names == 0) continue;
            // A short line is left out before the name check, so its group name can repeat another
            // without the file being refused.
            if (names < 8) {
                out.Problem(i, "the line holds " + std::to_string(names) +
                                                 " of the 8 names of a group, so the game makes no group of it; "
                                                 "it is kept as it is and cannot be edited.");
                continue;
            }
            groups.push_back({i, std::move(group)});
        }
        // Once the groups stand still, their names can be held as views.
        LinesByName seen;
        seen.Reserve(groups.size());
        // Taken by reference, since views into copies would dangle. The first repeat ends the scan
        // before anything is added, so out gets the refusal and no group.
        for (const auto& g : groups) {
            const auto [firstLine, isNew] = seen.Emplace(g.record.sId, g.line);
            if (!isNew) {
                out.Refuse(g.line, RepeatText(g.record.sId, firstLine, g.line));
                return;
            }
        }
        out.Reserve(groups.size());
        // Moving the records may break the views in seen, which is not read after this.
        for (auto& g : groups) out.Add(g.line, std::move(g.record));
    }
    const std::string& Key(const Record& r) const { return r.sId; }
    // The name alone settles it, as Scan refuses a file in which one repeats.
    bool SameRecord(const Record&, const Record&) const { return true; }
    const std::vector<RecordLine>& Lines() const {
        // sId is not among the eight fields, so a changed group name has no field to be written
        // to.
        static const std::vector<RecordLine> lines = {{0, 0, 8}};
        return lines;
    }
    void Fields(const Record& r, std::size_t, std::vector<std::string>& out) const {
        out.assign(r.sPeds.begin(), r.sPeds.end());
    }
    std::optional<std::string> RefuseValue(const Record&, std::size_t, std::size_t, const std::string&) const {
        return std::nullopt;
    }
};
}  // namespace

bool IsExcludedGroupPed(const std::string& name) {
    // The size must equal the count of names: a place left over would be a null pointer, which the
    // comparison below must not meet.
    static const std::array<const char*, 18> excluded = {"player", "army",   "fbi",   "swat",   "cop",  "cop2",
                                                         "robber", "bomber", "chunky", "dealer", "donky", "goon",
                                                         "keeper", "lips",   "novy",  "sam",    "tanner", "playerp"};
    // Whole names are compared, letter case included: Player is not excluded, and playerp needs
    // its own entry beside player.
    for (const char* e : excluded)
        if (name == e) return true;
    return false;
}

void ParsePedGroupLine(const std::string& line, clsPedGroup& group) {
    std::vector<FieldSpan> f;
    ReadGroup(line, f, group);
}

std::string PedGroupLine(const clsPedGroup& group) {
    std::string s = group.sPeds[0];
    for (std::size_t k = 1; k < 8; ++k) {
        s += ',';
        // With tab stops every 8 columns each name starts 16 columns after the last: a 3-letter
        // name and its comma end at column 4, and two tabs lead to 8 and 16; a 7-letter name and
        // its comma fill 8, so one tab does. A name over 14 letters breaks the alignment.
        s += group.sPeds[k - 1].size() > 6 ? "\t" : "\t\t";
        s += group.sPeds[k];
    }
    s += group.sPeds[7].size() > 7 ? "\t\t" : "\t\t\t";
    // The blank is needed: GroupName reads a name only past a separator after the #.
    s += "# ";
    s += group.sId;
    return s;
}

void LoadGroupPedNames(const Installation& install, TextCollection& colGroupPedNames, Problems& problems) {
    try {
        for (const auto& folder : ListSubfolders(install.ModelsText())) {
            const std::string name = LastPathComponent(folder.string());
            if (IsExcludedGroupPed(name)) continue;
            // Such a name would be split or taken for a comment once written to a line. The test
            // for empty comes before name[0] is read.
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
        // An Error becomes a problem here and goes no further, so LoadPedGroups still reads the
        // groups file; names added before it stay.
        problems.push_back({PathText(install.ModelsText()), 0,
                            std::string(e.what()) + " No ped models can be offered for the groups."});
    }
}

void LoadPedGroupsFile(const std::optional<GameFolder>& game, PedGroupCollection& colPedGroups, Problems& problems) {
    LoadRecords(PedGrpFormat{}, game, colPedGroups, problems);
}

void LoadPedGroups(const Installation& install, const std::optional<GameFolder>& game, TextCollection& colGroupPedNames, PedGroupCollection& colPedGroups,
                   Problems& problems) {
    // Neither step needs the other: Scan does not check a group's names against colGroupPedNames.
    LoadGroupPedNames(install, colGroupPedNames, problems);
    LoadPedGroupsFile(game, colPedGroups, problems);
}

void SavePedGroups(const std::optional<GameFolder>& game, const PedGroupCollection& colPedGroups) {
    SaveHeld(PedGrpFormat{}, game, colPedGroups);
}

void SavePedGroup(const std::optional<GameFolder>& game, PedGroupCollection& colPedGroups, const std::string& name,
                  const clsPedGroup& edited) {
    SaveEdit(PedGrpFormat{}, game, colPedGroups, name, edited);
}

void ReadPedGroups(std::string bytes, const std::filesystem::path& file, PedGroupCollection& into, Problems& problems) {
    // bytes is taken by value and moved on, so a caller that moves it in pays for no copy.
    ReadRecords(PedGrpFormat{}, std::move(bytes), PathText(file), into, problems);
}

std::optional<std::string> RewritePedGroups(std::string bytes, const std::filesystem::path& file,
                                            const PedGroupCollection& held) {
    return RewriteHeld(PedGrpFormat{}, std::move(bytes), file, held);
}

std::optional<std::string> RewritePedGroup(std::string bytes, const std::filesystem::path& file, PedGroupCollection& held,
                                           const std::string& name, const clsPedGroup& edited) {
    return RewriteEdit(PedGrpFormat{}, std::move(bytes), file, held, name, edited);
}

}  // namespace kerb
