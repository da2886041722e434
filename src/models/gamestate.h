#pragma once
// What the game loads for each catalogue entry, by the game's own rules, and
// whose bytes those are: the entry's own catalogue files, another entry's, or
// something else.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/settings.h"
#include "models/catalogue.h"

namespace kerb {

// Whose bytes the game loads under a name.
enum class Origin {
    Own,      // the entry's own catalogue file
    Entry,    // another catalogue entry's file (named in Loaded)
    Other,    // something else: changed by another tool, or damaged
    Nothing,  // no live record of the name
};

// One name as the game loads it.
struct Loaded {
    Origin origin = Origin::Nothing;
    // Origin::Entry: the catalogue entry whose file it is.
    std::string entryId, entryName, entryFullName;
    bool entryIsHead = false;
    bool entryIsOwnModel = false;  // the entry is one of the user's own models
    bool inTxdArchive = false;  // taken from models\txd (else models\gta3)
    int record = -1;            // its record in that archive's directory
    std::int32_t sectors = 0;
    std::uint64_t digest = 0;   // of its bytes, when they were read
    bool digestKnown = false;
    // Not 0: a dictionary of no catalogue entry found to hold the same textures
    // as the other one of that key (the game's copy of it in txd.img).
    std::uint64_t texturesKey = 0;

    // The same source: both the entry's own files, both the same entry's, or
    // the same bytes of something else.
    bool SameSource(const Loaded& o) const;
};

struct EntryState {
    std::string sId, sName, sFullName;
    bool head = false;
    Loaded model;     // the .dff the game loads
    Loaded textures;  // the .txd the game loads now (the txd archive first)
    // The .txd of gta3, which the game copies when it rebuilds its txd archive.
    // The same as `textures` when there is no txd archive.
    Loaded rebuilt;
    // When the game rebuilds txd.img at its next start (see GameState), what
    // txd.img holds until then where that differs, and why it is rebuilt.
    std::optional<Loaded> beforeRebuild;
    std::string rebuildReason;

    bool IsOwn() const { return model.origin == Origin::Own && textures.origin == Origin::Own; }
    // The txd archive and gta3 give the entry different texture dictionaries:
    // a rebuild of the cache would change what the game shows.
    bool CacheDrift() const { return !textures.SameSource(rebuilt); }
    // The model and the textures (now or after a rebuild) come from different
    // catalogue entries: a switch the game has half undone.
    bool Mismatch() const;
    bool Drift() const { return CacheDrift() || Mismatch(); }
    // The catalogue entry whose texture dictionary a repair puts into both
    // archives: the model's source (which a rebuild never changes), else what
    // the game shows now. Nothing when neither is a catalogue file.
    struct Source {
        std::string id, name;
        bool head = false;
        bool ownModel = false;  // one of the user's own models
    };
    std::optional<Source> RepairSource() const;
};

struct GameState {
    bool read = false;        // false while no game folder is set
    bool txdArchive = false;  // the game has its texture cache (models\txd.img)
    // Not empty when the game rebuilds txd.img at its next start, and why
    // ("data\CAPS.DAT is missing"): the textures are then told as gta3 holds them.
    std::string rebuildReason;
    std::vector<EntryState> models, heads;  // in catalogue order

    const EntryState* Find(bool head, const std::string& fullName) const;
    std::vector<const EntryState*> NotOwn() const;
    std::vector<const EntryState*> Drifted() const;
};

// Digests of catalogue files, kept between reads of the state while a file's
// size and time stay the same: the catalogue never changes after the first run,
// so a state read after a switch reads only the game's side. With a file they
// are kept between runs too, so a fresh `status` need not read the catalogue.
// A file changed again with the same size and time would keep its old digest:
// only the tool writes its catalogue, and a digest is kept only once its
// file's time lies two seconds in the past, so two writes in one tick of a
// coarse clock are not taken for one.
class CatalogueDigests {
public:
    CatalogueDigests() = default;
    // Kept in `file` (read at the first use; a file not as Save writes it is
    // ignored as a whole).
    explicit CatalogueDigests(std::filesystem::path file);
    // Moved, never copied: the names it holds are views of text it owns.
    CatalogueDigests(CatalogueDigests&&) = default;
    CatalogueDigests& operator=(CatalogueDigests&&) = default;
    CatalogueDigests(const CatalogueDigests&) = delete;
    CatalogueDigests& operator=(const CatalogueDigests&) = delete;
    // Starts over with `file` unless it is the one in use.
    void UseFile(const std::filesystem::path& file);
    // The file in use ("" for none).
    const std::filesystem::path& File() const { return file_; }

