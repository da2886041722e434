/*
 * Maps the two settings onto a store addressed by application, section and key, and provides a
 * store held in memory. The load and save functions work through ISettingsStore alone, so any
 * implementation can stand behind them. A missing game folder is kept as sentinel text, which
 * saving writes and loading turns back into no value.
 */
#include "settings.h"

#include "paths.h"

namespace kerb {

static std::string StoreKey(const std::string& app, const std::string& section, const std::string& key) {
    return app + "/" + section + "/" + key;
}

std::string MemorySettingsStore::Read(const std::string& app, const std::string& section, const std::string& key,
                                      const std::string& def) {
    // The default is returned only for an absent key and is not stored; a value stored as empty
    // text comes back empty.
    auto it = values.find(StoreKey(app, section, key));
    return it == values.end() ? def : it->second;
}
void MemorySettingsStore::Write(const std::string& app, const std::string& section, const std::string& key,
                                const std::string& value) {
    values[StoreKey(app, section, key)] = value;
}
bool MemorySettingsStore::Has(const std::string& app, const std::string& section, const std::string& key) const {
    return values.count(StoreKey(app, section, key)) != 0;
}

std::optional<GameFolder> LoadGameFolder(ISettingsStore& store) {
    // The sentinel is also the default, so a key never written and a saved "no folder" take the
    // same path.
    const std::string stored = store.Read(kAppName, kSection, kKeyGTA3Path, kNotFound);
    if (stored == kNotFound) return std::nullopt;
    return GameFolder::Open(stored);
}

std::string LoadSavePath(ISettingsStore& store) { return store.Read(kAppName, kSection, kKeySavePath, kDefaultSavePath); }

std::string GameFolderSetting(const std::optional<GameFolder>& game) { return game ? game->Text() : kNotFound; }

void SaveGTA3Path(ISettingsStore& store, const std::optional<GameFolder>& game) {
    store.Write(kAppName, kSection, kKeyGTA3Path, GameFolderSetting(game));
}
void SaveSavePath(ISettingsStore& store, const std::string& savePath) {
    store.Write(kAppName, kSection, kKeySavePath, savePath);
}

}  // namespace kerb
