#include "cli/cli.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "cli/command.h"
#include "cli/detect.h"
#include "cli/options.h"
#include "cli/arguments.h"
#include "cli/terminal.h"
#include "cli/usage.h"
#include "core/error.h"
#include "core/gamelock.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/textfile.h"
#include "session/recovery.h"

namespace kerb::cli {

namespace {

// The installation and the game folder of this run, then the loaders of what
// the command reads, as the window's start-up runs them. A folder given on the
// command line is used for this run only, and the user's store is not
// consulted at all; the store is never written.
// "--game auto" is the first usable copy found in the usual places (./auto
// names a folder of that name).
// A command that writes nothing reads the installation and the game as one
// read (`reads`), so each folder is listed once for the run.
void Load(const Options& o, ISettingsStore& userStore, const Machine& machine, const Context& cx,
          std::vector<FolderListings::Reading>& reads) {
    AppState& state = cx.state;
    state.ownLibrary = o.library ? std::filesystem::absolute(*o.library).lexically_normal()
                                 : std::filesystem::path(machine.ownLibrary);
    state.install = Installation(o.install ? PathText(std::filesystem::absolute(*o.install).lexically_normal())
                                           : machine.installFolder);
    if (cx.command.writesNothing) reads.push_back(state.install.Reading());
    std::string candidate;
    if (o.game && *o.game == kAutoGame) {
        const FoundGame found = FirstGameFolder(machine.env);
        if (found.folder.empty()) throw Failure{std::string(kNoGameFound) + (found.why.empty() ? "" : " " + found.why)};
        cx.err << "kerbwright-cli: the game found in " << EscapedControls(found.folder) << " (" << found.place << ")\n";
        candidate = found.folder;
    } else {
        candidate = o.game ? WithTrailingSep(PathText(std::filesystem::absolute(*o.game).lexically_normal()))
                           : userStore.Read(kAppName, kSection, kKeyGTA3Path, kNotFound);
    }
    // A folder without gta3.exe is no game folder, as at start-up; nothing
    // in it is loaded (or backed up).
    if (candidate != kNotFound) {
        state.gameFolder = GameFolder::Open(candidate);
        if (!state.gameFolder)
            cx.Warn("no gta3.exe in " + EscapedControls(candidate) + (o.game ? " (given with --game)" : " (the folder the window stored)") +
                    "; the game folder is taken as not set.");
    }
    if (cx.command.writesNothing && state.gameFolder) reads.push_back(state.gameFolder->Reading());
    LoadCollections(state, cx.command.readsFor ? cx.command.readsFor(cx.args) : cx.command.reads);
    for (const Problem& p : state.problems) cx.Warn(FormatProblem(p));
}

}  // namespace

int Run(const std::vector<std::string>& args, ISettingsStore& userStore, const std::string& exeFolder,
        std::ostream& out, std::ostream& err, bool errIsTerminal) {
    const Machine machine{exeFolder, "beside the program", UserEnvironment::OfThisProcess(), {}};
    return Run(args, userStore, machine, out, err, errIsTerminal);
}

int Run(const std::vector<std::string>& args, ISettingsStore& userStore, const Machine& machine, std::ostream& out,
        std::ostream& err, bool errIsTerminal) {
    // A second writer of the same game waits a short while; the user hears why.
    struct Notice {
        explicit Notice(std::ostream& err) {
            WriterLock::SetWaitNotice([&err](const std::string& text) { err << text << "\n" << std::flush; });
            // So does what a killed writer left and this run settled first.
            SettleCutShortWrites([&err](const std::string& text) { err << ForTerminal(text) << "\n" << std::flush; });
        }
        ~Notice() {
            WriterLock::SetWaitNotice(nullptr);
            SettleCutShortWrites(nullptr);
        }
    } notice(err);
    const Command* command = nullptr;  // known once its name is read, for the usage line
    try {
        const Options o = ParseOptions(args);
        if (o.version) {
            out << "kerbwright-cli " << KERB_VERSION << "\n";
            return kExitDone;
        }
        const bool help = o.command == "-h" || o.command == "--help" || o.command == "help";
        if (help && o.args.empty()) {
            out << UsageText();
            return kExitDone;
        }
        command = FindCommand(help ? o.args.front() : o.command);
        if (!command) throw UsageError{"Unknown command " + (help ? o.args.front() : o.command) + "."};
        // COMMAND --help (or help COMMAND) answers before the words are checked.
        if (help || std::find_if(o.args.begin(), o.args.end(), [](const std::string& a) {
                        return a == "--help" || a == "-h";
                    }) != o.args.end()) {
            out << HelpText(*command);
            return kExitDone;
        }
        // What can be told from the words alone comes before anything is loaded.
        if (command->checkWords) command->checkWords(*command, o.args);
        AppState state;
        Context cx(*command, o.args, state, out, err, errIsTerminal, machine);
        cx.dataFolderSource = o.install ? "given with --install" : machine.dataFolderSource;
        if (o.args.size() > 1 && !command->fields.empty()) cx.Assignments();
        std::vector<FolderListings::Reading> reads;
        if (command->loads) Load(o, userStore, machine, cx, reads);
        return command->run(cx);
    } catch (const UsageError& e) {
        err << "kerbwright-cli: " << e.message << "\n" << UsageLines(command);
        return kExitUsage;
    } catch (const Failure& e) {
        err << ForTerminal(e.message) << "\n";
        return kExitFailed;
    } catch (const Error& e) {
        err << ForTerminal(e.what()) << "\n";
        return kExitFailed;
    } catch (const std::exception& e) {
        err << "Unexpected error: " << e.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace kerb::cli
