/*
 * Derives the folder values from an installation folder and a game folder, and moves the save path
 * and game path to and from a settings store. Load takes the game folder from the store and For
 * takes it from the caller; both then use the same derivation steps. The derived paths are stored
 * copies, so SetGTA3DataPath has to run again after sGTA3Path changes.
 */
#include "settings.h"

#include "paths.h"

namespace kerb {

// Flattens the three names into one map key, for example "prjKRBG/Settings/SavePath".
static std::string StoreKey(const std::string& app, const std::string& section, const std::string& key) {
    return app + "/" + section + "/" + key;
}

std::string MemorySettingsStore::Read(const std::string& app, const std::string& section, const std::string& key,
                                      const std::string& def) {
    // A lookup with find leaves the map alone; operator[] would add the key, and Has would then
    // report it as present.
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

void Folders::SetInstallFolder(const std::string& installFolder) {
    sDataPath = WithTrailingSep(installFolder) + "data" + Sep();
    sModelsPath = sDataPath + "models";
    sHeadsPath = sDataPath + "heads";
}

Folders Folders::For(const std::string& installFolder, const std::string& gameFolder) {
    Folders f;
    f.SetInstallFolder(installFolder);
    f.sSavePath = kDefaultSavePath;
    f.sGTA3Path = WithTrailingSep(gameFolder);
    f.SetGTA3DataPath();
    return f;
}

// With no game path stored, sGTA3Path becomes "[NOT FOUND]" and the data path is built on that
// text, so ask IsGTA3PathSet before using either.
void Folders::Load(const std::string& installFolder, ISettingsStore& store) {
    SetInstallFolder(installFolder);
    sSavePath = store.Read(kAppName, kSection, kKeySavePath, kDefaultSavePath);
    sGTA3Path = store.Read(kAppName, kSection, kKeyGTA3Path, kNotFound);
    SetGTA3DataPath();
}

void Folders::SetGTA3DataPath() { sGTA3DataPath = sGTA3Path + "Data" + Sep(); }

bool Folders::IsGTA3PathSet() const { return sGTA3Path != kNotFound; }

// One file stands for the whole set: a models folder holding army.txd counts as extracted,
// whatever else it lacks.
bool Folders::ExtractionNeeded() const { return !FileExists(sModelsPath + Sep() + "army" + Sep() + "army.txd"); }

void Folders::SaveSettings(ISettingsStore& store) const {
    SaveSavePath(store);
    SaveGTA3Path(store);
}
void Folders::SaveSavePath(ISettingsStore& store) const { store.Write(kAppName, kSection, kKeySavePath, sSavePath); }
void Folders::SaveGTA3Path(ISettingsStore& store) const { store.Write(kAppName, kSection, kKeyGTA3Path, sGTA3Path); }

}  // namespace kerb
