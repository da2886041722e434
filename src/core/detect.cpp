/*
 * Searches the usual install places for copies of the game and works out the per-user data folder.
 * DetectGameFolders runs one Finder, which walks either the Windows places or the Linux ones,
 * following Steam's library lists and Lutris's game files to further folders. Every path ends in
 * Consider, which drops missing and repeated folders and has GameFolderProblem judge the rest.
 * Steam and Lutris files that cannot be read or parsed become notes, so one bad file does not stop
 * the search.
 */
#include "detect.h"

#include <cstdlib>
#include <set>
#include <system_error>

#include "error.h"
#include "gamefolder.h"
#include "paths.h"
#include "platform.h"
#include "text.h"
#include "textfile.h"
#include "vdf.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

// Steam's application id of the game.
constexpr const char* kManifest = "appmanifest_12100.acf";
// The folder name tried when no manifest gives a usable one.
constexpr const char* kDefaultInstallDir = "Grand Theft Auto 3";
// Steam's and Lutris's files are small; anything larger is not one.
constexpr std::uintmax_t kMaxSteamFile = kVdfMaxBytes;

bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// One form of a folder however it was reached (through a link, with "..", with
// a trailing separator), so that a folder met twice is looked into once.
fs::path FolderKey(const fs::path& folder) {
    // weakly_canonical also accepts a path whose last parts do not exist. When it fails, the key
    // is only tidied as text, so links stay unresolved in it.
    std::error_code ec;
    fs::path key = fs::weakly_canonical(folder, ec);
    return ec ? folder.lexically_normal() : key;
}

// A Steam or Lutris file as text; nothing (and a note) when it cannot be read.
std::optional<std::string> ReadSmallFile(const fs::path& file, std::vector<std::string>& notes) {
    std::error_code ec;
    // A file that is not there, or is no regular file, gives nothing and adds no note: most places
    // are simply absent on a given machine.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    auto size = fs::file_size(file, ec);
    // The size is checked before reading, so an oversized file is never loaded. `ec` has to be
    // tested too, since `size` holds no real length after a failure.
    if (ec || size > kMaxSteamFile) {
        notes.push_back(PathText(file) + ": not read (" +
                        (ec ? ec.message()
                            : "it is " + std::to_string(size) + " bytes long, more than the " +
                                  std::to_string(kMaxSteamFile >> 20) + " MiB such a file holds") +
                        ").");
        return std::nullopt;
    }
    // Reading can still fail after the checks above, for example for want of permission, and that
    // becomes a note as well.
    try {
        return ReadFileBytes(file);
    } catch (const std::exception& e) {
        notes.push_back(e.what());
        return std::nullopt;
    }
}

// Holds the state of one search: the result being built and the sets of what was already visited.
// It serves for a single Run(), which moves the result out, and it keeps only a reference to the
// environment, which must outlive it.
class Finder {
public:
    explicit Finder(const UserEnvironment& env) : env_(env) {}

    Detection Run() {
        if (env_.windows) {
            WindowsPlaces();
        } else if (HomeUsable(env_)) {
            SteamOnLinux();
            WinePrefixes();
        } else {
            // A relative or empty home would search wherever the program was started.
            result_.homeUnusable = true;
            result_.notes.push_back(kNoHomeNote);
            // WINEPREFIX does not depend on the home folder, so it is still looked into.
            if (auto p = env_.Variable("WINEPREFIX")) Prefix(*p, "Wine prefix");
        }
        return std::move(result_);
    }

private:
    fs::path Home(const char* rel) const { return env_.home / fs::path(rel); }

    // A folder found at a place: checked and kept, unless it was found before.
    void Consider(const fs::path& folder, const std::string& place) {
        fs::path real = ResolveCase(folder);
        // The folder test comes first, so a missing folder never enters `seen_`. As the first find
        // wins, the order of the places decides which label a folder carries.
        if (!IsFolder(real) || !seen_.insert(FolderKey(real)).second) return;
        // A folder with a problem is kept too, with the reason beside it; Detection::Usable()
        // filters later.
        result_.candidates.push_back({real, place, GameFolderProblem(real)});
    }

