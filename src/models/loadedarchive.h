#pragma once
// The game's directories as the game reads them, for the catalogue's names
// only: the record each name loads, and a digest of its bytes.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/dirrecord.h"
#include "core/platform.h"
#include "models/digest.h"

namespace kerb {

// The record the game loads for one name and kind.
struct LiveRecord {
    std::int32_t offset = 0, size = 0;
    int index = -1;  // -1: no live record of the name
    // Its bytes' digest once read: written by the one thread that reads the
    // record, read after that thread is done.
    mutable std::uint64_t digest = 0;
    mutable bool digested = false;
};

// The catalogue's names (entry ids), each given a number: only their records
// are kept. A table of its own, as a directory of thousands of records is
// looked up in it name by name: a name (at most 24 bytes, as a record's field
// holds) is three words, zero past its end, its ASCII letters made small eight
// at a time.
class CatalogueNames {
public:
    // The number of `name` (any case), a new one if it is new.
    int Add(std::string_view name) {
        if (name.size() > kNameSize) {  // no record's name is that long: never found
            ++count_;
            return count_ - 1;
        }
        if (keys_.size() * 2 >= table_.size()) Grow();
        const Key key = KeyOf(name.data(), name.size());
        const std::size_t i = Probe(key);
        if (table_[i] < 0) {
            table_[i] = static_cast<int>(keys_.size());
            keys_.push_back({key, count_++});
        }
        return keys_[static_cast<std::size_t>(table_[i])].slot;
    }
    // The number of the first `n` bytes of a record's name field (kNameSize
    // bytes); -1 when that is no catalogue name.
    int FindInField(const char* field, std::size_t n) const {
        if (table_.empty() || n > kNameSize) return -1;
        const int at = table_[Probe(KeyOfField(field, n))];
        return at < 0 ? -1 : keys_[static_cast<std::size_t>(at)].slot;
    }
    std::size_t size() const { return static_cast<std::size_t>(count_); }

private:
    static std::uint64_t LoadWord(const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    struct Key {
        std::uint64_t w[3];
        std::size_t n;
        bool operator==(const Key& o) const { return n == o.n && w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2]; }
    };
    static Key KeyOf(const char* p, std::size_t n) {
        char bytes[kNameSize] = {};
        std::memcpy(bytes, p, n);
        Key k{};
        std::memcpy(k.w, bytes, sizeof bytes);
        for (auto& w : k.w) w = LowerAscii8(w);
        k.n = n;
        return k;
    }
    // The same key read straight from a whole field, the bytes past the name
    // masked off: a copy into a zeroed buffer first stalls every load after it.
    static Key KeyOfField(const char* field, std::size_t n) {
        Key k{};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t kept = n > 8 * i ? std::min<std::size_t>(n - 8 * i, 8) : 0;
            std::uint64_t mask = 0;
            if (kept == 8) mask = ~0ull;
            else if (kept > 0 && std::endian::native == std::endian::little) mask = (1ull << (8 * kept)) - 1;
            else if (kept > 0) mask = ~0ull << (8 * (8 - kept));
            k.w[i] = LowerAscii8(LoadWord(field + 8 * i) & mask);
        }
        k.n = n;
        return k;
    }
    static std::size_t Hash(const Key& k) {
        std::uint64_t h = (k.w[0] * 0x9E3779B185EBCA87ull) ^ (k.w[1] * 0xC2B2AE3D27D4EB4Full) ^
                          (k.w[2] * 0x165667B19E3779F9ull) ^ k.n;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
    // The place of the key, or the empty place where it would go.
    std::size_t Probe(const Key& key) const {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask)
            if (table_[i] < 0 || keys_[static_cast<std::size_t>(table_[i])].key == key) return i;
    }
    void Grow() {
        table_.assign(std::max<std::size_t>(64, table_.size() * 2), -1);
        for (std::size_t k = 0; k < keys_.size(); ++k) table_[Probe(keys_[k].key)] = static_cast<int>(k);
    }
    struct Entry {
        Key key;
        int slot;
    };
    std::vector<Entry> keys_;
    std::vector<int> table_;  // a power of two places of indexes into keys_, -1 empty
    int count_ = 0;
};

// One archive as the game reads it: the record it loads for each catalogue
// name (dir::EachTaken), model and texture dictionary apart.
class LoadedArchive {
public:
    // Throws kerb::Error when the directory cannot be read.
    LoadedArchive(const std::filesystem::path& dir, const std::filesystem::path& img, const CatalogueNames& names);
    // The record loaded for the name of that number; none when there is no live one.
    const LiveRecord* Find(bool model, int name) const {
        const LiveRecord& r = (model ? dff_ : txd_)[static_cast<std::size_t>(name)];
        return r.index < 0 ? nullptr : &r;
    }
    // The digest of a record's bytes (zeros past the end of the data file, as
    // the game reads them); nothing when the record is impossible. Throws
    // kerb::Error when the data file cannot be read.
    std::optional<std::uint64_t> DigestOf(const LiveRecord& r);
    // The record's bytes (zeros past the end of the data file); nothing when
    // the record is impossible, longer than `limit` or cannot be read.
    std::optional<std::string> BytesOf(const LiveRecord& r, std::uint64_t limit);
    // What was found for the record (by another thread, too).
    static void Remember(const LiveRecord& r, std::uint64_t digest) {
        r.digest = digest;
        r.digested = true;
    }
    static bool Possible(const LiveRecord& r) {
        return r.offset >= 0 && r.size >= 0 && r.offset < kMaxSectors && r.size < kMaxSectors;
    }
    // The data file opened once, for readers on several threads (reads at a
    // place share it safely); nothing when it cannot be opened, which is told
    // when DigestOf tries again.
    const platform::RangeSource* Shared();
    // The digest of a possible record, read through `in` and `buffer`
    // (kDigestChunk bytes); each piece read at its place, with no seek before it.
    std::uint64_t Read(const platform::RangeSource& in, char* buffer, const LiveRecord& r) const;

private:
    std::unique_ptr<platform::RangeSource> Open() const;

    std::filesystem::path img_;
    std::vector<LiveRecord> dff_, txd_;  // by name's number
    std::unique_ptr<platform::RangeSource> in_;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace kerb
