#pragma once
// The command-line front end: every job of the window, driven by arguments.
#include <iosfwd>
#include <string>
#include <vector>

#include "core/detect.h"
#include "core/settings.h"

namespace kerb::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs one command line (without the program name). `userStore` is the stored
// settings, read only when no --game is given and never written; `exeFolder`
// is the default installation folder. `errIsTerminal`: `err` is a terminal, so
// progress is one line rewritten in place rather than a line per step.
int Run(const std::vector<std::string>& args, ISettingsStore& userStore, const std::string& exeFolder,
        std::ostream& out, std::ostream& err, bool errIsTerminal = false);

// What a run takes from the machine beyond the command line. The overload
// above looks at this process's own home folder and variables.
struct Machine {
    std::string installFolder;     // the default installation folder (the one holding data/)
    std::string dataFolderSource;  // how it was chosen, for info ("beside the program", ...)
    UserEnvironment env;           // where detect and --game auto look for the game
    // The library of own models unless --library names one; empty for none.
    std::string ownLibrary;
};
int Run(const std::vector<std::string>& args, ISettingsStore& userStore, const Machine& machine, std::ostream& out,
        std::ostream& err, bool errIsTerminal = false);

}  // namespace kerb::cli