    // ---- Steam ---------------------------------------------------------------

    // One Steam installation: its own library, then every library its
    // libraryfolders.vdf lists (either copy of the file), each looked into for
    // the game's manifest.
    void SteamRoot(const fs::path& root, const std::string& place) {
        fs::path steam = ResolveCase(root);
        if (!IsFolder(steam)) return;
        if (!steamRoots_.insert(FolderKey(steam)).second) return;  // ~/.steam/steam is usually a link to one of the others

        // The installation is itself a library and comes first, so it is searched even when both
        // list files are missing or broken.
        std::vector<fs::path> libraries{steam};
        for (const char* rel : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
            fs::path file = ResolveCase(steam / fs::path(rel));
            auto text = ReadSmallFile(file, result_.notes);
            if (!text) continue;
            try {
                // Only whole paths: a relative one would be taken from wherever the program was started.
                for (const std::string& p : VdfLibraryPaths(*text, PathText(file)))
                    if (fs::path(p).is_absolute()) libraries.emplace_back(p);
            } catch (const Error& e) {
                result_.notes.push_back(e.what());
            }
        }
        // Both files may list the same libraries, and the installation itself; SteamLibrary drops
        // the repeats.
        for (const fs::path& lib : libraries) SteamLibrary(lib, place);
    }

    void SteamLibrary(const fs::path& library, const std::string& place) {
        // A library listed many times is looked up once, before any look at the disk.
        if (!triedLibraries_.insert(library.lexically_normal()).second) return;
        fs::path lib = ResolveCase(library);
        // The second check catches what the textual one above cannot: two different paths that
        // lead to the same folder through a link.
        if (!IsFolder(lib) || !libraries_.insert(FolderKey(lib)).second) return;
        fs::path steamapps = ResolveCase(lib / "steamapps");
        // The default stays when the manifest is missing, unreadable, malformed or names no
        // acceptable folder, so a game folder without its manifest is still found.
        std::string dir = kDefaultInstallDir;
        fs::path manifest = ResolveCase(steamapps / kManifest);
        if (auto text = ReadSmallFile(manifest, result_.notes)) {
            try {
                std::string named = ManifestInstallDir(*text, PathText(manifest));
                if (!named.empty()) dir = named;
            } catch (const Error& e) {
                result_.notes.push_back(e.what());
            }
        }
        Consider(steamapps / "common" / dir, place);
    }

    void SteamOnLinux() {
        SteamRoot(Home(".local/share/Steam"), "Steam");
        SteamRoot(Home(".steam/steam"), "Steam");
        SteamRoot(Home(".steam/root"), "Steam");
        SteamRoot(Home(".steam/debian-installation"), "Steam");
        for (const char* rel : {".local/share/Steam", "data/Steam", ".steam/steam"})
            SteamRoot(Home(".var/app/com.valvesoftware.Steam") / fs::path(rel), "Steam (Flatpak)");
        SteamRoot(Home("snap/steam/common/.local/share/Steam"), "Steam (Snap)");
    }

    // ---- Wine --------------------------------------------------------------

    void Prefix(const fs::path& prefix, const std::string& place) {
        // 64-bit prefixes put 32-bit programs under "Program Files (x86)", 32-bit prefixes have
        // only "Program Files". Both are tried, and Consider ignores the one that is absent.
        for (const char* pf : {"Program Files (x86)", "Program Files"})
            Consider(prefix / "drive_c" / pf / "Rockstar Games" / "GTAIII", place);
    }

    // Every subfolder of `folder` that is a Wine prefix.
    std::vector<fs::path> PrefixesUnder(const fs::path& folder) {
        std::vector<fs::path> out;
        if (!IsFolder(folder)) return out;
        try {
            // A subfolder counts as a prefix when it holds a drive_c folder; others are passed
            // over without a note.
            for (const fs::path& sub : ListSubfolders(folder))
                if (IsFolder(ResolveCase(sub / "drive_c"))) out.push_back(sub);
        } catch (const Error& e) {
            result_.notes.push_back(e.what());
        }
        return out;
    }

