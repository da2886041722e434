#pragma once
// The command-line front end: every job of the window, driven by arguments.
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/machine.h"
#include "core/settings.h"

namespace kerb::cli {

// Runs one command line (without the program name). `userStore` is the stored
// settings, read only when no --game is given and never written; `exeFolder`
// is the default installation folder. `errIsTerminal`: `err` is a terminal, so
// progress is one line rewritten in place rather than a line per step.
int Run(const std::vector<std::string>& args, ISettingsStore& userStore, const std::string& exeFolder,
        std::ostream& out, std::ostream& err, bool errIsTerminal = false);

// With what the run takes from the machine (machine.h); the overload above
// looks at this process's own home folder and variables.
int Run(const std::vector<std::string>& args, ISettingsStore& userStore, const Machine& machine, std::ostream& out,
        std::ostream& err, bool errIsTerminal = false);

}  // namespace kerb::cli
