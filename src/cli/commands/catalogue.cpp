/*
 * Looks up catalogue entries by the id a user types and carries out switches and restores on them.
 * A single restore takes the same path as a switch, with the target as its own replacement, while
 * restore --all works from the state read by ReadStateOrFail. CheckSwitchWords has to accept the
 * words before SwitchOrRestore runs, because the latter indexes them without testing their number.
 * Problems found before any change are thrown, whereas a switch or batch that ends incomplete is
 * reported on the error stream and returned as a failed exit status.
 */
#include "cli/commands/catalogue.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "cli/arguments.h"
#include "cli/terminal.h"
#include "core/text.h"

namespace kerb::cli {

// Sorts pointers rather than entries, so the collection keeps its own order and no entry is
// copied; entries whose texts compare equal stay in collection order.
void ListCatalogue(std::ostream& out, const ModelCollection& c) {
    std::vector<const clsModel*> entries;
    for (const auto& item : c) entries.push_back(&item.value);
    std::stable_sort(entries.begin(), entries.end(), [](const clsModel* a, const clsModel* b) {
        return ListOrderLess(a->sFullName, b->sFullName);
    });
    for (const clsModel* m : entries) out << m->sId << "\t" << m->sFullName << "\n";
}

// An exact match wins even when other ids differ from it only in case. With the ids cop and COP,
// the word cop finds the first, while Cop matches both and is refused as ambiguous. The heads flag
// only chooses the noun in the messages, and the result refers into c, so c must outlive it.
const clsModel& FindEntry(const ModelCollection& c, const std::string& id, bool heads) {
    const clsModel* exact = nullptr;
    std::vector<const clsModel*> matches;
    for (const auto& item : c) {
        if (item.value.sId == id) exact = &item.value;
        if (EqualsNoCase(item.value.sId, id)) matches.push_back(&item.value);
    }
    if (exact) return *exact;
    if (matches.size() == 1) return *matches.front();
    std::string what = heads ? "head" : "model";
    if (matches.empty()) throw UsageError{"No " + what + " with the id " + id + " in the catalogue."};
    throw UsageError{"The id " + id + " names several " + what + "s of the catalogue; give it as the catalogue spells it."};
}

void CheckSwitchWords(const Command& self, const std::vector<std::string>& a) {
    const bool isSwitch = self.name == "switch";
    if (!isSwitch && !a.empty() && a[0] == "--all") {
        if (a.size() != 1) throw UsageError{"restore --all takes nothing more."};
        return;
    }
    // The option word is not an id: for switch --head A B the sum is 3 - 1 = 2, which is what
    // switch wants.
    std::size_t ids = a.size() - ((!a.empty() && a[0] == "--head") ? 1 : 0);
    std::size_t want = isSwitch ? 2 : 1;
    if (ids != want) throw UsageError{isSwitch ? "switch needs TARGET and WITH." : "restore needs TARGET."};
}

void ReadStateOrFail(Context& cx) {
    cx.Game();
    cx.NeedData("models", cx.state.colModels.Empty());
    // The refusal is raised before the game's state is read, so a setup that cannot switch gets
    // its own message.
    cx.Refuse(SwitchRefusal(cx.state));
    ReadStateOrThrow(cx.state);
}

namespace {
// The state has to be read first, because EntriesToRestore works on the cx.state.game that the
// read fills.
int RunRestoreAll(Context& cx) {
    ReadStateOrFail(cx);
    if (EntriesToRestore(cx.state.game).empty()) {
        cx.out << "Nothing to restore: the game loads the own files of every model and head.\n";
        // The player skins are handled even when no entry needs restoring, and a non-empty answer
        // is shown to the user.
        const std::string back = PutBackPlayerSkins(cx.state);
        if (!back.empty()) cx.out << ForTerminal(back) << "\n";
        return kExitDone;
    }
    // The command ends with the restore: what the game loads is not shown.
    const BatchResult r = kerb::RestoreAllEntries(cx.state, StateAfter::NotNeeded);
    // One failed entry does not hide the others: each gets its line, done ones on the output and
    // the rest on the error stream with the reason.
    for (const BatchItem& i : r.items) {
        if (i.done)
            cx.out << "restored\t" << (i.head ? "heads" : "models") << "\t" << i.fullName << "\n";
        else
            cx.err << "not restored: " << i.fullName << ": " << ForTerminal(i.why) << ".\n";
    }
    if (!r.playerSkins.empty()) cx.out << ForTerminal(r.playerSkins) << "\n";
    return r.Complete() ? kExitDone : kExitFailed;
}
}  // namespace

int SwitchOrRestore(Context& cx, bool restore) {
    if (restore && !cx.args.empty() && cx.args[0] == "--all") return RunRestoreAll(cx);
    const bool head = !cx.args.empty() && cx.args[0] == "--head";
    // Index of TARGET, which --head pushes from 0 to 1; WITH, when given, follows it.
    const std::size_t first = head ? 1 : 0;
    cx.Game();
    const ModelCollection& c = head ? cx.state.colHeads : cx.state.colModels;
    cx.NeedData(std::string(head ? Installation::kHeadsName : Installation::kModelsName), c.Empty());
    const clsModel& target = FindEntry(c, cx.args[first], head);
    // A restore has no WITH, so the target's word stands in and no index past the end is read.
    const std::string& with = restore ? cx.args[first] : cx.args[first + 1];
    // "own:NAME": an entry of the library of own models.
    const bool own = !restore && with.starts_with(kOwnPrefix);
    // Without a library folder there is nothing to search, so this is refused before the lookup.
    if (own) cx.Refuse(cx.state.ownLibrary.empty() ? Refusal::NoOwnLibrary : Refusal::None);
    clsModel replacement;
    try {
        // Three sources in order of test: the target itself for a restore, the own library for an
        // own: word, else the same catalogue as the target. The result is copied into replacement.
        replacement = restore ? target : own ? FindOwn(cx.state, with) : FindEntry(c, with, head);
    } catch (const Error& e) {
        throw Failure{e.what()};
    }
    // The window runs the extraction (or disables switching) first.
    cx.Refuse(SwitchRefusal(cx.state));
    StderrPrompter prompter(cx.err);
    // The command ends with the switch (or restore): what the game loads is not shown.
    const SwitchResult r = SwitchEntry(cx.state, target, replacement, head, prompter, StateAfter::NotNeeded);
    if (!r.Complete()) {
        cx.err << ForTerminal(r.Describe()) << "\n";
        if (!r.skinsNotBack && !r.playerSkins.empty()) cx.err << ForTerminal(r.playerSkins) << "\n";
        return kExitFailed;
    }
    cx.out << "Switch successfull\n";
    if (!r.playerSkins.empty()) cx.out << ForTerminal(r.playerSkins) << "\n";
    return kExitDone;
}

}  // namespace kerb::cli
