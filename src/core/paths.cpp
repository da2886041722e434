#include "paths.h"

#include <algorithm>
#include <system_error>

#include "error.h"
#include "platform.h"
#include "text.h"
#include "textfile.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {
// The entry of `dir` whose name matches `name` without regard to case; empty when none.
fs::path FindNoCase(const fs::path& dir, const fs::path& name) {
    std::error_code ec;
    const std::string wanted = name.string();
    std::vector<fs::path> hits;
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
        auto fn = it->path().filename();
        if (EqualsNoCase(fn.string(), wanted)) hits.push_back(fn);
    }
    if (hits.empty()) return {};
    for (const auto& h : hits)
        if (h.string() == wanted) return h;
    std::sort(hits.begin(), hits.end());  // several spellings: a stable, predictable choice
    return hits.front();
}
}  // namespace

fs::path ResolveCase(const fs::path& p) {
    fs::path out;
    // Where names keep their case, a path that exists as spelled is its own
    // resolution: one stat instead of one for every component.
    std::error_code whole;
    const bool asSpelled = !platform::NamesIgnoreCase() && !p.empty() && fs::exists(fs::symlink_status(p, whole));
    if (asSpelled) {
        for (const auto& part : p) out /= part;
        return out;
    }
    bool missing = false;  // once a component is missing, keep the rest as spelled
    for (const auto& part : p) {
        if (!out.has_relative_path() && (part == p.root_name() || part == p.root_directory() || part.string() == "/")) {
            out /= part;
            continue;
        }
        if (part == "." || part == ".." || missing) {
            out /= part;
            continue;
        }
        std::error_code ec;
        fs::path candidate = out / part;
        // Where the file system ignores case, an existing path may be spelled otherwise
        // on disk: the listing gives the real name, which is the one to write back to.
        if (!platform::NamesIgnoreCase() && fs::exists(fs::symlink_status(candidate, ec))) {
            out = candidate;
            continue;
        }
        fs::path hit = FindNoCase(out, part);
        if (hit.empty()) {
            missing = true;
            out = candidate;
        } else {
            out /= hit;
        }
    }
    return out;
}

bool IsOrdinaryFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && !platform::IsHiddenOrSystem(p);
}

bool FileExists(const fs::path& p) { return IsOrdinaryFile(ResolveCase(p)); }
bool FolderExists(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(ResolveCase(p), ec);
}
bool AnythingExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(ResolveCase(p), ec);
}

std::string Sep() { return std::string(1, static_cast<char>(fs::path::preferred_separator)); }

// All trailing separators of either kind go first, so "game//" and "game" give the same result,
// and a bare "/" stays "/".
std::string WithTrailingSep(std::string folder) {
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder + Sep();
}

namespace {
std::vector<fs::path> List(const fs::path& folder, bool wantFolders, Spelling spelling = Spelling::Resolve) {
    const fs::path dir = spelling == Spelling::Resolve ? ResolveCase(folder) : folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw Error("The folder " + PathText(folder) + " does not exist.");
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(dir, entries, &ec))
        throw Error("Could not list the folder " + PathText(folder) + ": " + ec.message());
    // Each name folded once, not once per comparison.
    std::vector<std::pair<std::string, fs::path>> keyed;
    keyed.reserve(entries.size());
    // Joined as text: a path joined to a path copies every component of both.
    std::string dirText = dir.string();
    if (!dirText.empty() && dirText.back() != '/' && dirText.back() != fs::path::preferred_separator)
        dirText += Sep();
    for (platform::FolderEntry& e : entries) {
        using platform::EntryKind;
        if (e.kind == EntryKind::Other || (e.kind == EntryKind::File && wantFolders) ||
            (e.kind == EntryKind::Folder && !wantFolders))
            continue;
        fs::path p = dirText + e.name;
        if (e.kind == EntryKind::Link || e.kind == EntryKind::Unknown) {
            // What a link points at decides, as for a listing that follows links.
            std::error_code e2;
            const fs::file_status st = fs::status(p, e2);
            if (!(wantFolders ? fs::is_directory(st) : fs::is_regular_file(st))) continue;
        }
        if (platform::IsHiddenOrSystem(p)) continue;
        keyed.emplace_back(FoldCase(e.name), std::move(p));
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.filename() < b.second.filename();
    });
    std::vector<fs::path> out;
    out.reserve(keyed.size());
    for (auto& [key, p] : keyed) out.push_back(std::move(p));
    return out;
}
}  // namespace

std::vector<fs::path> ListSubfolders(const fs::path& folder, Spelling spelling) { return List(folder, true, spelling); }
std::vector<fs::path> ListFiles(const fs::path& folder) { return List(folder, false); }

}  // namespace kerb
