#include <ostream>

#include "cli/command.h"
#include "cli/words.h"
#include "core/text.h"

namespace kerb::cli {

void Context::Warn(const std::string& text) const {
    if (!warned_.insert(text).second) return;
    err << "warning: " << ForTerminal(text) << "\n";
}

const GameFolder& Context::Game() const {
    if (!state.gameFolder) throw Failure{kNeedGamePath};
    return *state.gameFolder;
}

void Context::NeedData(const std::string& fileName, bool loadedNothing) const {
    if (!loadedNothing) return;
    for (const Problem& p : state.problems) {
        std::string last = LastPathComponent(p.file);
        if (EqualsNoCase(last.empty() ? p.file : last, fileName))
            throw Failure{fileName + " could not be loaded: " + FormatProblem(p)};
    }
}

std::map<std::string, std::string> Context::Assignments() const {
    return ParseAssignments(args, 1, command.fields, command.fixedFields);
}

void NoArguments(const Command& self, const std::vector<std::string>& args) {
    if (!args.empty()) throw UsageError{std::string(self.name) + " takes no arguments."};
}

}  // namespace kerb::cli
