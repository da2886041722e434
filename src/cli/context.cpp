/*
 * Checks and warnings that commands make through their context. A failed check throws Failure with
 * a text for the user, so a command calls it and goes on without looking at a result. Warnings go
 * to the error stream and let the command continue.
 */
#include <ostream>

#include "cli/command.h"
#include "cli/arguments.h"
#include "cli/terminal.h"
#include "core/text.h"

namespace kerb::cli {

void Context::Warn(const std::string& text) const {
    // The set remembers what was warned of, so the same text is printed once per context however
    // often it comes up.
    if (!warned_.insert(text).second) return;
    err << "warning: " << ForTerminal(text) << "\n";
}

void Context::WarnOfBrokenRules(const Problems& fresh) const {
    for (const Problem& p : fresh) Warn("the change breaks a rule of the game: " + FormatProblem(p));
}

const GameFolder& Context::Game() const {
    // Refuse throws on a missing folder, which is what makes the dereference below valid.
    Refuse(state.gameFolder ? Refusal::None : Refusal::NoGameFolder);
    return *state.gameFolder;
}

void Context::Refuse(Refusal why) const {
    switch (why) {
        case Refusal::None: return;
        case Refusal::NoGameFolder: throw Failure{kNeedGamePath};
        case Refusal::NotExtracted: throw Failure{std::string(kNotExtractedText) + ": run the extract command first."};
        case Refusal::NoOwnLibrary: throw Failure{std::string(kNoOwnLibraryText) + ": give one with --library DIR."};
    }
}

void Context::NeedData(const std::string& fileName, bool loadedNothing) const {
    // Data that loaded at least something passes, even with problems on record. Empty data fails
    // only if a problem names its file; otherwise the command goes on with an empty collection.
    if (!loadedNothing) return;
    for (const Problem& p : state.problems) {
        std::string last = LastPathComponent(p.file);
        if (EqualsNoCase(last.empty() ? p.file : last, fileName))
            throw Failure{fileName + " could not be loaded: " + FormatProblem(p)};
    }
}

std::map<std::string, std::string> Context::Assignments() const {
    // Starts at 1, as the first argument is the record's name.
    return ParseAssignments(args, 1, command.fields, command.fixedFields);
}

void NoArguments(const Command& self, const std::vector<std::string>& args) {
    if (!args.empty()) throw UsageError{std::string(self.name) + " takes no arguments."};
}

}  // namespace kerb::cli
