#pragma once
// Names below a known folder, matched without regard to letter case as Windows
// does, through one listing of each folder looked into. The game folder and the
// tool's installation each keep one (gamefolder.h): the folder itself is taken
// as it is, so what a look-up costs does not grow with the depth of that folder.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace kerb {

class FolderListings {
public:
    // A read of the folders (the catalogue's load, the state's read): while one
    // lasts, what a look-up found is kept, and a folder listed once (where a
    // name is not there as spelled) answers every look-up into it from that
    // listing. What was found before the read began is looked at again, so a
    // read sees the folders as they are when it starts: what changed since the
    // last read (another program, the tool's own writes) is seen. Reads may
    // nest (a command that loads and reads makes them one); they may be held
    // from several threads at once. Outside a read every look-up checks the
    // disk, as a folder may change at any time. Hold one only where nothing is
    // written into these folders while it lasts.
    class Reading {
    public:
        explicit Reading(std::shared_ptr<FolderListings> listings);
        Reading(Reading&& other) noexcept = default;
        Reading& operator=(Reading&&) = delete;
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        ~Reading();

    private:
        std::shared_ptr<FolderListings> listings_;
    };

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
    // an ordinary file, neither hidden nor a system file, is there (a link to
    // one counts). Where names keep their case, a file under its exact name
    // costs one look at it.
    struct File {
        std::filesystem::path path;
        bool ordinary = false;
    };
    File FileIn(const std::filesystem::path& dir, std::string_view name);

    // The entry of `dir` (spelled as on disk) that `name` means: the one of
    // exactly that name, else the one spelled `preferred` (a spelling found
    // earlier, matching `name` without regard to case), else the first that
    // matches in name order; with what the listing says it is. Nothing when
    // none matches or the folder cannot be listed.
    struct Found {
        std::string name;
        platform::EntryKind kind = platform::EntryKind::Unknown;
    };
    std::optional<Found> Find(const std::filesystem::path& dir, std::string_view name,
                              std::string_view preferred = {});

    // `folder` as given when it exists so, else resolved from the root
    // (ResolveCase); within a read, looked at once.
    std::filesystem::path Base(const std::filesystem::path& folder);

    // Forgets every listing; the next look-ups list again.
    void Forget();

private:
    struct Listing {
        std::vector<platform::FolderEntry> entries;  // in name order
        std::uint64_t generation = 0;
        bool listed = false;  // false: the folder could not be listed (missing)
    };
    template <class T>
    struct Seen {
        T value;
        std::uint64_t generation = 0;
    };
    bool Trusted(std::uint64_t generation) const { return reads_ > 0 && generation == generation_; }
    bool InRead();
    static Listing List(const std::filesystem::path& dir, std::uint64_t generation);
    // From a listing of this read, when one is held: the entry `name` means
    // (nothing inside when none does).
    std::optional<std::optional<Found>> Listed(const std::filesystem::path& dir, std::string_view name,
                                               std::string_view preferred);
    File FileOf(std::filesystem::path found, platform::EntryKind kind) const;
    std::filesystem::path ResolveNow(const std::filesystem::path& base, const std::string_view* parts,
                                     std::size_t count, bool reading);

    std::mutex mutex_;
    std::map<std::filesystem::path, Listing> listings_;
    std::map<std::filesystem::path, Seen<std::filesystem::path>> bases_;
    std::map<std::string, Seen<std::filesystem::path>> resolved_;  // within a read: base and parts
    std::map<std::string, Seen<File>> files_;                      // within a read: folder and name
    int reads_ = 0;
    std::uint64_t generation_ = 0;  // a new one for every read that begins
};

}  // namespace kerb
