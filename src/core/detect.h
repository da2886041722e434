#pragma once
// Finding installed copies of the game in the places players usually have
// them: Steam (native, Flatpak, Snap) and its libraries, Wine prefixes of
// their own or of Lutris and Bottles, and on Windows the places the registry
// names. Every folder found is checked the same way; nothing is written.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kerb {

// What detection and the per-user data folder look at outside the file
// system, so that tests hand in a home folder and variables of their own.
struct UserEnvironment {
    std::filesystem::path home;
    std::function<std::optional<std::string>(const std::string& name)> variable;
    // (hive, key, value name): "HKCU"/"HKLM", a key path with backslashes.
    std::function<std::optional<std::string>(const std::string& hive, const std::string& key,
                                             const std::string& name)>
        registry;
    bool windows = false;  // the Windows places (registry, Program Files) instead of the Linux ones

    // The running program's own: its home folder, its variables, the registry.
    static UserEnvironment OfThisProcess();
    // A variable, or nothing when it is unset or empty.
    std::optional<std::string> Variable(const std::string& name) const;
};

// A home folder that can be searched: set and whole (not relative).
bool HomeUsable(const UserEnvironment& env);
inline constexpr const char* kNoHomeNote =
    "No usable home folder (HOME is unset, empty or not a whole path): Steam, Wine, Lutris and Bottles were not "
    "searched under it.";

struct GameCandidate {
    std::filesystem::path folder;
    std::string place;    // where it was found ("Steam", "Wine prefix", ...)
    std::string problem;  // why the folder cannot be used; empty when it can
    bool Usable() const { return problem.empty(); }
};

struct Detection {
    std::vector<GameCandidate> candidates;  // every existing folder found, in the order of the places
    std::vector<std::string> notes;         // files that could not be read on the way
    bool homeUnusable = false;              // the places under the home folder were not searched

    std::vector<std::filesystem::path> Usable() const;
};

// Why `folder` is no usable copy of the game, or empty text when it is one: it
// must hold gta3.exe, models/gta3.img, models/gta3.dir and data/gta3.dat in any
// letter case, and not be the 2021 remaster (a folder holding Gameface).
std::string GameFolderProblem(const std::filesystem::path& folder);

// Every candidate of the places, in their order; a folder reached twice (a
// link, a library listed twice) counts once.
Detection DetectGameFolders(const UserEnvironment& env);

// The installdir of an appmanifest_12100.acf, or empty text when the file
// names none or names something other than one folder of steamapps/common.
std::string ManifestInstallDir(std::string_view text, const std::string& fileName);

// The per-user data folder of the application `appName`, as Qt's
// AppDataLocation computes it: $XDG_DATA_HOME or ~/.local/share on Linux,
// %APPDATA% on Windows, followed by the name.
std::filesystem::path UserDataFolder(const UserEnvironment& env, const std::string& appName);

}  // namespace kerb
