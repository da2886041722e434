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
    f.entry = &m;
    f.head = head;
    f.path = std::move(path);
    f.size = static_cast<std::int64_t>(size);
    f.time = static_cast<std::int64_t>(time.time_since_epoch().count());
    f.sectors = static_cast<std::int32_t>((f.size + kSectorSize - 1) / kSectorSize);
    return f;
}

}  // namespace

std::optional<CatalogueFile> FindCatalogueFile(const clsModel& m, const fs::path& named, bool head,
                                               FolderListings& listings, const CatalogueDigests& memo) {
    const std::string wanted = named.filename().string();
    // The spelling found on an earlier read, preferred to other spellings.
    std::string_view preferred;
    if (const auto known = memo.Spelling(named.string())) {
        const auto cut = known->find_last_of("/\\");
        preferred = cut == std::string_view::npos ? *known : known->substr(cut + 1);
    }
    fs::path dir = named.parent_path();
    auto hit = listings.Find(dir, wanted, preferred);
    // An entry's folder spelled otherwise on disk since the catalogue was read.
    std::error_code ec;
    if (!hit && !fs::is_directory(dir, ec)) {
        dir = ResolveCase(dir);
        hit = listings.Find(dir, wanted, preferred);
    }
    if (!hit || hit->kind == platform::EntryKind::Folder || hit->kind == platform::EntryKind::Other)
        return std::nullopt;
    std::string file = (dir / hit->name).string();
    // Length and time in one call: anything but a regular file of some bytes is no file.
    const platform::FileStamp st = platform::StampOf(file);
    if (st.status != platform::FileStamp::Ok || st.size == 0) return std::nullopt;
    return MakeCatalogueFile(m, head, std::move(file), st.size, st.time);
}

}  // namespace kerb
