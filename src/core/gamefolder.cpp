#include "core/gamefolder.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

// Every game location the tool knows, as components of the game's own relative
// path. Names the tool creates are spelled as here.
struct Location {
    GameFile file;
    std::array<std::string_view, 3> parts;
    std::size_t count;
};

constexpr Location kGameLocations[] = {
    {GameFile::Executable, {"gta3.exe"}, 1},
    {GameFile::ModelsDir, {"models", "gta3.dir"}, 2},
    {GameFile::ModelsImg, {"models", "gta3.img"}, 2},
    {GameFile::TexturesDir, {"models", "txd.dir"}, 2},
    {GameFile::TexturesImg, {"models", "txd.img"}, 2},
    {GameFile::PedStats, {"Data", "pedstats.dat"}, 2},
    {GameFile::PedBehaviors, {"Data", "ped.dat"}, 2},
    {GameFile::PedGroups, {"Data", "pedgrp.dat"}, 2},
    {GameFile::PedDefaults, {"Data", "default.ide"}, 2},
    {GameFile::Skins, {"skins"}, 1},
    {GameFile::SkinsAside, {"skins.old"}, 1},
    {GameFile::PlayerPicture, {"models", "generic", "player.bmp"}, 3},
    {GameFile::GameDataList, {"data", "gta3.dat"}, 2},
    {GameFile::Remaster, {"Gameface"}, 1},
};

const Location& Find(GameFile file) {
    for (const Location& l : kGameLocations)
        if (l.file == file) return l;
    throw std::logic_error("a game location without an entry in the table");
}

// The tool's own files, relative to its data folder.
struct ToolLocation {
    ToolFile file;
    std::string_view name;
};
constexpr ToolLocation kToolLocations[] = {
    {ToolFile::FallbackPicture, "preview.bmp"},
    {ToolFile::ThreatAvoidList, "threatavoid.kwf"},
    {ToolFile::WalkStyleList, "WalkStyles.kwf"},
};
constexpr std::string_view kDataFolder = Installation::kDataName;
constexpr std::string_view kModelsFolder = Installation::kModelsName;
constexpr std::string_view kHeadsFolder = Installation::kHeadsName;
constexpr std::string_view kMarkerFolder = "army";
constexpr std::string_view kMarkerFile = "army.txd";

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool IsSeparator(char c) { return c == '/' || c == static_cast<char>(fs::path::preferred_separator); }

std::string StripTrailingSeparators(std::string s) {
    while (s.size() > 1 && IsSeparator(s.back())) s.pop_back();
    return s;
}

}  // namespace

// Folder -> the names in it, as last listed.
struct GameFolder::Listings {
    std::mutex mutex;
    std::map<fs::path, std::vector<std::string>> names;

    const std::vector<std::string>& List(const fs::path& dir) {
        std::vector<std::string>& out = names[dir];
        out.clear();
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().filename().string());
        std::sort(out.begin(), out.end());  // several spellings: a stable, predictable choice
        return out;
    }

    static const std::string* Match(const std::vector<std::string>& list, std::string_view name) {
        for (const std::string& n : list)
            if (n == name) return &n;
        for (const std::string& n : list)
            if (EqualsNoCase(n, name)) return &n;
        return nullptr;
    }

    // The entry of `dir` whose name matches `name` without regard to case.
    std::optional<std::string> Entry(const fs::path& dir, std::string_view name) {
        std::lock_guard lock(mutex);
        auto it = names.find(dir);
        if (it != names.end()) {
            const std::string* hit = Match(it->second, name);
            // Where names ignore case, existence cannot tell a renamed spelling: list again.
            if (hit && !platform::NamesIgnoreCase() && Exists(dir / *hit)) return *hit;
        }
        // Not listed yet, or the listing is out of date: list again.
        const std::string* hit = Match(List(dir), name);
        if (hit) return *hit;
        return std::nullopt;
    }
};

std::string GameFileText(GameFile file) {
    const Location& l = Find(file);
    std::string out;
    for (std::size_t i = 0; i < l.count; ++i) {
        if (i) out += '\\';
        out += l.parts[i];
    }
    return out;
}

std::string GameFileName(GameFile file) {
    const Location& l = Find(file);
    return std::string(l.parts[l.count - 1]);
}

