#pragma once
// The usage texts: the whole list, one command's forms, one command's help.
#include <string>

namespace kerb::cli {

struct Command;

// Every command, for --help.
std::string UsageText();
// The forms of `command` (null: of the program), one "usage:" line each, for
// the line after a usage error.
std::string UsageLines(const Command* command);
// What COMMAND --help prints: its forms, what it does, the fields it changes.
std::string HelpText(const Command& command);

}  // namespace kerb::cli
