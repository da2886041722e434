// kerbwright-cli: the window's jobs from the command line, over the same core.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/datafolder.h"
#include "core/detect.h"
#include "core/platform.h"
#include "core/textfile.h"
#include "session/operations.h"
#ifdef KERB_REGISTRY_STORE
#include "core/registrystore.h"
#else
#include "core/confstore.h"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef KERB_REGISTRY_STORE
    // The registry key the window's Qt store uses: one set of settings for both.
    kerb::RegistrySettingsStore store;
#else
    // The file the window's Qt store keeps, read and written as Qt does.
    kerb::ConfFileSettingsStore store;
#endif
    kerb::cli::Machine machine;
    try {
        machine.env = kerb::UserEnvironment::OfThisProcess();
        // With --install the folder is the user's choice: no copy is made.
        bool installGiven = false;
        for (const std::string& a : args) installGiven = installGiven || a == "--install" || a.starts_with("--install=");
        // The window's data folder: beside the program, installed, or the
        // user's own copy of an installed one that cannot be written.
        const kerb::DataFolderChoice data = installGiven ? kerb::DataFolderChoice{} : kerb::ChooseDataFolder(
            kerb::platform::ExecutableFolder(),
            kerb::UserDataFolder(machine.env, kerb::kUserDataName));
        if (!data.problem.empty()) std::cerr << "warning: " << data.problem << "\n";
        machine.installFolder = kerb::PathText(data.installFolder);
        machine.dataFolderSource = data.Describe();
        machine.ownLibrary = kerb::PathText(kerb::OwnModelLibrary(kerb::UserDataFolder(machine.env, kerb::kUserDataName)));
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return kerb::cli::kExitFailed;
    }
    int rc = kerb::cli::Run(args, store, machine, std::cout, std::cerr, kerb::platform::IsTerminal(stderr));
    std::cout.flush();
    return rc;
}
