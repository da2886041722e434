/*
 * Turns enum values and relative names into paths below two roots, a game folder and the tool's
 * own folder. Two constant tables supply the components, and a FolderListings object matches them
 * with what is on disk. A GameFolder normally comes from Open, which gives one only when the
 * executable is found; PathIn skips that test for a folder that may lack it. Copies of either
 * object share their listings through a shared_ptr, so forgetting them through one copy affects
 * the others. The functions that return text only join names and do not look at the disk.
 */
#include "core/gamefolder.h"

#include <array>
#include <initializer_list>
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
    // How many of the three parts are in use; the rest are empty views. Skins has 1, PlayerPicture
    // has 3.
    std::size_t count;
};

// The spelling here also reaches messages: PedStats reads "Data\pedstats.dat" there, whatever the
// folder on disk is called.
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

const Location& LocationOf(GameFile file) {
    for (const Location& l : kGameLocations)
        if (l.file == file) return l;
    // Reached only when an enum value has no row, so a new GameFile needs its row in the table
    // too.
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

// A backslash counts only where the platform prefers it; elsewhere it is an ordinary character in
// a file name.
bool IsSeparator(char c) { return c == '/' || c == static_cast<char>(fs::path::preferred_separator); }

// The last character is never removed, so the root folder "/" does not turn into an empty path.
std::string StripTrailingSeparators(std::string s) {
    while (s.size() > 1 && IsSeparator(s.back())) s.pop_back();
    return s;
}

}  // namespace

// Joined with backslashes on every platform, since this is the game's own form and not a path to
// open.
std::string GameFileText(GameFile file) {
    const Location& l = LocationOf(file);
    std::string out;
    for (std::size_t i = 0; i < l.count; ++i) {
        if (i) out += '\\';
        out += l.parts[i];
    }
    return out;
}

std::string GameFileName(GameFile file) {
    const Location& l = LocationOf(file);
    return std::string(l.parts[l.count - 1]);
}

GameFolder::GameFolder(std::string text, fs::path root)
    : text_(std::move(text)), root_(std::move(root)), listings_(std::make_shared<FolderListings>()) {}

std::optional<GameFolder> GameFolder::Open(const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    // The chosen folder itself is taken as a path of this platform; only the
    // game's relative paths are split on backslashes.
    GameFolder game(IsSeparator(folder.back()) ? folder : folder + Sep(),
                    ResolveCase(fs::path(StripTrailingSeparators(folder))));
    // The executable is looked up through the new object's own listings, so "GTA3.EXE" is found as
    // well.
    const fs::path exe = game.Path(GameFile::Executable);
    std::error_code ec;
    // With the error code a failed look-up counts as no game instead of throwing. A hidden or
    // system file does not count either.
    if (!fs::is_regular_file(exe, ec) || platform::IsHiddenOrSystem(exe)) return std::nullopt;
    return game;
}

fs::path GameFolder::Path(GameFile file) const {
    const Location& l = LocationOf(file);
    return listings_->Resolve(root_, l.parts.data(), l.count);
}

ArchiveFiles GameFolder::Archive(GameArchive archive) const {
    // Any value other than Models falls through to the texture pair.
    if (archive == GameArchive::Models) return {Path(GameFile::ModelsDir), Path(GameFile::ModelsImg)};
    return {Path(GameFile::TexturesDir), Path(GameFile::TexturesImg)};
}

