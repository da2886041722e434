// behaviors: list, show or change the threats and avoids of ped.dat.
#include <algorithm>
#include <ostream>
#include <set>

#include "cli/arguments.h"
#include "cli/terminal.h"
#include "core/text.h"
#include "peddata/edits.h"

namespace kerb::cli {

namespace {
// The names as the list file spells them, in the In Use list's order.
std::vector<std::string> InUseList(const AppState& s, const std::string& field, const std::string& value) {
    // Turns a comma list typed for one field into names ready to store. A name that is not listed
    // or is repeated throws UsageError, so no partial list ever leaves here.
    std::vector<std::string> chosen;
    std::set<std::string> seen;
    for (const std::string& name : SplitList(field, value)) {
        const std::string* listed = s.colThreatAvoidNames.Find(name);
        if (!listed)
            throw UsageError{field + ": " + name + " is not in " + Installation::FileName(ToolFile::ThreatAvoidList) +
                             "."};
        // The check folds the listed spelling, not the typed one, so two words that find the same
        // entry count as a repeat.
        if (!seen.insert(FoldCase(*listed)).second) throw UsageError{field + ": " + name + " is given twice."};
        chosen.push_back(*listed);
    }
    // Sorting makes the result independent of the order in which the names were typed; names that
    // compare equal keep their typed order.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const std::string& a, const std::string& b) { return ListOrderLess(a, b); });
    return chosen;
}

// The word count picks the form: none lists the names, one shows a record, more change it.
int Run(Context& cx) {
    AppState& s = cx.state;
    cx.Game();
    cx.NeedData(Installation::FileName(ToolFile::ThreatAvoidList), s.colThreatAvoidNames.Empty());
    cx.NeedData(GameFileName(GameFile::PedBehaviors), s.colPedBehaviors.Empty());
    if (cx.args.empty()) {
        ListNames(cx.out, s.colPedBehaviors);
        return kExitDone;
    }
    clsPedBehavior& rec = Record(s.colPedBehaviors, cx.args[0], "ped type");
    if (cx.args.size() == 1) {
        cx.out << "Threats=" << Join(Texts(rec.Threats), ",") << "\n";
        cx.out << "Avoids=" << Join(Texts(rec.Avoids), ",") << "\n";
        return kExitDone;
    }
    auto values = cx.Assignments();
    // Both lists start from the record, so a field left out of the command keeps its present
    // value.
    std::vector<std::string> threats = Texts(rec.Threats), avoids = Texts(rec.Avoids);
    if (auto it = values.find("Threats"); it != values.end()) threats = InUseList(s, "Threats", it->second);
    if (auto it = values.find("Avoids"); it != values.end()) avoids = InUseList(s, "Avoids", it->second);

    // The edit goes into a copy; rec itself is not written here, and a UsageError above leaves the
    // loaded data as it was.
    clsPedBehavior changed = rec;
    StorePedBehavior(changed, threats, avoids);
    // A copy of the id, because rec refers into the state that SaveEdit is handed.
    const std::string name = rec.sId;
    cx.WarnOfBrokenRules(SaveEdit(s, name, changed));
    return kExitDone;
}
}  // namespace

// Built on the first call and kept for the whole run, since the command table stores its address.
const Command& BehaviorsCommand() {
    static const Command c{"behaviors", "  behaviors [NAME [Threats=A,B] [Avoids=C]]\n", nullptr, Run,
                           {"Threats", "Avoids"}, {}, true, kPedBehaviorsData};
    return c;
}

}  // namespace kerb::cli
