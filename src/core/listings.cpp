#include "core/listings.h"

#include <algorithm>
#include <system_error>

#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

const std::string* Match(const std::vector<std::string>& list, std::string_view name) {
    for (const std::string& n : list)
        if (n == name) return &n;
    for (const std::string& n : list)
        if (EqualsNoCase(n, name)) return &n;
    return nullptr;
}

}  // namespace

const std::vector<std::string>& FolderListings::List(const fs::path& dir) {
    std::vector<std::string>& out = names_[dir];
    out.clear();
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());  // several spellings: a stable, predictable choice
    return out;
}

std::optional<std::string> FolderListings::Entry(const fs::path& dir, std::string_view name) {
    std::lock_guard lock(mutex_);
    auto it = names_.find(dir);
    if (it != names_.end()) {
        const std::string* hit = Match(it->second, name);
        // Where names ignore case, existence cannot tell a renamed spelling: list again.
        if (hit && !platform::NamesIgnoreCase() && Exists(dir / *hit)) return *hit;
    }
    // Not listed yet, or the listing is out of date: list again.
    const std::string* hit = Match(List(dir), name);
    if (hit) return *hit;
    return std::nullopt;
}

fs::path FolderListings::Resolve(const fs::path& base, const std::string_view* parts, std::size_t count) {
    fs::path out = base;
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
        if (auto hit = Entry(out, part)) {
            out /= fs::path(*hit);
        } else {
            missing = true;
            out = std::move(candidate);
        }
    }
    return out;
}

FolderListings::File FolderListings::FileIn(const fs::path& dir, std::string_view name) {
    if (!platform::NamesIgnoreCase() && !name.empty() && name != "." && name != "..") {
        fs::path exact = dir / fs::path(std::string(name));
        std::error_code ec;
        if (fs::is_regular_file(fs::status(exact, ec))) {
            const bool ordinary = !platform::IsHiddenOrSystem(exact);
            return {std::move(exact), ordinary};
        }
    }
    fs::path found = Resolve(dir, &name, 1);
    const bool ordinary = IsOrdinaryFile(found);
    return {std::move(found), ordinary};
}

void FolderListings::Forget() {
    std::lock_guard lock(mutex_);
    names_.clear();
}

}  // namespace kerb