namespace {
std::vector<std::string_view> SplitRelative(std::string_view relative) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The loop runs one step past the end so that the last component is pushed too. For
    // "models\gta3.img" the cut at 6 gives "models", and the one at 15 gives "gta3.img". Doubled
    // or trailing separators give empty parts, and empty input gives one empty part.
    for (std::size_t i = 0; i <= relative.size(); ++i) {
        if (i == relative.size() || relative[i] == '\\' || relative[i] == '/') {
            parts.push_back(relative.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}
// The last component that names something; the folder's parts before it.
FolderListings::File FileOf(FolderListings& listings, const fs::path& root, const std::string_view* parts,
                            std::size_t count) {
    while (count > 0 && (parts[count - 1].empty() || parts[count - 1] == ".")) --count;
    // Empty and "." parts at the end were dropped above, so "models\" looks for "models" in the
    // root. When nothing is left, or the last part is "..", there is no name to find in a listing,
    // so the whole path is resolved and tested directly.
    if (count == 0 || parts[count - 1] == "..") {
        fs::path p = listings.Resolve(root, parts, count);
        return {p, IsOrdinaryFile(p)};
    }
    // The folder is resolved first and the name is then looked up in its listing, which gives path
    // and presence together.
    return listings.FileIn(listings.Resolve(root, parts, count - 1), parts[count - 1]);
}
}  // namespace

fs::path GameFolder::Resolve(std::string_view relative) const {
    const std::vector<std::string_view> parts = SplitRelative(relative);
    return listings_->Resolve(root_, parts.data(), parts.size());
}

FolderListings::File GameFolder::Find(GameFile file) const {
    const Location& l = LocationOf(file);
    return FileOf(*listings_, root_, l.parts.data(), l.count);
}

FolderListings::File GameFolder::Find(std::string_view relative) const {
    const std::vector<std::string_view> parts = SplitRelative(relative);
    return FileOf(*listings_, root_, parts.data(), parts.size());
}

fs::path GameFolder::PathIn(const fs::path& folder, GameFile file) {
    // Built through the private constructor, which makes no test for the executable. The object
    // and its listings last for this call only.
    return GameFolder(std::string(), ResolveCase(folder)).Path(file);
}

void GameFolder::Refresh() const { listings_->Forget(); }

// ---- Installation ---------------------------------------------------------------

Installation::Installation(fs::path folder)
    : folder_(std::move(folder)), listings_(std::make_shared<FolderListings>()) {}

fs::path Installation::Resolve(std::initializer_list<std::string_view> parts) const {
    // The folder comes whole (beside the program, the user's data folder, a
    // command line): only where it is not spelled as on disk is it looked up.
    return listings_->Resolve(listings_->Base(folder_), parts);
}

std::string Installation::DataText() const {
    // For the folder C:\Tool on Windows this gives C:\Tool\data\, to which ModelsText and
    // HeadsText add their name without a separator.
    return WithTrailingSep(folder_.string()) + std::string(kDataFolder) + Sep();
}
std::string Installation::ModelsText() const { return DataText() + std::string(kModelsFolder); }
std::string Installation::HeadsText() const { return DataText() + std::string(kHeadsFolder); }

fs::path Installation::DataFolder() const { return Resolve({kDataFolder}); }
fs::path Installation::ModelsFolder() const { return Resolve({kDataFolder, kModelsFolder}); }
fs::path Installation::HeadsFolder() const { return Resolve({kDataFolder, kHeadsFolder}); }

std::string Installation::FileName(ToolFile file) {
    for (const ToolLocation& l : kToolLocations)
        if (l.file == file) return std::string(l.name);
    throw std::logic_error("a tool file without an entry in the table");
}

fs::path Installation::Path(ToolFile file) const {
    for (const ToolLocation& l : kToolLocations)
        if (l.file == file) return Resolve({kDataFolder, l.name});
    throw std::logic_error("a tool file without an entry in the table");
}

FolderListings::File Installation::EntryFile(const fs::path& entryFolder, std::string_view name) const {
    return listings_->FileIn(entryFolder, name);
}

EntryFilePaths Installation::EntryFiles(const clsModel& entry) {
    const fs::path folder(entry.sPath);
    // The extension is appended and not replaced, so an id with a dot stays whole: "a.b" gives
    // "a.b.dff". Letter case is not resolved here; FindEntryFile does that.
    return {folder / (entry.sId + ".dff"), folder / (entry.sId + ".txd")};
}

FolderListings::File FindEntryFile(FolderListings& listings, const fs::path& named) {
    FolderListings::File f = listings.FileIn(named.parent_path(), named.filename().string());
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as found
    // and keeps its path. Only when nothing at all has that name is the full path resolved from
    // the root.
    if (!fs::exists(fs::symlink_status(f.path, ec))) {
        f.path = ResolveCase(named);
        // Tested again because the path may have changed, and the earlier answer belonged to the
        // old one.
        f.ordinary = IsOrdinaryFile(f.path);
    }
    return f;
}

fs::path Installation::EntryPicture(const fs::path& entryFolder) const {
    // An entry's own picture has the same file name as the tool's fallback picture, so both come
    // from one table row.
    return EntryFile(entryFolder, FileName(ToolFile::FallbackPicture)).path;
}

fs::path Installation::FirstRunMarker() const {
    return Resolve({kDataFolder, kModelsFolder, kMarkerFolder, kMarkerFile});
}

bool Installation::ExtractionNeeded() const {
    // A folder named like the marker is not an ordinary file, so extraction still counts as needed
    // then.
    return !listings_->FileIn(Resolve({kDataFolder, kModelsFolder, kMarkerFolder}), kMarkerFile).ordinary;
}

}  // namespace kerb
