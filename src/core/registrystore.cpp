/*
 * Passes settings calls straight to the platform functions: a read that finds no text value falls
 * back to the caller's default, while a failed write throws Error.
 */
#include "registrystore.h"

#include "platform.h"

namespace kerb {

std::string RegistrySettingsStore::Read(const std::string& app, const std::string& section, const std::string& key,
                                        const std::string& def) {
    std::string value;
    return platform::ReadUserSetting(app, section, key, value) ? value : def;
}

void RegistrySettingsStore::Write(const std::string& app, const std::string& section, const std::string& key,
                                  const std::string& value) {
    platform::WriteUserSetting(app, section, key, value);
}

}  // namespace kerb
