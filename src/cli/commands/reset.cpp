// reset: the game put back as the first run recorded it.
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands/catalogue.h"
#include "cli/arguments.h"
#include "cli/terminal.h"

namespace kerb::cli {

namespace {

// Refuses anything but nothing at all or the single word --force, so Run can take the mere
// presence of an argument as the flag without reading it.
void CheckWords(const Command&, const std::vector<std::string>& args) {
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--force")) throw UsageError{"reset takes --force alone."};
}

int Run(Context& cx) {
    const bool force = !cx.args.empty();
    // Called for its check alone: it throws when no game folder is set, before the reset is tried.
    cx.Game();
    ResetOutcome r;
    try {
        r = PutGameBack(cx.state, force);
    } catch (const Error& e) {
        throw Failure{e.what()};
    }
    // An undone reset that names foreign items goes to standard error with the hint about --force.
    // Any other outcome is told on standard output, and the exit status still tells done from not
    // done.
    if (!r.done && !r.foreign.empty()) {
        cx.err << ForTerminal(r.text) << "\nNothing was changed: give --force to put the game back all the same.\n";
        return kExitFailed;
    }
    cx.out << ForTerminal(r.text) << "\n";
    return r.done ? kExitDone : kExitFailed;
}

}  // namespace

const Command& ResetCommand() {
    static const Command c{"reset",
                           "  reset [--force]               the game put back as the first run recorded it\n",
                           CheckWords, Run, {}, {}, true, kCatalogueData};
    return c;
}

}  // namespace kerb::cli
