#pragma once
// The per-user settings store: the registry on Windows, an INI file in the
// user's configuration folder elsewhere.
#include "core/settings.h"

namespace kerb {

class QtSettingsStore : public ISettingsStore {
public:
    std::string Read(const std::string& app, const std::string& section, const std::string& key,
                     const std::string& def) override;
    void Write(const std::string& app, const std::string& section, const std::string& key,
               const std::string& value) override;
};

}  // namespace kerb