    // The prefixes Lutris's game files name ("prefix: /path" under "game:").
    std::vector<fs::path> LutrisPrefixes(const fs::path& gamesFolder) {
        std::vector<fs::path> out;
        if (!IsFolder(gamesFolder)) return out;
        std::vector<fs::path> files;
        try {
            files = ListFiles(gamesFolder);
        } catch (const Error& e) {
            result_.notes.push_back(e.what());
        }
        // Files are scanned line by line, not parsed as YAML, so a "prefix:" line counts at any
        // depth. With the home /home/u, the line `  prefix: "~/Games/g3"` is trimmed, loses the 7
        // characters of the key, then its quotes, and gives /home/u/Games/g3.
        for (const fs::path& f : files) {
            auto ext = ToLower(f.extension().string());
            if (ext != ".yml" && ext != ".yaml") continue;
            auto text = ReadSmallFile(f, result_.notes);
            if (!text) continue;
            for (const std::string& line : SplitLines(*text)) {
                std::string t = TrimBlanks(line);
                if (!t.starts_with("prefix:")) continue;
                std::string v = TrimBlanks(std::string_view(t).substr(7));
                // The length test keeps a lone quote mark from being taken for both ends of a
                // pair.
                if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
                    v = v.substr(1, v.size() - 2);
                // Both characters of "~/" must go: joining a rest that starts with a slash would
                // replace the home folder instead of extending it.
                if (v.starts_with("~/")) v = PathText(env_.home / v.substr(2));
                // Values still not whole here, such as a bare "~" or one starting with a variable,
                // are dropped.
                if (!v.empty() && fs::path(v).is_absolute()) out.emplace_back(v);
            }
        }
        return out;
    }

    void WinePrefixes() {
        // Comes first, so a prefix that is also ~/.wine or a Lutris or Bottles one is labelled
        // "Wine prefix".
        if (auto p = env_.Variable("WINEPREFIX")) Prefix(*p, "Wine prefix");
        Prefix(Home(".wine"), "Wine prefix");
        for (const char* rel : {".config/lutris/games", ".var/app/net.lutris.Lutris/config/lutris/games"})
            for (const fs::path& p : LutrisPrefixes(Home(rel))) Prefix(p, "Lutris");
        // Lutris's default folder for the prefixes it makes.
        for (const fs::path& p : PrefixesUnder(Home("Games"))) Prefix(p, "Lutris");
        for (const char* rel : {".local/share/bottles/bottles", ".var/app/com.usebottles.bottles/data/bottles/bottles"})
            for (const fs::path& p : PrefixesUnder(Home(rel))) Prefix(p, "Bottles");
    }

    // ---- Windows -------------------------------------------------------------

    std::optional<std::string> Registry(const char* hive, const char* key, const char* name) const {
        // Calling an empty std::function would throw, so an environment without a registry answers
        // as if no value were set. Empty values count as unset too, which spares callers a check.
        if (!env_.registry) return std::nullopt;
        auto v = env_.registry(hive, key, name);
        if (v && v->empty()) return std::nullopt;
        return v;
    }

    void WindowsPlaces() {
        if (auto p = Registry("HKCU", "Software\\Valve\\Steam", "SteamPath")) SteamRoot(*p, "Steam");
        if (auto p = Registry("HKLM", "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath")) SteamRoot(*p, "Steam");
        // This entry names the game's own folder, not a library, so it goes straight to Consider.
        // If the Steam search already found that folder, the earlier label stays.
        for (const char* key : {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 12100",
                                "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 12100"})
            if (auto p = Registry("HKLM", key, "InstallLocation")) Consider(*p, "Steam (uninstall entry)");
        std::string pf = env_.Variable("ProgramFiles(x86)").value_or("C:\\Program Files (x86)");
        Consider(fs::path(pf) / "Rockstar Games" / "GTAIII", "Program Files");
    }

