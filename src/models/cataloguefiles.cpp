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
                                               std::optional<std::vector<fs::directory_entry>>& listing,
                                               const CatalogueDigests& memo) {
    const std::string wanted = named.filename().string();
    std::error_code ec;
    std::string exact = named.string();
    // Length and time in one call: anything but a regular file of some bytes is no file.
    const platform::FileStamp atExact = platform::StampOf(exact);
    if (atExact.status != platform::FileStamp::Missing) {
        if (atExact.status != platform::FileStamp::Ok || atExact.size == 0) return std::nullopt;
        return MakeCatalogueFile(m, head, std::move(exact), atExact.size, atExact.time);
    }
    // The spelling found on an earlier read, while it is still there.
    if (const auto known = memo.Spelling(exact)) {
        std::string file(*known);
        const platform::FileStamp st = platform::StampOf(file);
        if (st.status == platform::FileStamp::Ok && st.size > 0)
            return MakeCatalogueFile(m, head, std::move(file), st.size, st.time);
    }
    if (!listing) {
        listing.emplace();
        fs::path dir = m.sPath;
        if (!fs::is_directory(dir, ec)) dir = ResolveCase(dir);
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) listing->push_back(*it);
    }
    const fs::directory_entry* hit = nullptr;
    for (const auto& e : *listing) {
        const std::string name = e.path().filename().string();
        if (name == wanted) {
            hit = &e;
            break;
        }
        if (!hit && EqualsNoCase(name, wanted)) hit = &e;
    }
    if (!hit) return std::nullopt;
    if (!hit->is_regular_file(ec)) return std::nullopt;
    const platform::FileStamp st = platform::StampOf(hit->path());
    if (st.status != platform::FileStamp::Ok || st.size == 0) return std::nullopt;
    return MakeCatalogueFile(m, head, hit->path().string(), st.size, st.time);
}

// The few threads of one read of the state, started once for both of its
// kinds of work: finding the catalogue's files (the kept digests read first)
// from the start, and reading the game's records once this thread has read
// the directories. A thread costs tens of microseconds to start, a tenth of

}  // namespace kerb
