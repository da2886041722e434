/*
 * Finds names inside folders without regard to case and keeps what it learns (listings, resolved
 * paths, files, base folders) in four maps under one mutex. Each kept result bears the generation
 * number current when its look-up began, and answers by itself only while a Reading is held and
 * that number still stands. Resolve and FileIn try their own kept result first, then a listing
 * already held, then the exact spelling on disk, and last Find, which lists the folder. The mutex
 * is not recursive, so a method releases it before calling another that locks.
 */
#include "core/listings.h"

#include <algorithm>
#include <system_error>

#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {

using platform::EntryKind;
using platform::FolderEntry;

// Looks at the entry itself, so a link whose target is gone still counts as existing. A failed
// look counts as absent.
bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Three passes, strictest first. With DATA and Data listed, "data" gives Data when that is
// preferred, else DATA, as capitals sort first. The pointer leads into the list, so callers copy
// the entry before releasing the mutex.
const FolderEntry* Match(const std::vector<FolderEntry>& list, std::string_view name, std::string_view preferred) {
    for (const FolderEntry& e : list)
        if (e.name == name) return &e;
    if (!preferred.empty())
        for (const FolderEntry& e : list)
            if (e.name == preferred && EqualsNoCase(e.name, name)) return &e;
    for (const FolderEntry& e : list)
        if (EqualsNoCase(e.name, name)) return &e;
    return nullptr;
}

bool PlainName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// The key of a look-up kept within a read.
std::string KeyOf(const fs::path& base, const std::string_view* parts, std::size_t count) {
    std::string key = base.string();
    for (std::size_t i = 0; i < count; ++i) {
        // File names cannot hold a NUL, so the parts "ab", "c" and "a", "bc" give different keys.
        key += '\0';
        key += parts[i];
    }
    return key;
}

}  // namespace

// The pointer must not be null, as the mutex is reached through it at once.
FolderListings::Reading::Reading(std::shared_ptr<FolderListings> listings) : listings_(std::move(listings)) {
    std::lock_guard lock(listings_->mutex_);
    // Only the outermost read starts a new generation: at generation 4 with no read, the first
    // makes it 5 and a second one nested in it stays at 5.
    if (listings_->reads_++ == 0) ++listings_->generation_;
}

FolderListings::Reading::~Reading() {
    if (!listings_) return;  // moved from
    // The guard unlocks at the end of the body, before the shared pointer is released, so the
    // mutex still exists even when this is the last owner.
    std::lock_guard lock(listings_->mutex_);
    --listings_->reads_;
}

bool FolderListings::InRead() {
    std::lock_guard lock(mutex_);
    return reads_ > 0;
}

FolderListings::Listing FolderListings::List(const fs::path& dir, std::uint64_t generation) {
    Listing l;
    l.generation = generation;
    // A folder that cannot be listed leaves no entries, so it is kept as a listing in which
    // nothing matches.
    l.listed = platform::ListFolder(dir, l.entries);
    // Several spellings: a stable, predictable choice.
    std::sort(l.entries.begin(), l.entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return l;
}

std::optional<std::optional<FolderListings::Found>> FolderListings::Listed(const fs::path& dir, std::string_view name,
                                                                           std::string_view preferred) {
    std::lock_guard lock(mutex_);
    auto it = listings_.find(dir);
    // The outer optional being empty means no usable listing is held and the disk must be asked.
    if (it == listings_.end() || !Trusted(it->second.generation)) return std::nullopt;
    const FolderEntry* e = Match(it->second.entries, name, preferred);
    // Not the same as std::nullopt: this is a filled outer optional with nothing inside, a
    // definite "not there" that spares the caller a look at the disk.
    if (!e) return std::optional<Found>();
    return std::optional<Found>(Found{e->name, e->kind});
}

std::optional<FolderListings::Found> FolderListings::Find(const fs::path& dir, std::string_view name,
                                                          std::string_view preferred) {
    std::unique_lock lock(mutex_);
    if (auto it = listings_.find(dir); it != listings_.end()) {
        const Listing& kept = it->second;
        if (Trusted(kept.generation)) {
            const FolderEntry* e = Match(kept.entries, name, preferred);
            if (!e) return std::nullopt;
            return Found{e->name, e->kind};
        }
        // Outside a read the kept listing names the entry, the disk says it is
        // still there. Where names ignore case, existence cannot tell a renamed
        // spelling: list again.
        if (reads_ == 0) {
            const FolderEntry* e = Match(kept.entries, name, preferred);
            if (e && !platform::NamesIgnoreCase() && Exists(dir / e->name)) return Found{e->name, e->kind};
        }
    }
    // Not listed yet (in this read), or the listing is out of date: list again,
    // without holding up the look-ups of other folders meanwhile.
    const std::uint64_t generation = generation_;
    // The generation was noted before unlocking. If a read begins during the listing and moves 7
    // to 8, the result is stored as 7 and that read lists again.
    lock.unlock();
    Listing fresh = List(dir, generation);
    lock.lock();
    Listing& slot = listings_[dir];
    slot = std::move(fresh);
    const FolderEntry* e = Match(slot.entries, name, preferred);
    if (!e) return std::nullopt;
    return Found{e->name, e->kind};
}

fs::path FolderListings::ResolveNow(const fs::path& base, const std::string_view* parts, std::size_t count,
                                    bool reading) {
    fs::path out = base;
    bool missing = false;  // once a component is missing, keep the rest as spelled
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view part = parts[i];
        // Appending an empty component would leave a trailing separator on the path.
        if (part.empty() || part == ".") continue;
        if (missing || part == "..") {
            out /= fs::path(std::string(part));
            continue;
        }
        std::optional<Found> hit;
        if (auto listed = reading ? Listed(out, part, {}) : std::nullopt) {
            hit = std::move(*listed);  // a listing of this read answers
        } else {
            fs::path candidate = out / fs::path(std::string(part));
            // Where names ignore case, an existing path may be spelled otherwise on disk:
            // the listing gives the real name, the one to write back to.
            if (!platform::NamesIgnoreCase() && Exists(candidate)) {
                // A component spelled as on disk is accepted without listing its folder.
                out = std::move(candidate);
                continue;
            }
            hit = Find(out, part);
        }
        if (hit) {
            out /= fs::path(hit->name);
        } else {
            // With Data on disk but no maps in it, "data", "maps", "New.txt" gives
            // Data/maps/New.txt.
            missing = true;
            out /= fs::path(std::string(part));
        }
    }
    return out;
}

