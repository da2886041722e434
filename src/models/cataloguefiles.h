#pragma once
// The catalogue's side of the state: each entry's files as found in its
// folder, with their length and time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/listings.h"
#include "models/catalogue.h"
#include "models/cataloguedigests.h"

namespace kerb {

// One catalogue file.
struct CatalogueFile {
    const clsModel* entry = nullptr;
    bool head = false;
    bool ownModel = false;
    std::string path;
    std::int64_t size = 0, time = 0;
    std::int32_t sectors = 0;
    std::optional<std::uint64_t> kept;  // its digest as kept from an earlier read, at this size and time
};

// The entry's file `named` (one of its Installation::EntryFiles), found in its
// folder without regard to case: the name as the catalogue spells it, else the
// spelling found on an earlier read (kept in `memo`), else the first that
// matches in name order in the listing of the folder (taken once for the read
// in `listings`, and only where the names tried first are not there). Nothing
// when no such file of some bytes is there.
std::optional<CatalogueFile> FindCatalogueFile(const clsModel& m, std::string named, bool head,
                                               FolderListings& listings, const CatalogueDigests& memo);

}  // namespace kerb
