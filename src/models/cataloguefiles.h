#pragma once
// The catalogue's side of the state: each entry's files as found in its
// folder, with their length and time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
// folder without regard to case. The name as the catalogue spells it is tried
// first, so a folder is listed (into `listing`, once for both files) only when
// that is missing.
std::optional<CatalogueFile> FindCatalogueFile(const clsModel& m, const std::filesystem::path& named, bool head,
                                               std::optional<std::vector<std::filesystem::directory_entry>>& listing,
                                               const CatalogueDigests& memo);

}  // namespace kerb