fs::path FolderListings::Resolve(const fs::path& base, const std::string_view* parts, std::size_t count) {
    if (!InRead()) return ResolveNow(base, parts, count, false);
    // Within a read a path is resolved once.
    const std::string key = KeyOf(base, parts, count);
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        if (auto it = resolved_.find(key); it != resolved_.end() && Trusted(it->second.generation))
            return it->second.value;
        generation = generation_;
    }
    fs::path out = ResolveNow(base, parts, count, true);
    std::lock_guard lock(mutex_);
    // Stored under the generation noted before resolving, so a result begun in an earlier read is
    // not taken for one of this read.
    resolved_[key] = {out, generation};
    return out;
}

FolderListings::File FolderListings::FileOf(fs::path found, EntryKind kind) const {
    bool ordinary = false;
    switch (kind) {
        case EntryKind::File: ordinary = !platform::IsHiddenOrSystem(found); break;
        // What a link points at, or an entry the listing did not type, is looked at.
        case EntryKind::Link:
        case EntryKind::Unknown: ordinary = IsOrdinaryFile(found); break;
        case EntryKind::Folder:
        case EntryKind::Other: break;
    }
    return {std::move(found), ordinary};
}

FolderListings::File FolderListings::FileIn(const fs::path& dir, std::string_view name) {
    const bool reading = InRead();
    if (PlainName(name) && reading) {
        const std::string key = KeyOf(dir, &name, 1);
        std::uint64_t generation;
        {
            std::lock_guard lock(mutex_);
            if (auto it = files_.find(key); it != files_.end() && Trusted(it->second.generation))
                return it->second.value;
            generation = generation_;
        }
        File f;
        if (auto listed = Listed(dir, name, {})) {
            // On a miss the path keeps the name as asked for, so the caller still has a place to
            // create the file.
            f = *listed ? FileOf(dir / fs::path((*listed)->name), (*listed)->kind)
                        : File{dir / fs::path(std::string(name)), false};
        } else {
            fs::path exact = dir / fs::path(std::string(name));
            std::error_code ec;
            // Status follows links, so a link to a regular file passes here. A folder of that name
            // goes on to Find and ends up not ordinary.
            if (!platform::NamesIgnoreCase() && fs::is_regular_file(fs::status(exact, ec))) {
                f = FileOf(std::move(exact), EntryKind::File);
            } else if (const auto hit = Find(dir, name)) {
                f = FileOf(dir / fs::path(hit->name), hit->kind);
            } else {
                f = {std::move(exact), false};
            }
        }
        std::lock_guard lock(mutex_);
        files_[key] = {f, generation};
        return f;
    }
    if (PlainName(name) && !platform::NamesIgnoreCase()) {
        fs::path exact = dir / fs::path(std::string(name));
        std::error_code ec;
        if (fs::is_regular_file(fs::status(exact, ec))) {
            // Worked out before the return, because the braced list moves the path away first.
            const bool ordinary = !platform::IsHiddenOrSystem(exact);
            return {std::move(exact), ordinary};
        }
    }
    // Reached outside a read, or for an empty name, "." or "..", which are not entries of a
    // listing. An empty name or "." resolves to the folder itself, which is not an ordinary file.
    fs::path found = Resolve(dir, &name, 1);
    const bool ordinary = IsOrdinaryFile(found);
    return {std::move(found), ordinary};
}

fs::path FolderListings::Base(const fs::path& folder) {
    std::unique_lock lock(mutex_);
    const bool reading = reads_ > 0;
    if (reading)
        if (auto it = bases_.find(folder); it != bases_.end() && Trusted(it->second.generation))
            return it->second.value;
    const std::uint64_t generation = generation_;
    // Released because ResolveCase may walk many folders, and other look-ups should not wait for
    // it.
    lock.unlock();
    std::error_code ec;
    fs::path root = folder.empty() || fs::is_directory(folder, ec) ? folder : ResolveCase(folder);
    if (reading) {
        lock.lock();
        bases_[folder] = {root, generation};
    }
    return root;
}

void FolderListings::Forget() {
    // All four maps go together, since paths and files derived from a dropped listing would
    // otherwise still answer within the same read. The read count and generation stay, so a read
    // under way continues.
    std::lock_guard lock(mutex_);
    listings_.clear();
    bases_.clear();
    resolved_.clear();
    files_.clear();
}

}  // namespace kerb
