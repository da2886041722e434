// check: the game's rules for its text files and the catalogue.
#include <ostream>

#include "cli/arguments.h"
#include "cli/terminal.h"

namespace kerb::cli {

namespace {
// Prints every problem; fails when there is one, so scripts can stop on it.
int Run(Context& cx) {
    const Problems problems = CheckGame(cx.state);
    for (const Problem& p : problems) cx.out << ForTerminal(FormatProblem(p)) << "\n";
    if (!problems.empty()) return kExitFailed;
    cx.out << "No problems were found.\n";
    return kExitDone;
}
}  // namespace

const Command& CheckCommand() {
    static const Command c{"check",
                           "  check                         the game's rules for its text files and the catalogue\n",
                           NoArguments, Run};
    return c;
}

}  // namespace kerb::cli
