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

// An entry's folder, ready to have its files' names put after it as
// std::filesystem joins them, without a path object made for each file.
struct EntryFolder {
    explicit EntryFolder(const clsModel& m) : m(m), prefix((std::filesystem::path(m.sPath) / "").string()) {}
    std::string Join(const std::string& name) const {
        // A name with a separator or a root in it is joined by the library's own rules.
        if (name.find_first_of(":/\\") != std::string::npos) return (std::filesystem::path(m.sPath) / name).string();
        return prefix + name;
    }
    const clsModel& m;
    std::string prefix;
};

// The entry's file of that extension, found in its folder without regard to
// case. The name as the catalogue spells it is tried first, so a folder is
// listed (into `listing`, once for both files) only when that is missing.
std::optional<CatalogueFile> FindCatalogueFile(const EntryFolder& folder, bool head,
                                               std::optional<std::vector<std::filesystem::directory_entry>>& listing,
                                               const std::string& ext, const CatalogueDigests& memo);

}  // namespace kerb
