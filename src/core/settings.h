#pragma once
// The settings store seam and the folder values every other part joins names onto.
#include <map>
#include <string>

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

struct Folders {
    std::string sDataPath;     // installation folder + "data" + separator
    std::string sModelsPath;   // sDataPath + "models" (no trailing separator)
    std::string sHeadsPath;    // sDataPath + "heads"
    std::string sSavePath;     // carried from run to run
    std::string sGTA3Path;     // game folder with trailing separator, or "[NOT FOUND]"
    std::string sGTA3DataPath; // sGTA3Path + "Data" + separator

    // The settings and folder steps of a load, in their order.
    void Load(const std::string& installFolder, ISettingsStore& store);
    // sDataPath, sModelsPath and sHeadsPath of the installation folder (the one holding data/).
    void SetInstallFolder(const std::string& installFolder);
    // The folder values of an installation and a game folder chosen by the
    // caller instead of the store (front ends, tests, benchmarks).
    static Folders For(const std::string& installFolder, const std::string& gameFolder);
    // sGTA3DataPath follows sGTA3Path.
    void SetGTA3DataPath();

    bool IsGTA3PathSet() const;
    bool ExtractionNeeded() const;

    void SaveSettings(ISettingsStore& store) const;
    void SaveSavePath(ISettingsStore& store) const;
    void SaveGTA3Path(ISettingsStore& store) const;
};

}  // namespace kerb
