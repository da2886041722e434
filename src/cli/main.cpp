// kerbwright-cli: the window's jobs from the command line, over the same core.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/platform.h"
#include "core/textfile.h"
#ifdef KERB_REGISTRY_STORE
#include "core/registrystore.h"
#else
#include "qtsettings/qtsettingsstore.h"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef KERB_REGISTRY_STORE
    // The registry key the window's Qt store uses: one set of settings for both.
    kerb::RegistrySettingsStore store;
#else
    kerb::QtSettingsStore store;
#endif
    std::string exeFolder;
    try {
        exeFolder = kerb::PathText(kerb::platform::ExecutableFolder());
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return kerb::cli::kExitFailed;
    }
    int rc = kerb::cli::Run(args, store, exeFolder, std::cout, std::cerr);
    std::cout.flush();
    return rc;
}
