/*
 * Splits the command line in one pass from left to right. Options are read up to the first word
 * that is not one; that word is the command, and all after it is handed on unread for the command
 * to check. An option of this parser placed after the command is therefore not seen here.
 */
#include "cli/options.h"

#include "cli/command.h"

namespace kerb::cli {

Options ParseOptions(const std::vector<std::string>& argv) {
    Options o;
    std::size_t i = 0;
    auto takeValue = [&](const std::string& arg, const std::string& name, std::optional<std::string>& slot) {
        if (slot) throw UsageError{name + " is given twice."};
        // Takes both forms: in "--game=DIR" the '=' stands at index 6 and the value starts at 7.
        // Otherwise the next word is the value, and moving the shared index keeps the loop from
        // reading it again.
        if (arg.size() > name.size() && arg[name.size()] == '=') {
            slot = arg.substr(name.size() + 1);
        } else {
            if (i + 1 >= argv.size()) throw UsageError{name + " needs a folder."};
            slot = argv[++i];
        }
        if (slot->empty()) throw UsageError{name + " needs a folder."};
    };
    for (; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--game" || a.starts_with("--game=")) {
            takeValue(a, "--game", o.game);
        } else if (a == "--install" || a.starts_with("--install=")) {
            takeValue(a, "--install", o.install);
        } else if (a == "--library" || a.starts_with("--library=")) {
            takeValue(a, "--library", o.library);
        } else if (a == "--version") {
            o.version = true;
            // Returns before the check for a missing command, so --version can stand alone.
            return o;
        } else if (a.starts_with("-") && a != "-h" && a != "--help") {
            throw UsageError{"Unknown option " + a + "."};
        } else {
            break;
        }
    }
    if (i >= argv.size()) throw UsageError{"No command given."};
    o.command = argv[i++];
    o.args.assign(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
    return o;
}

}  // namespace kerb::cli
