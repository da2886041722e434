#pragma once
// The Windows registry as the settings store, for programs built without Qt. It reads
// and writes the key the window's Qt store uses, so the window and the command line
// share one set of settings on Windows.
#include "settings.h"

namespace kerb {

class RegistrySettingsStore : public ISettingsStore {
public:
    std::string Read(const std::string& app, const std::string& section, const std::string& key,
                     const std::string& def) override;
    void Write(const std::string& app, const std::string& section, const std::string& key,
               const std::string& value) override;
};

}  // namespace kerb