    // The digest of `file` padded with zeros to whole sectors; nothing when it
    // cannot be read.
    std::optional<std::uint64_t> Of(const std::string& file, std::int64_t size, std::int64_t time);
    // Reads the file, once. After that, Spelling, Knows and Kept may be asked
    // from several threads at a time (nothing else).
    void Open();
    // The file of that name, without regard to case, whose digest is known
    // (it may be gone since); none when there is no such file.
    std::optional<std::string_view> Spelling(std::string_view file) const;
    // True when Of would answer without reading the file.
    bool Knows(const std::string& file, std::int64_t size, std::int64_t time);
    // The digest kept for the file at that size and time (once Open has read
    // the file).
    std::optional<std::uint64_t> Kept(std::string_view file, std::int64_t size, std::int64_t time) const;
    // A digest read elsewhere.
    void Remember(const std::string& file, std::int64_t size, std::int64_t time, std::uint64_t digest);
    // Ends a read of the state: forgets the digests of files too fresh to
    // keep, and writes what was learnt to the file, in one step (a failure
    // only means the catalogue is read again next time).
    void Save();

private:
    struct Known {
        std::int64_t size, time;
        std::uint64_t digest;
    };
    // Names compared without regard to ASCII case, as FoldCase folds them.
    struct FoldedHash {
        std::size_t operator()(std::string_view s) const;
    };
    struct FoldedEqual {
        bool operator()(std::string_view a, std::string_view b) const;
    };
    void Load();
    // `file` in storage of this object's own, for as long as it lives.
    std::string_view Keep(std::string_view file);
    std::filesystem::path file_;
    bool loaded_ = false, dirty_ = false;
    // The names are views of the file as read or of names learnt since, so a
    // few hundred of them cost a few allocations, not a few each.
    std::unique_ptr<const std::string> text_;
    std::deque<std::string> learnt_;
    std::unordered_map<std::string_view, Known> known_;
    std::unordered_set<std::string_view, FoldedHash, FoldedEqual> spelling_;  // one file for each folded name
    std::unordered_map<std::string, Known> recent_;  // files too fresh to keep: for this read only
};

// Where the installation keeps its catalogue's digests.
std::filesystem::path CatalogueDigestsFile(const Installation& install);

// Reads both directories and, where sizes match a catalogue file, the bytes.
// `ownModels` (the user's library of own models, see ownmodel.h) are sources
// as catalogue entries are, named with " (own model)".
// Throws kerb::Error when gta3's directory or data file cannot be read.
GameState ReadGameState(const std::optional<GameFolder>& game, const ModelCollection& models,
                        const ModelCollection& heads,
                        CatalogueDigests* digests = nullptr, const ModelCollection* ownModels = nullptr);

// The name of the entry a Loaded of Origin::Entry comes from: "Army", or
// "My Cop (own model)" for an own model.
std::string SourceName(const Loaded& l);

// The digest used for every comparison of bytes (64-bit), the same on every
// machine of the same byte order.
std::uint64_t Digest(const char* data, std::size_t length);

// The same digest taken in pieces: Blocks with whole KiBs, then Finish once
// with the rest.
class Digester {
public:
    Digester();
    void Blocks(const char* data, std::size_t length, bool portable = false);  // length: a multiple of 1024
    std::uint64_t Finish(const char* data, std::size_t length, bool portable = false);

private:
    std::uint64_t acc_[8];
    std::uint64_t length_ = 0;
};

namespace detail {
// Without the vector unit: Digest must give the same.
std::uint64_t PortableDigest(const char* data, std::size_t length);
}  // namespace detail

// In words, what the game loads for the entry (one or two sentences).
std::string DescribeState(const EntryState& e);
// Short, for a list: empty when the game loads the entry's own files, else the
// source ("Army"), "Army (textures: Cop)" when the halves differ, "*" for
// files of no catalogue entry and "nothing" when there is no live record.
std::string StateSource(const EntryState& e);

}  // namespace kerb
