#pragma once
// What a run of the command line takes from the machine beyond its words, and
// the exit statuses it ends with: shared by the front end's entry point
// (cli.h) and its commands (command.h).
#include <string>

#include "core/detect.h"

namespace kerb::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Machine {
    std::string installFolder;     // the default installation folder (the one holding data/)
    std::string dataFolderSource;  // how it was chosen, for info ("beside the program", ...)
    UserEnvironment env;           // where detect and --game auto look for the game
    // The library of own models unless --library names one; empty for none.
    std::string ownLibrary;
};

}  // namespace kerb::cli
