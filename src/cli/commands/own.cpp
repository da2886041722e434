// own: the library of own models: listed, renamed, removed.
#include <ostream>

#include "cli/commands/catalogue.h"
#include "cli/terminal.h"
#include "core/paths.h"
#include "core/textfile.h"

namespace kerb::cli {

namespace {

// No words at all means the listing. Run depends on these counts: args[1] exists for both options
// and args[2] for --rename.
void Check(const Command&, const std::vector<std::string>& a) {
    if (a.empty()) return;
    if (a[0] == "--remove") {
        if (a.size() != 2) throw UsageError{"own --remove needs NAME."};
    } else if (a[0] == "--rename") {
        if (a.size() != 3) throw UsageError{"own --rename needs OLD and NEW."};
        // A new name that cleaning reduces to nothing is refused before the library is looked at.
        if (CleanOwnName(a[2]).empty()) throw UsageError{"own --rename needs a new name."};
    } else {
        throw UsageError{"own takes nothing, --remove NAME or --rename OLD NEW."};
    }
}

// Turns a failed lookup into a Failure with the same text; a library folder that is not set is
// refused first, with its own message.
const clsModel& Find(Context& cx, const std::string& word) {
    cx.Refuse(cx.state.ownLibrary.empty() ? Refusal::NoOwnLibrary : Refusal::None);
    try {
        return FindOwn(cx.state, word);
    } catch (const Error& e) {
        throw Failure{e.what()};
    }
}

int Run(Context& cx) {
    // The listing does not go through Find, so an empty library prints nothing and still counts as
    // done.
    if (cx.args.empty()) {
        // Name, id, folder: a name is the user's text, so it goes out terminal-safe.
        for (const auto& item : cx.state.colOwnModels)
            cx.out << ForTerminal(item.value.sName) << "\t" << item.value.sId << "\t"
                   << ForTerminal(PathText(item.value.sPath)) << "\n";
        return kExitDone;
    }
    // A copy, not a reference: the entry is removed or renamed in the library below, and its old
    // name is printed afterwards.
    const clsModel entry = Find(cx, cx.args[1]);
    if (cx.args[0] == "--remove") {
        RemoveOwn(cx.state, entry);
        cx.out << "Removed own model " << ForTerminal(entry.sName) << "\n";
        return kExitDone;
    }
    // Check has let only two options through, so what is not --remove is --rename.
    RenameOwn(cx.state, entry, cx.args[2]);
    // Shows the cleaned form of the new name, which can differ from the word typed.
    cx.out << "Renamed own model " << ForTerminal(entry.sName) << " to " << ForTerminal(CleanOwnName(cx.args[2]))
           << "\n";
    return kExitDone;
}

}  // namespace

// Catalogue data is loaded because the own models are listed from the state, not read by this
// command.
const Command& OwnCommand() {
    static const Command c{"own",
                           "  own [--remove NAME | --rename OLD NEW]\n"
                           "                                the library of own models: name, id, folder;\n"
                           "                                switch TARGET own:NAME puts one on\n",
                           Check, Run, {}, {}, true, kCatalogueData};
    return c;
}

}  // namespace kerb::cli
