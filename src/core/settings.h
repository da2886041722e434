#pragma once
// The settings store seam and the two settings it keeps.
#include <map>
#include <optional>
#include <string>

#include "core/gamefolder.h"

namespace kerb {

inline constexpr const char* kAppName = "prjKRBG";
inline constexpr const char* kSection = "Settings";
inline constexpr const char* kKeyGTA3Path = "GTA3Path";
inline constexpr const char* kKeySavePath = "SavePath";
inline constexpr const char* kNotFound = "[NOT FOUND]";
inline constexpr const char* kDefaultSavePath = "C:\\";

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual std::string Read(const std::string& app, const std::string& section,
                             const std::string& key, const std::string& def) = 0;
    virtual void Write(const std::string& app, const std::string& section,
                       const std::string& key, const std::string& value) = 0;
};

// For tests and for front ends that must not touch the user's store.
class MemorySettingsStore : public ISettingsStore {
public:
    std::string Read(const std::string& app, const std::string& section, const std::string& key,
                     const std::string& def) override;
    void Write(const std::string& app, const std::string& section, const std::string& key,
               const std::string& value) override;
    bool Has(const std::string& app, const std::string& section, const std::string& key) const;
    std::map<std::string, std::string> values;  // "app/section/key" -> value
};

// The game folder the store names: none for the sentinel, an empty text, or a
// folder without gta3.exe.
std::optional<GameFolder> LoadGameFolder(ISettingsStore& store);
std::string LoadSavePath(ISettingsStore& store);
// The text the store keeps for a game folder: its folder, or the sentinel.
std::string GameFolderSetting(const std::optional<GameFolder>& game);
void SaveGTA3Path(ISettingsStore& store, const std::optional<GameFolder>& game);
void SaveSavePath(ISettingsStore& store, const std::string& savePath);

}  // namespace kerb
