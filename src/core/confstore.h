#pragma once
// The settings store of programs built without Qt outside Windows: the file the
// window's QSettings keeps (NativeFormat, UserScope), found, read, locked and
// written as Qt 6.4 does it on Linux, so the window and the command line keep one
// set of settings.
#include <filesystem>
#include <vector>

#include "core/detect.h"
#include "core/settings.h"

namespace kerb {

class ConfFileSettingsStore : public ISettingsStore {
public:
    // The variables and the current folder of this process.
    ConfFileSettingsStore();
    // For tests: other variables, another current folder.
    ConfFileSettingsStore(UserEnvironment env, std::filesystem::path currentFolder);

    // A missing or unreadable file is read as empty, as Qt reads it.
    std::string Read(const std::string& app, const std::string& section, const std::string& key,
                     const std::string& def) override;
    // Throws kerb::Error naming the file when it cannot be written; nothing
    // else in the file is lost, and a file that cannot be read is left alone.
    void Write(const std::string& app, const std::string& section, const std::string& key,
               const std::string& value) override;

    // The files Qt reads for `app`, the most specific (the one written) first:
    // the user's configuration folder, then the system's (XDG_CONFIG_DIRS).
    std::vector<std::filesystem::path> Files(const std::string& app) const;

private:
    UserEnvironment env_;
    std::filesystem::path current_;
};

}  // namespace kerb
