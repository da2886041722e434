#pragma once
// The digests of catalogue files, kept in the installation's data folder
// (catalogue.digests) between runs.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/settings.h"

namespace kerb {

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
    // Kept in `file` (read at the first use; a file not as Save writes it,
    // which its last line, a digest of the rest, tells, is ignored as a whole
    // and written anew).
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
    // Forgets every digest kept: the next read takes each file's digest from
    // its bytes, and keeps those (after a restore, so that what is shown rests
    // on the bytes written, not on what was kept).
    void Distrust();
    // Takes the digests kept for `file` (its name in any case) on trust no
    // more: the next Of or Remember of it confirms or replaces them, and Save
    // drops those neither confirmed nor replaced (after a restore, for the
    // files it wrote or compared: what is shown of them rests on their bytes).
    void Doubt(std::string_view file);
    // Reads from their bytes the files doubted and not confirmed yet, and
    // keeps what it finds (a file gone or changed is dropped).
    void ConfirmDoubted();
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
    std::unordered_map<std::string, Known> doubted_;  // taken out of known_ until confirmed
};

// Where the installation keeps its catalogue's digests.
std::filesystem::path CatalogueDigestsFile(const Installation& install);

}  // namespace kerb
