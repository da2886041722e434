// install: the user's own model file and texture dictionary under catalogue entries' names.
#include <ostream>
#include <set>

#include "cli/commands/catalogue.h"
#include "cli/arguments.h"
#include "cli/terminal.h"
#include "core/text.h"
#include "core/textfile.h"

namespace kerb::cli {

namespace {

// The parsed command line. Either pack is set, or dff and txd are; pick is only accepted together
// with a pack.
struct InstallWords {
    bool head = false, force = false;
    std::string name, pick;
    std::vector<std::string> targets;
    std::string dff, txd, pack;
};

// Options may stand anywhere among the words; what remains is split from the end, since the number
// of targets is open. Every misuse throws UsageError.
InstallWords Parse(const std::vector<std::string>& a) {
    InstallWords w;
    std::vector<std::string> rest;
    // A flag of its own, set as soon as the option is met, so a second --name is caught whatever
    // the first one held.
    bool named = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string& s = a[i];
        if (s == "--head") {
            w.head = true;
        } else if (s == "--force") {
            w.force = true;
        } else if (s == "--name" || s.starts_with("--name=")) {
            if (named) throw UsageError{"--name is given twice."};
            named = true;
            // The bare option has 6 characters, so a longer word carries its value after the
            // equals sign: --name=Bob gives substr(7), which is Bob.
            if (s.size() > 6) {
                w.name = s.substr(7);
            } else {
                if (i + 1 >= a.size()) throw UsageError{"--name needs a name."};
                // Moves i past the value, so the next round does not take it for a target.
                w.name = a[++i];
            }
            // Tested after cleaning, since a name can be non-empty as typed and still leave
            // nothing to use.
            if (CleanOwnName(w.name).empty()) throw UsageError{"--name needs a name."};
        } else if (s == "--pick" || s.starts_with("--pick=")) {
            // A non-empty pick is enough to show a repeat, because an empty value is refused
            // below.
            if (!w.pick.empty()) throw UsageError{"--pick is given twice."};
            if (s.size() > 6) {
                w.pick = s.substr(7);
            } else {
                if (i + 1 >= a.size()) throw UsageError{"--pick needs the name of a model of the pack."};
                w.pick = a[++i];
            }
            if (w.pick.empty()) throw UsageError{"--pick needs the name of a model of the pack."};
        } else if (s.starts_with("--")) {
            throw UsageError{"Unknown option " + s + " of install."};
        } else {
            rest.push_back(s);
        }
    }
    // A download as it came: the last word names a pack.
    if (rest.size() >= 2 && IsPackFile(rest.back())) {
        // The size test above guarantees that at least one target is left once the pack is taken
        // off.
        w.pack = rest.back();
        rest.pop_back();
        w.targets = rest;
        return w;
    }
    if (!w.pick.empty()) throw UsageError{"--pick chooses a model of a pack (.zip, .7z, .rar, .tar)."};
    // Three words are the least: one target and two files.
    if (rest.size() < 3) throw UsageError{"install needs TARGET and PACK, or TARGET, FILE.dff and FILE.txd."};
    // Taken from the back, so the texture dictionary comes off first: for A B x.dff x.txd, txd is
    // x.txd, dff is x.dff and the targets are A and B.
    w.txd = rest.back();
    rest.pop_back();
    w.dff = rest.back();
    rest.pop_back();
    w.targets = rest;
    return w;
}

// Several models and none chosen: the choices, and the usage error's status.
struct PickNeeded {
    // The complete message, with the names to choose from, one per line.
    std::string text;
};

// The pack read, its read-mes listed, and the model chosen (the only one, or
// the one --pick names) checked; several and no choice is a usage error
// naming them.
OwnFileCheck CheckPack(Context& cx, const InstallWords& w) {
    Pack pack;
    try {
        pack = ReadPack(w.pack);
    } catch (const Error& e) {
        throw Failure{e.what()};
    }
    for (const PackFile& r : pack.readmes)
        cx.out << "Read-me: " << ForTerminal(PackNameText(r.name)) << " (" << r.bytes.size() << (r.cut ? "+" : "")
               << " bytes)\n";
    if (pack.models.empty())
        throw Failure{"The pack " + pack.source + " holds no model file (no RenderWare clump): nothing was installed."};
    std::size_t chosen = 0;
    // A pack with one model and no --pick skips this and uses index 0.
    if (!w.pick.empty() || pack.models.size() > 1) {
        // No choice is given the same negative value as a name that was not found, so both end in
        // the list of names below.
        const int found = w.pick.empty() ? -1 : FindPackModel(pack, w.pick);
        if (found < 0) {
            std::string names;
            for (const PackFile& m : pack.models) names += "\n  " + PackNameText(m.name);
            throw PickNeeded{(w.pick.empty() ? "The pack holds " + std::to_string(pack.models.size()) + " models"
                                             : "The pack holds no single model named " + w.pick) +
                             "; choose one with --pick NAME:" + names + "\n"};
        }
        chosen = static_cast<std::size_t>(found);
    }
    cx.out << "Model: " << ForTerminal(PackFileText(pack, pack.models[chosen])) << "\n";
    return CheckPackModelFor(cx.state, pack, chosen);
}

// The parsed words are dropped; the call is made for the UsageError it may throw. Run parses the
// same words again for their values.
void Check(const Command&, const std::vector<std::string>& args) { Parse(args); }

// Targets, refusals and file checks all come before InstallOwn, so a wrong id or a refused file
// ends the command with nothing installed.
int Run(Context& cx) {
    const InstallWords w = Parse(cx.args);
    cx.Game();
    const ModelCollection& c = w.head ? cx.state.colHeads : cx.state.colModels;
    cx.NeedData(w.head ? "heads" : "models", c.Empty());
    std::vector<clsModel> targets;
    // Targets are told apart by full name, so an id given twice, or in two spellings, is installed
    // once, in the place where it first appeared.
    std::set<std::string> seen;
    for (const std::string& id : w.targets) {
        const clsModel& m = FindEntry(c, id, w.head);
        if (seen.insert(m.sFullName).second) targets.push_back(m);
    }
    cx.Refuse(InstallRefusal(cx.state));

    OwnFileCheck check;
    try {
        check = w.pack.empty() ? CheckOwnFilesFor(cx.state, w.dff, w.txd) : CheckPack(cx, w);
    } catch (const PickNeeded& p) {
        // Caught here rather than passed on, because the message runs over several lines and must
        // end with the usage status.
        cx.err << "kerbwright-cli: " << p.text;
        return kExitUsage;
    }
    // A refusal stands even with --force, which only overrides warnings.
    if (check.Refused()) throw Failure{check.Describe()};
    // The warnings are shown with --force too, so the user still learns what was overridden.
    for (const std::string& warning : check.warnings) cx.Warn(warning);
    if (!check.warnings.empty() && !w.force)
        throw Failure{"Nothing was installed: give --force to install the files despite the warnings."};

    // Without --name the entry is named after the model file that was checked, which for a pack is
    // not known until the pack has been read.
    const std::string name = w.name.empty() ? DefaultOwnName(check.dffFile) : w.name;
    StderrPrompter prompter(cx.err);
    const OwnInstallResult r = InstallOwn(cx.state, name, check, targets, w.head, prompter);
    // Printed before the result is judged, so the user learns where the own model is kept even
    // when some target did not take it.
    cx.out << "Own model " << EscapedControls(r.entry.sFullName) << " in " << ShownPath(r.entry.sPath) << "\n";
    if (!r.Complete()) {
        cx.err << ForTerminal(r.targets.Describe("Installed", "Not installed")) << "\n";
        return kExitFailed;
    }
    cx.out << "Switch successfull\n";
    if (!r.targets.playerSkins.empty()) cx.out << ForTerminal(r.targets.playerSkins) << "\n";
    return kExitDone;
}

}  // namespace

// Only catalogue data is loaded, and Check sees the words before Run does.
const Command& InstallCommand() {
    static const Command c{"install",
                           "  install [--head] [--name NAME] [--force] TARGET... FILE.dff FILE.txd\n"
                           "  install [--head] [--name NAME] [--force] [--pick MODEL] TARGET... PACK\n"
                           "                                your own model and texture dictionary (or a\n"
                           "                                downloaded .zip, .7z, .rar or .tar pack) under each\n"
                           "                                TARGET's name, kept in the library of own models\n",
                           Check, Run, {}, {}, true, kCatalogueData};
    return c;
}

}  // namespace kerb::cli
