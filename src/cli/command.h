#pragma once
// What every command of kerbwright-cli is: a name, its lines of the usage
// text, a check of its words before anything is loaded, and the job itself,
// run with a Context over the loaded state. The commands are listed in
// commands.cpp; each lives in a file of its own under commands/.
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/machine.h"
#include "core/gamefolder.h"
#include "session/appstate.h"
#include "session/operations.h"

namespace kerb::cli {

// A bad command line: the message, then the usage text, exit status 2.
struct UsageError {
    std::string message;
};

// The operation failed: the message (already the user's text), exit status 1.
struct Failure {
    std::string message;
};

struct Command;

// What a command works with: its words, the state loaded for it, the two streams.
class Context {
public:
    Context(const Command& command, const std::vector<std::string>& args, AppState& state, std::ostream& out,
            std::ostream& err, bool errIsTerminal, const Machine& machine)
        : command(command),
          args(args),
          state(state),
          out(out),
          err(err),
          errIsTerminal(errIsTerminal),
          machine(machine) {}

    const Command& command;
    const std::vector<std::string>& args;  // the words after the command's name
    AppState& state;
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal;  // progress may rewrite one line
    const Machine& machine;
    std::string dataFolderSource;  // how the data folder in use was chosen

    // "warning: " and the text on standard error, each text once however
    // many steps come upon it.
    void Warn(const std::string& text) const;
    // What a saved change broke of the game's rules that held before it, as warnings.
    void WarnOfBrokenRules(const Problems& fresh) const;
    // The game folder; throws Failure when none is set.
    const GameFolder& Game() const;
    // Throws Failure with the refusal's text and this front end's advice.
    void Refuse(Refusal why) const;
    // The command needs data that a loader could not use: throws Failure with
    // the loader's problem about `fileName` when nothing was loaded from it.
    void NeedData(const std::string& fileName, bool loadedNothing) const;
    // The FIELD=VALUE words after the record name, checked against the
    // command's fields (throws UsageError).
    std::map<std::string, std::string> Assignments() const;

private:
    mutable std::set<std::string> warned_;
};

struct Command {
    std::string_view name;
    // Its lines of the usage text, each ending with a line break; empty when
    // another command's lines cover it.
    std::string_view usage;
    // What can be told from the words alone, before anything is loaded
    // (throws UsageError); null when any words will do.
    void (*checkWords)(const Command& self, const std::vector<std::string>& args) = nullptr;
    int (*run)(Context& cx) = nullptr;
    // A change command's fields (FIELD=VALUE after the record name), and the
    // ones it shows but never changes.
    std::vector<std::string> fields = {};
    std::vector<std::string> fixedFields = {};
    // False for a command that looks at the machine only: nothing is loaded.
    bool loads = true;
    // What it reads of the installation and the game (DataPart bits): a
    // command reads its own data only, so a fault elsewhere cannot stop it.
    unsigned reads = kAllData;
    // Writes nothing into the game or the installation: each of their folders
    // is listed once for the whole run.
    bool writesNothing = false;
    // When set, what it reads as its words say (instead of `reads`).
    unsigned (*readsFor)(const std::vector<std::string>& args) = nullptr;
};

// Every command, in the order of the usage text.
const std::vector<const Command*>& Commands();
const Command* FindCommand(std::string_view name);

// One function per command file, each returning its command.
const Command& InfoCommand();
const Command& DetectCommand();
const Command& ExtractCommand();
const Command& ModelsCommand();
const Command& HeadsCommand();
const Command& SwitchCommand();
const Command& RestoreCommand();
const Command& PreviewCommand();
const Command& InstallCommand();
const Command& ImgCommand();
const Command& StatsCommand();
const Command& BehaviorsCommand();
const Command& GroupsCommand();
const Command& PedsCommand();
const Command& CheckCommand();
const Command& StatusCommand();
const Command& OwnCommand();
const Command& SetCommand();
const Command& ResetCommand();

// The check of a command that takes no arguments.
void NoArguments(const Command& self, const std::vector<std::string>& args);

}  // namespace kerb::cli
