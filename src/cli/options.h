#pragma once
// The words of a command line: the options before the command, the command and its arguments.
#include <optional>
#include <string>
#include <vector>

namespace kerb::cli {

struct Options {
    std::optional<std::string> game;     // --game DIR
    std::optional<std::string> install;  // --install DIR
    std::optional<std::string> library;  // --library DIR (the own models)
    bool version = false;                // --version: nothing else is looked at
    std::string command;
    std::vector<std::string> args;
};

// Throws UsageError (command.h) for an unknown or repeated option, a missing
// folder or a missing command.
Options ParseOptions(const std::vector<std::string>& argv);

}  // namespace kerb::cli