GameFolder::GameFolder(std::string text, fs::path root)
    : text_(std::move(text)), root_(std::move(root)), listings_(std::make_shared<Listings>()) {}

std::optional<GameFolder> GameFolder::Open(const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    // The chosen folder itself is taken as a path of this platform; only the
    // game's relative paths are split on backslashes.
    GameFolder game(IsSeparator(folder.back()) ? folder : folder + Sep(),
                    ResolveCase(fs::path(StripTrailingSeparators(folder))));
    const fs::path exe = game.Path(GameFile::Executable);
    std::error_code ec;
    if (!fs::is_regular_file(exe, ec) || platform::IsHiddenOrSystem(exe)) return std::nullopt;
    return game;
}

fs::path GameFolder::ResolveParts(const std::string_view* parts, std::size_t count) const {
    fs::path out = root_;
    bool missing = false;  // once a component is missing, keep the rest as spelled
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view part = parts[i];
        if (part.empty() || part == ".") continue;
        if (missing || part == "..") {
            out /= fs::path(std::string(part));
            continue;
        }
        fs::path candidate = out / fs::path(std::string(part));
        // Where names ignore case, an existing path may be spelled otherwise on disk:
        // the listing gives the real name, the one to write back to.
        if (!platform::NamesIgnoreCase() && Exists(candidate)) {
            out = std::move(candidate);
            continue;
        }
        if (auto hit = listings_->Entry(out, part)) {
            out /= fs::path(*hit);
        } else {
            missing = true;
            out = std::move(candidate);
        }
    }
    return out;
}

fs::path GameFolder::Path(GameFile file) const {
    const Location& l = Find(file);
    return ResolveParts(l.parts.data(), l.count);
}

ArchiveFiles GameFolder::Archive(GameArchive archive) const {
    if (archive == GameArchive::Models) return {Path(GameFile::ModelsDir), Path(GameFile::ModelsImg)};
    return {Path(GameFile::TexturesDir), Path(GameFile::TexturesImg)};
}

fs::path GameFolder::Resolve(std::string_view relative) const {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= relative.size(); ++i) {
        if (i == relative.size() || relative[i] == '\\' || relative[i] == '/') {
            parts.push_back(relative.substr(start, i - start));
            start = i + 1;
        }
    }
    return ResolveParts(parts.data(), parts.size());
}

fs::path GameFolder::PathIn(const fs::path& folder, GameFile file) {
    return GameFolder(std::string(), ResolveCase(folder)).Path(file);
}

void GameFolder::Refresh() const {
    std::lock_guard lock(listings_->mutex);
    listings_->names.clear();
}

// ---- Installation ---------------------------------------------------------------

Installation::Installation(fs::path folder) : folder_(std::move(folder)) {}

std::string Installation::DataText() const {
    return WithTrailingSep(folder_.string()) + std::string(kDataFolder) + Sep();
}
std::string Installation::ModelsText() const { return DataText() + std::string(kModelsFolder); }
std::string Installation::HeadsText() const { return DataText() + std::string(kHeadsFolder); }

fs::path Installation::DataFolder() const { return ResolveCase(folder_ / kDataFolder); }
fs::path Installation::ModelsFolder() const { return ResolveCase(folder_ / kDataFolder / kModelsFolder); }
fs::path Installation::HeadsFolder() const { return ResolveCase(folder_ / kDataFolder / kHeadsFolder); }

std::string Installation::FileName(ToolFile file) {
    for (const ToolLocation& l : kToolLocations)
        if (l.file == file) return std::string(l.name);
    throw std::logic_error("a tool file without an entry in the table");
}

fs::path Installation::Path(ToolFile file) const { return ResolveCase(folder_ / kDataFolder / FileName(file)); }

fs::path Installation::EntryPicture(const fs::path& entryFolder) {
    return ResolveCase(entryFolder / FileName(ToolFile::FallbackPicture));
}

fs::path Installation::FirstRunMarker() const {
    return ResolveCase(folder_ / kDataFolder / kModelsFolder / kMarkerFolder / kMarkerFile);
}

bool Installation::ExtractionNeeded() const { return !FileExists(FirstRunMarker()); }

}  // namespace kerb
