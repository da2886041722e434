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

struct InstallWords {
    bool head = false, force = false;
    std::string name;
    std::vector<std::string> targets;
    std::string dff, txd;
};

InstallWords Parse(const std::vector<std::string>& a) {
    InstallWords w;
    std::vector<std::string> rest;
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
            if (s.size() > 6) {
                w.name = s.substr(7);
            } else {
                if (i + 1 >= a.size()) throw UsageError{"--name needs a name."};
                w.name = a[++i];
            }
            if (CleanOwnName(w.name).empty()) throw UsageError{"--name needs a name."};
        } else if (s.starts_with("--")) {
            throw UsageError{"Unknown option " + s + " of install."};
        } else {
            rest.push_back(s);
        }
    }
    if (rest.size() < 3) throw UsageError{"install needs TARGET, FILE.dff and FILE.txd."};
    w.txd = rest.back();
    rest.pop_back();
    w.dff = rest.back();
    rest.pop_back();
    w.targets = rest;
    return w;
}

void Check(const Command&, const std::vector<std::string>& args) { Parse(args); }

int Run(Context& cx) {
    const InstallWords w = Parse(cx.args);
    cx.Game();
    const ModelCollection& c = w.head ? cx.state.colHeads : cx.state.colModels;
    cx.NeedData(w.head ? "heads" : "models", c.Empty());
    std::vector<clsModel> targets;
    std::set<std::string> seen;
    for (const std::string& id : w.targets) {
        const clsModel& m = FindEntry(c, id, w.head);
        if (seen.insert(m.sFullName).second) targets.push_back(m);
    }
    cx.Refuse(InstallRefusal(cx.state));

    const OwnFileCheck check = CheckOwnFilesFor(cx.state, w.dff, w.txd);
    if (check.Refused()) throw Failure{check.Describe()};
    for (const std::string& warning : check.warnings) cx.Warn(warning);
    if (!check.warnings.empty() && !w.force)
        throw Failure{"Nothing was installed: give --force to install the files despite the warnings."};

    const std::string name = w.name.empty() ? DefaultOwnName(check.dffFile) : w.name;
    StderrPrompter prompter(cx.err);
    const OwnInstallResult r = InstallOwn(cx.state, name, check, targets, w.head, prompter);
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

const Command& InstallCommand() {
    static const Command c{"install",
                           "  install [--head] [--name NAME] [--force] TARGET... FILE.dff FILE.txd\n"
                           "                                your own model and texture dictionary under each\n"
                           "                                TARGET's name, kept in the library of own models\n",
                           Check, Run, {}, {}, true, kCatalogueData};
    return c;
}

}  // namespace kerb::cli
