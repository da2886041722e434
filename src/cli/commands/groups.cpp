// groups: list, show or change the zone groups of pedgrp.dat.
#include <algorithm>
#include <array>
#include <ostream>

#include "cli/arguments.h"
#include "cli/terminal.h"
#include "peddata/edits.h"

namespace kerb::cli {

namespace {
// With no words it lists the groups, with one it shows the group's peds, and with more it replaces
// all eight.
int Run(Context& cx) {
    AppState& s = cx.state;
    cx.Game();
    cx.NeedData(GameFileName(GameFile::PedGroups), s.colPedGroups.Empty());
    if (cx.args.empty()) {
        ListNames(cx.out, s.colPedGroups);
        return kExitDone;
    }
    clsPedGroup& rec = Record(s.colPedGroups, cx.args[0], "ped group");
    if (cx.args.size() == 1) {
        // Printed in the form the command accepts, so the line can be edited and given back as an
        // assignment.
        cx.out << "sPeds=" << Join(std::vector<std::string>(rec.sPeds.begin(), rec.sPeds.end()), ",") << "\n";
        return kExitDone;
    }
    auto values = cx.Assignments();
    auto it = values.find("sPeds");
    std::vector<std::string> names = SplitList("sPeds", it->second);
    // A group is a fixed array of eight, so a change names every slot; a single ped cannot be
    // replaced alone.
    if (names.size() != 8) throw UsageError{"sPeds needs eight names, got " + std::to_string(names.size()) + "."};
    cx.NeedData(std::string(Installation::kModelsName), s.colGroupPedNames.Empty());
    // Holds the names as the list spells them, in the order typed. The record is touched only
    // after all eight were found.
    std::array<std::string, 8> peds;
    for (std::size_t k = 0; k < 8; ++k) {
        const std::string* listed = s.colGroupPedNames.Find(names[k]);
        if (!listed) throw UsageError{"sPeds: " + names[k] + " is not a ped that a group can hold."};
        peds[k] = *listed;
    }
    // A discouraged ped brings a warning, not a refusal, and the break keeps it to one warning
    // even if the ped fills several slots.
    for (const std::string& p : peds)
        if (IsDiscouragedGroupPed(p)) {
            cx.Warn(p + ": " + kMale01Remark);
            break;
        }

    // Changing a copy leaves rec as loaded until SaveEdit takes over.
    clsPedGroup changed = rec;
    changed.sPeds = peds;
    const std::string name = rec.sId;
    cx.WarnOfBrokenRules(SaveEdit(s, name, changed));
    return kExitDone;
}
}  // namespace

// sPeds is the one field the command offers, and only the ped group data is asked for.
const Command& GroupsCommand() {
    static const Command c{"groups", "  groups [NAME [sPeds=P1,...,P8]]\n", nullptr, Run, {"sPeds"}, {}, true,
                           kPedGroupsData};
    return c;
}

}  // namespace kerb::cli
