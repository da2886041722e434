/*
 * Turns a wanted file name into a description of the file really on disk, trying the cheap ways
 * first: the exact name, then the spelling the digest memo knows, then the folder's listing. Each
 * way ends in a fresh stamp, so a result has a size above zero. The memo is only read and must be
 * opened beforehand, since Spelling does not load it.
 */
#include "models/cataloguefiles.h"

#include <system_error>

#include "archive/dirrecord.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace kerb {

namespace {
CatalogueFile MakeCatalogueFile(const clsModel& m, bool head, std::string path, std::uintmax_t size,
                                fs::file_time_type time) {
    CatalogueFile f;
    // Borrowed: the entry must outlive the result.
    f.entry = &m;
    f.head = head;
    f.path = std::move(path);
    f.size = static_cast<std::int64_t>(size);
    f.time = static_cast<std::int64_t>(time.time_since_epoch().count());
    // Rounded up, as FileDigest pads: kSectorSize + 1 bytes make 2 sectors.
    f.sectors = static_cast<std::int32_t>((f.size + kSectorSize - 1) / kSectorSize);
    return f;
}

}  // namespace

std::optional<CatalogueFile> FindCatalogueFile(const clsModel& m, std::string named, bool head,
                                               FolderListings& listings, const CatalogueDigests& memo) {
    std::string exact = std::move(named);
    // Length and time in one call: anything but a regular file of some bytes is no file.
    const platform::FileStamp atExact = platform::StampOf(exact);
    if (atExact.status != platform::FileStamp::Missing) {
        // A folder or empty file under the exact name ends the search; no other spelling is tried.
        if (atExact.status != platform::FileStamp::Ok || atExact.size == 0) return std::nullopt;
        return MakeCatalogueFile(m, head, std::move(exact), atExact.size, atExact.time);
    }
    // The spelling found on an earlier read, while it is still there.
    const auto known = memo.Spelling(exact);
    if (known) {
        std::string file(*known);
        const platform::FileStamp st = platform::StampOf(file);
        if (st.status == platform::FileStamp::Ok && st.size > 0)
            return MakeCatalogueFile(m, head, std::move(file), st.size, st.time);
    }
    // Else the listing of the folder, taken once for the read.
    const fs::path path(exact);
    fs::path dir = path.parent_path();
    std::error_code ec;
    // With `ec` a failed check counts as no folder instead of throwing.
    if (!fs::is_directory(dir, ec)) dir = ResolveCase(dir);
    const auto hit = listings.Find(dir, path.filename().string());
    if (!hit || hit->kind == platform::EntryKind::Folder || hit->kind == platform::EntryKind::Other)
        return std::nullopt;
    std::string file = (dir / hit->name).string();
    // The listing is shared by the whole read, so the file may have changed since it was taken.
    const platform::FileStamp st = platform::StampOf(file);
    if (st.status != platform::FileStamp::Ok || st.size == 0) return std::nullopt;
    return MakeCatalogueFile(m, head, std::move(file), st.size, st.time);
}

}  // namespace kerb