    const UserEnvironment& env_;
    Detection result_;
    // `triedLibraries_` holds paths as text, tidied but not looked up on disk; the other three
    // hold FolderKey forms.
    std::set<fs::path> seen_, steamRoots_, libraries_, triedLibraries_;
};

}  // namespace

std::optional<std::string> UserEnvironment::Variable(const std::string& name) const {
    // An environment without a lookup function has no variables, instead of throwing on the call.
    if (!variable) return std::nullopt;
    auto v = variable(name);
    if (v && v->empty()) return std::nullopt;
    return v;
}

UserEnvironment UserEnvironment::OfThisProcess() {
    UserEnvironment env;
    env.windows = platform::kWindows;
    env.variable = [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        // Copied at once, because the buffer getenv returns may change when the environment does.
        return std::string(v);
    };
    env.home = platform::HomeFolder();
    env.registry = [](const std::string& hive, const std::string& key, const std::string& name) {
        return platform::ReadRegistryText(hive, key, name);
    };
    return env;
}

bool HomeUsable(const UserEnvironment& env) { return !env.home.empty() && env.home.is_absolute(); }

std::vector<fs::path> Detection::Usable() const {
    std::vector<fs::path> out;
    for (const GameCandidate& c : candidates)
        if (c.Usable()) out.push_back(c.folder);
    return out;
}

std::string GameFolderProblem(const fs::path& folder) {
    // Checked first, so a remaster is named as such instead of being reported as a folder with
    // files missing.
    if (AnythingExists(GameFolder::PathIn(folder, GameFile::Remaster)))
        return "it holds " + GameFileText(GameFile::Remaster) +
               ": this is the 2021 remaster, which has no IMG archives to switch models in";
    std::vector<std::string> missing;
    // All four files are checked before answering, so the text names everything missing at once:
    // with A and B absent it reads "no A, no B".
    for (GameFile file : {GameFile::Executable, GameFile::ModelsImg, GameFile::ModelsDir, GameFile::GameDataList}) {
        if (FileExists(GameFolder::PathIn(folder, file))) continue;
        std::string shown = GameFileText(file);
        for (char& c : shown)
            if (c == '\\') c = static_cast<char>(fs::path::preferred_separator);
        missing.push_back(shown);
    }
    if (missing.empty()) return {};
    std::string out = "no ";
    for (std::size_t i = 0; i < missing.size(); ++i) out += (i ? ", no " : "") + missing[i];
    return out;
}

// Malformed text throws out of ParseVdf, and SteamLibrary turns that into a note. Everything else
// unusable gives empty text, on which the caller keeps its default name.
std::string ManifestInstallDir(std::string_view text, const std::string& fileName) {
    const VdfNode root = ParseVdf(text, fileName);
    const VdfNode* app = root.Find("AppState");
    if (!app || !app->object) return {};
    const VdfNode* dir = app->Find("installdir");
    if (!dir || dir->object) return {};
    // The name is joined to a path, so separators, a drive colon, dot names and a NUL are refused:
    // "Grand Theft Auto 3" passes, "../x" gives empty text.
    const std::string& d = dir->value;
    // One folder name under steamapps/common, never a way out of it.
    if (d.empty() || d == "." || d == ".." || d.find_first_of("/\\:") != std::string::npos ||
        d.find('\0') != std::string::npos)
        return {};
    return d;
}

Detection DetectGameFolders(const UserEnvironment& env) { return Finder(env).Run(); }

fs::path UserDataFolder(const UserEnvironment& env, const std::string& appName) {
    if (env.windows) {
        if (auto appData = env.Variable("APPDATA")) return fs::path(*appData) / appName;
        return env.home / "AppData" / "Roaming" / appName;
    }
    // A relative XDG_DATA_HOME is to be ignored.
    if (auto xdg = env.Variable("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute())
        return fs::path(*xdg) / appName;
    // Reached when XDG_DATA_HOME is unset, empty or relative; Variable() already reports an empty
    // one as unset.
    return env.home / ".local" / "share" / appName;
}

}  // namespace kerb
