#pragma once
// Names below a known folder, matched without regard to letter case as Windows
// does, through one listing of each folder looked into. The game folder and the
// tool's installation each keep one (gamefolder.h): the folder itself is taken
// as it is, so what a look-up costs does not grow with the depth of that folder.
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerb {

class FolderListings {
public:
    // `base` (spelled as on disk) joined with `parts`, each component mapped onto
    // the entry that matches it without regard to case (the exact spelling wins,
    // else the first in name order). A component that matches nothing keeps its
    // own spelling, and so do the ones after it, so a file the tool creates lands
    // in the folder that really exists. Empty components and "." are skipped.
    std::filesystem::path Resolve(const std::filesystem::path& base, const std::string_view* parts,
                                  std::size_t count);
    std::filesystem::path Resolve(const std::filesystem::path& base, std::initializer_list<std::string_view> parts) {
        return Resolve(base, parts.begin(), parts.size());
    }

    // `name` in `dir` (spelled as on disk), resolved as Resolve does, and whether
    // an ordinary file, neither hidden nor a system file, is there. Where names
    // keep their case, a file under its exact name costs one look at it.
    struct File {
        std::filesystem::path path;
        bool ordinary = false;
    };
    File FileIn(const std::filesystem::path& dir, std::string_view name);

    // Forgets every listing; the next look-ups list again.
    void Forget();

private:
    // The entry of `dir` whose name matches `name`, from the listing kept of
    // `dir`; listed again when the kept one is missing or out of date.
    std::optional<std::string> Entry(const std::filesystem::path& dir, std::string_view name);
    const std::vector<std::string>& List(const std::filesystem::path& dir);

    std::mutex mutex_;
    std::map<std::filesystem::path, std::vector<std::string>> names_;
};

}  // namespace kerb
