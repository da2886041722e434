// set: sets of switches, kept in the installation's data folder.
#include <ostream>

#include "cli/commands/catalogue.h"
#include "cli/terminal.h"
#include "core/paths.h"
#include "session/setarchive.h"
#include "session/sets.h"

namespace kerb::cli {

namespace {

void Check(const Command&, const std::vector<std::string>& a) {
    // Must come before a[0] is read, which an empty list does not have.
    if (a.empty()) throw UsageError{"set needs save, apply, restore, export, import or list."};
    const std::string& verb = a[0];
    // The count takes in the verb itself: "export NAME FILE" is 3 words, "save NAME" is 2. Run
    // relies on it when it reads args[1] and args[2] without a check of its own.
    std::size_t want = 0;
    if (verb == "list") want = 1;
    else if (verb == "save" || verb == "apply" || verb == "restore" || verb == "import") want = 2;
    else if (verb == "export") want = 3;
    else throw UsageError{"Unknown word " + verb + " of set."};
    if (a.size() != want)
        throw UsageError{verb == "list"     ? "set list takes nothing more."
                         : verb == "export" ? "set export needs NAME and FILE."
                         : verb == "import" ? "set import needs FILE."
                                            : "set " + verb + " needs NAME."};
}

void PrintSwitches(std::ostream& out, const SwitchSet& set) {
    for (const SetSwitch& s : set.switches) {
        out << (s.head ? "head" : "model") << "\t" << s.target << "\t";
        // An own model is written as own:NAME, the form the switch command takes for WITH; any
        // other source is the bare id.
        if (s.source == SetSource::Own) out << "own:" << ForTerminal(s.ownName) << "\n";
        else out << s.with << "\n";
    }
}

int List(Context& cx) {
    for (const SetListing& l : ListSets(cx.state.install)) {
        // A set with an error becomes a warning in place of its row, and the listing goes on: one
        // bad set neither hides the others nor changes the exit status.
        if (l.error.empty())
            cx.out << ForTerminal(l.set.name) << "\t" << l.set.switches.size() << " switches\n";
        else
            cx.Warn(l.error);
    }
    return kExitDone;
}

int Save(Context& cx) {
    // The folder check stands first, so a missing game folder is what the user hears of before any
    // other reason not to switch.
    cx.Game();
    cx.Refuse(SwitchRefusal(cx.state));
    bool replaced = true;
    try {
        // Asked only whether the name is taken, and before SaveSet, after which the name would be
        // found either way. Any Error counts as not taken; that changes nothing but the wording,
        // "saved" or "replaced, now".
        FindSet(cx.state.install, cx.args[1]);
    } catch (const Error&) {
        replaced = false;
    }
    std::vector<std::string> left;
    const SwitchSet set = SaveSet(cx.state, cx.args[1], true, &left);
    // SaveSet hands back in `left` what it did not put in the set. Those entries are warned of and
    // the set is still saved, with exit status done.
    for (const std::string& l : left) cx.Warn("not kept in the set, as no whole switch: " + l);
    cx.out << "Set " << ForTerminal(set.name) << (replaced ? " replaced, now" : " saved") << " with "
           << set.switches.size() << " switches:\n";
    PrintSwitches(cx.out, set);
    return kExitDone;
}

// Serves both verbs: the checks and the lookup are shared, then restore takes its own branch and
// returns from it. An unknown set name throws out of FindSet here, unlike in Save, so nothing has
// been switched by then.
int Apply(Context& cx, bool restore) {
    cx.Game();
    cx.Refuse(SwitchRefusal(cx.state));
    const SwitchSet set = FindSet(cx.state.install, cx.args[1]);
    StderrPrompter prompter(cx.err);
    if (restore) {
        const BatchResult r = RestoreSet(cx.state, set, prompter);
        if (r.items.empty()) cx.out << "Nothing to restore: the game loads the own files of every entry of the set.\n";
        // Items that were done are listed even when the batch as a whole is not complete, so the
        // user sees what did change before the error text and the failed status.
        for (const BatchItem& i : r.items)
            if (i.done) cx.out << "restored\t" << (i.head ? "heads" : "models") << "\t" << i.fullName << "\n";
        if (!r.Complete()) {
            cx.err << ForTerminal(r.Describe("Restored", "Not restored")) << "\n";
            return kExitFailed;
        }
        return kExitDone;
    }
    const SetApplyResult r = ApplySet(cx.state, set, prompter);
    // Here an incomplete result prints no rows, only its description on standard error. The rows
    // below are therefore reached only with a complete result and need no check of i.done.
    if (!r.Complete()) {
        cx.err << ForTerminal(r.Describe()) << "\n";
        return kExitFailed;
    }
    for (const BatchItem& i : r.applied.items)
        cx.out << "switched\t" << (i.head ? "heads" : "models") << "\t" << i.fullName << "\n";
    cx.out << "Switch successfull\n";
    return kExitDone;
}

// Sends each verb on its way. Check has already refused unknown verbs and wrong counts, so the
// last block needs no test: what is left there is import. Export and import do not call cx.Game()
// here, as save, apply and restore do.
int Run(Context& cx) {
    const std::string& verb = cx.args[0];
    if (verb == "list") return List(cx);
    if (verb == "save") return Save(cx);
    if (verb == "apply" || verb == "restore") return Apply(cx, verb == "restore");
    if (verb == "export") {
        const SwitchSet set = FindSet(cx.state.install, cx.args[1]);
        ExportSet(cx.state, set, cx.args[2]);
        cx.out << "Set " << ForTerminal(set.name) << " exported to " << ForTerminal(cx.args[2]) << "\n";
        return kExitDone;
    }
    const SetImport imported = ImportSet(cx.state, cx.args[1], false);
    for (const std::string& w : imported.warnings) cx.Warn(w);
    cx.out << "Set " << ForTerminal(imported.set.name) << " imported with " << imported.set.switches.size()
           << " switches:\n";
    PrintSwitches(cx.out, imported.set);
    return kExitDone;
}

}  // namespace

const Command& SetCommand() {
    static const Command c{"set",
                           "  set save|apply|restore NAME   the game's switches kept as a set, applied at once,\n"
                           "                                or the set's entries restored\n"
                           "  set export NAME FILE | set import FILE | set list\n"
                           "                                a set with its own models in one zip file\n",
                           Check, Run, {}, {}, true, kCatalogueData};
    return c;
}

}  // namespace kerb::cli
