#include "models/gamestate.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "archive/archive.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"
#include "models/switch.h"

namespace fs = std::filesystem;

namespace kerb {

// ---------------------------------------------------------------- digest

// Eight 64-bit lanes over 64-byte stripes, each lane adding its word and the
// product of the word's halves after mixing with a key that depends on the
// stripe's place in its 1 KiB block; the lanes are scrambled after every
// block, so the order of the stripes counts. The lanes are independent, so a
// vector unit takes a stripe in two steps; the vector path and the portable
// one give the same digest, which may therefore be kept on disk.
namespace {
constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull,
                        kP4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kScrambleFactor = 0x9E3779B1u;  // 32 bits: a vector unit multiplies by it in two halves
constexpr std::size_t kLanes = 8, kStripe = 64, kStripesPerBlock = 16, kBlock = kStripe * kStripesPerBlock;

constexpr std::uint64_t SplitMix(std::uint64_t& s) {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
struct Keys {
    std::uint64_t k[kStripesPerBlock + kLanes];  // stripe s, lane i: k[s + i]
    std::uint64_t scramble[kLanes];
};
constexpr Keys MakeKeys() {
    Keys keys{};
    std::uint64_t s = 0x4B657262u;
    for (auto& v : keys.k) v = SplitMix(s);
    for (auto& v : keys.scramble) v = SplitMix(s);
    return keys;
}
constexpr Keys kKeys = MakeKeys();

inline std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
inline std::uint64_t Load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // in the machine's byte order: the digests kept on disk say which (DigestsHeader)
}
// Eight bytes' ASCII letters made small, as AsciiLower does one.
inline std::uint64_t LowerAscii8(std::uint64_t x) {
    const std::uint64_t low7 = x & 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t fromA = low7 + 0x3F3F3F3F3F3F3F3Full;  // top bit: the byte is 'A' or past it
    const std::uint64_t pastZ = low7 + 0x2525252525252525ull;  // top bit: the byte is past 'Z'
    return x | ((fromA & ~pastZ & ~x & 0x8080808080808080ull) >> 2);
}

inline void StripePortable(std::uint64_t* acc, const char* p, std::size_t s) {
    for (std::size_t i = 0; i < kLanes; ++i) {
        const std::uint64_t d = Load64(p + 8 * i), k = d ^ kKeys.k[s + i];
        acc[i] += d + (k & 0xFFFFFFFFull) * (k >> 32);
    }
}
inline void ScramblePortable(std::uint64_t* acc) {
    for (std::size_t i = 0; i < kLanes; ++i) acc[i] = (acc[i] ^ (acc[i] >> 47) ^ kKeys.scramble[i]) * kScrambleFactor;
}
void BlocksPortable(std::uint64_t* acc, const char* p, std::size_t blocks) {
    for (; blocks > 0; --blocks, p += kBlock) {
        for (std::size_t s = 0; s < kStripesPerBlock; ++s) StripePortable(acc, p + s * kStripe, s);
        ScramblePortable(acc);
    }
}

#if (defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32))
// Not on Windows: its compilers do not keep the stack aligned for the wide registers.
#define KERB_DIGEST_AVX2 1
__attribute__((target("avx2"))) void BlocksAvx2(std::uint64_t* acc, const char* p, std::size_t blocks) {
    __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc));
    __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + 4));
    const __m256i factor = _mm256_set1_epi64x(static_cast<long long>(kScrambleFactor));
    const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kKeys.scramble));
    const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kKeys.scramble + 4));
    for (; blocks > 0; --blocks, p += kBlock) {
        for (std::size_t s = 0; s < kStripesPerBlock; ++s) {
            const char* q = p + s * kStripe;
            const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
            const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
            const __m256i k0 = _mm256_xor_si256(d0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kKeys.k + s)));
            const __m256i k1 =
                _mm256_xor_si256(d1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kKeys.k + s + 4)));
            a0 = _mm256_add_epi64(a0, _mm256_add_epi64(d0, _mm256_mul_epu32(k0, _mm256_srli_epi64(k0, 32))));
            a1 = _mm256_add_epi64(a1, _mm256_add_epi64(d1, _mm256_mul_epu32(k1, _mm256_srli_epi64(k1, 32))));
        }
        // (a ^ a >> 47 ^ key) * factor, the 32-bit factor times each half.
        a0 = _mm256_xor_si256(_mm256_xor_si256(a0, _mm256_srli_epi64(a0, 47)), s0);
        a1 = _mm256_xor_si256(_mm256_xor_si256(a1, _mm256_srli_epi64(a1, 47)), s1);
        a0 = _mm256_add_epi64(_mm256_mul_epu32(a0, factor), _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a0, 32), factor), 32));
        a1 = _mm256_add_epi64(_mm256_mul_epu32(a1, factor), _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a1, 32), factor), 32));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc), a0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + 4), a1);
}
#endif

using BlocksFn = void (*)(std::uint64_t*, const char*, std::size_t);
BlocksFn FastestBlocks() {
#ifdef KERB_DIGEST_AVX2
    if (__builtin_cpu_supports("avx2")) return BlocksAvx2;
#endif
    return BlocksPortable;
}
}  // namespace

Digester::Digester() {
    for (std::size_t i = 0; i < kLanes; ++i) acc_[i] = kKeys.k[i] ^ kP3;
}

void Digester::Blocks(const char* p, std::size_t n, bool portable) {
    static const BlocksFn fastest = FastestBlocks();
    (portable ? BlocksPortable : fastest)(acc_, p, n / kBlock);
    length_ += n / kBlock * kBlock;
}

std::uint64_t Digester::Finish(const char* p, std::size_t n, bool portable) {
    const std::size_t whole = n / kBlock * kBlock;
    Blocks(p, whole, portable);
    p += whole;
    n -= whole;
    length_ += n;
    // The last part of a block: whole stripes, then the rest padded with zeros
    // (the length, folded in below, tells the padding from data).
    std::size_t s = 0;
    for (; n >= kStripe; ++s, p += kStripe, n -= kStripe) StripePortable(acc_, p, s);
    if (n > 0) {
        char last[kStripe] = {};
        std::memcpy(last, p, n);
        StripePortable(acc_, last, s);
    }
    std::uint64_t h = length_ * kP1;
    for (std::size_t i = 0; i < kLanes; ++i) h = Rotl(h ^ (acc_[i] * kP2), 31) * kP1 + kP4;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
}

std::uint64_t Digest(const char* p, std::size_t n) { return Digester().Finish(p, n); }

namespace detail {
std::uint64_t PortableDigest(const char* p, std::size_t n) { return Digester().Finish(p, n, true); }
}  // namespace detail

// ---------------------------------------------------------------- entry state

bool Loaded::SameSource(const Loaded& o) const {
    if (origin != o.origin) return false;
    switch (origin) {
        case Origin::Own:
        case Origin::Nothing:
            return true;
        case Origin::Entry:
            return entryId == o.entryId && entryIsHead == o.entryIsHead && entryIsOwnModel == o.entryIsOwnModel;
        case Origin::Other:
            if (sectors != o.sectors) return false;
            if (inTxdArchive == o.inTxdArchive && record == o.record) return true;
            return digestKnown && o.digestKnown && digest == o.digest;
    }
    return false;
}

namespace {
bool FromCatalogue(const Loaded& l) { return l.origin == Origin::Own || l.origin == Origin::Entry; }
}  // namespace

bool EntryState::Mismatch() const {
    if (!FromCatalogue(model)) return false;
    return (FromCatalogue(textures) && !model.SameSource(textures)) ||
           (FromCatalogue(rebuilt) && !model.SameSource(rebuilt));
}

std::optional<EntryState::Source> EntryState::RepairSource() const {
    for (const Loaded* l : {&model, &textures}) {
        if (l->origin == Origin::Own) return Source{sId, sName, head};
        if (l->origin == Origin::Entry) return Source{l->entryId, SourceName(*l), l->entryIsHead, l->entryIsOwnModel};
    }
    return std::nullopt;
}

const EntryState* GameState::Find(bool head, const std::string& fullName) const {
    for (const EntryState& e : head ? heads : models)
        if (EqualsNoCase(e.sFullName, fullName)) return &e;
    return nullptr;
}

std::vector<const EntryState*> GameState::NotOwn() const {
    std::vector<const EntryState*> out;
    for (const auto* list : {&models, &heads})
        for (const EntryState& e : *list)
            if (!e.IsOwn()) out.push_back(&e);
    return out;
}

std::vector<const EntryState*> GameState::Drifted() const {
    std::vector<const EntryState*> out;
    for (const auto* list : {&models, &heads})
        for (const EntryState& e : *list)
            if (e.Drift()) out.push_back(&e);
    return out;
}

// ---------------------------------------------------------------- words

std::string SourceName(const Loaded& l) { return l.entryIsOwnModel ? l.entryName + " (own model)" : l.entryName; }

namespace {
std::string Whose(const Loaded& l, const EntryState& e, const std::string& kind) {
    switch (l.origin) {
        case Origin::Own:
            return e.sName + "'s own " + kind;
        case Origin::Entry:
            return SourceName(l) + "'s " + kind;
        case Origin::Other:
            return (kind == "model" ? "a model" : kind) + " of no catalogue entry";
        case Origin::Nothing:
            return "no " + kind;
    }
    return {};
}
std::string Short(const Loaded& l, const EntryState& e) {
    switch (l.origin) {
        case Origin::Own:
            return e.sName;
        case Origin::Entry:
            return SourceName(l);
        case Origin::Other:
            return "*";
        case Origin::Nothing:
            return "nothing";
    }
    return {};
}
}  // namespace

std::string DescribeState(const EntryState& e) {
    std::string text;
    if (e.model.SameSource(e.textures)) {
        switch (e.model.origin) {
            case Origin::Own:
                text = "The game loads " + e.sName + "'s own model and textures.";
                break;
            case Origin::Entry:
                text = "The game loads " + SourceName(e.model) + "'s model and textures for " + e.sName + ".";
                break;
            case Origin::Other:
                text = "The game loads a model and textures of no catalogue entry for " + e.sName + ".";
                break;
            case Origin::Nothing:
                text = "The game finds no model and no textures for " + e.sName + ".";
                break;
        }
    } else {
        text = "For " + e.sName + " the game loads " + Whose(e.model, e, "model") + " and " +
               Whose(e.textures, e, "textures") + ".";
    }
    if (e.CacheDrift()) text += " After a rebuild of txd.img: " + Whose(e.rebuilt, e, "textures") + ".";
    return text;
}

std::string StateSource(const EntryState& e) {
    if (e.IsOwn() && !e.CacheDrift()) return {};
    std::string s = Short(e.model, e);
    if (!e.model.SameSource(e.textures)) s += " (textures: " + Short(e.textures, e) + ")";
    if (e.CacheDrift()) s += " (after a rebuild of txd.img: " + Short(e.rebuilt, e) + ")";
    return s;
}

// ---------------------------------------------------------------- reading

namespace {

struct LiveRecord {
    std::int32_t offset = 0, size = 0;
    int index = -1;  // -1: no live record of the name
    // Its bytes' digest once read: written by the one thread that reads the
    // record, read after that thread is done.
    mutable std::uint64_t digest = 0;
    mutable bool digested = false;
};

std::int32_t I32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

// Records are read and digested a piece at a time, so what was just read is
// still in the cache when it is digested. Whole sectors.
constexpr std::size_t kChunk = 64 * 1024;
static_assert(kChunk % kSectorSize == 0);

// The catalogue's names, each a slot: only their records are kept. A table of
// its own, as a directory of thousands of records is looked up in it name by
// name: a name (at most 24 bytes, as a record's field holds) is three words,
// zero past its end, its ASCII letters made small eight at a time.
class Slots {
public:
    // The slot of `name` (any case), a new one if it is new.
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
    // The slot of the first `n` bytes of a record's name field (kNameSize
    // bytes); -1 when that is no catalogue name.
    int FindInField(const char* field, std::size_t n) const {
        if (table_.empty() || n > kNameSize) return -1;
        const int at = table_[Probe(KeyOfField(field, n))];
        return at < 0 ? -1 : keys_[static_cast<std::size_t>(at)].slot;
    }
    std::size_t size() const { return static_cast<std::size_t>(count_); }

private:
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
            k.w[i] = LowerAscii8(Load64(field + 8 * i) & mask);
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

// One archive as the game reads it: the first live record of each name.
class LoadedArchive {
public:
    LoadedArchive(const fs::path& dir, const fs::path& img, const Slots& slots)
        : img_(img), dff_(slots.size()), txd_(slots.size()) {
        const std::string bytes = ReadFileBytes(dir);
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        for (std::size_t i = 0; i + kRecordSize <= bytes.size(); i += kRecordSize) {
            const unsigned char* r = data + i;
            const char* field = reinterpret_cast<const char*>(r + 8);
            // The game ends a name at its first NUL and cuts it at its first
            // dot; the rest must be one of the four endings.
            const void* nul = std::memchr(field, '\0', kNameSize);
            const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : kNameSize;
            if (length < 4 || field[length - 4] != '.') continue;
            const std::size_t dot = length - 4;
            if (std::memchr(field, '.', dot)) continue;
            const std::string_view ext(field + dot + 1, 3);
            std::vector<LiveRecord>* list = nullptr;
            if (ext == "dff" || ext == "DFF") list = &dff_;
            else if (ext == "txd" || ext == "TXD") list = &txd_;
            if (!list) continue;
            const std::int32_t size = I32(r + 4);
            if (size == 0) continue;  // not live
            const int slot = slots.FindInField(field, dot);
            if (slot < 0) continue;
            LiveRecord& kept = (*list)[static_cast<std::size_t>(slot)];
            if (kept.index < 0) kept = LiveRecord{I32(r), size, static_cast<int>(i / kRecordSize)};
        }
    }
    const LiveRecord* Find(bool model, int slot) const {
        const LiveRecord& r = (model ? dff_ : txd_)[static_cast<std::size_t>(slot)];
        return r.index < 0 ? nullptr : &r;
    }
    // The digest of a record's bytes (zeros past the end of the data file, as
    // the game reads them); nothing when the record is impossible.
    std::optional<std::uint64_t> DigestOf(const LiveRecord& r) {
        if (!Possible(r)) return std::nullopt;
        if (r.digested) return r.digest;
        if (!in_) in_ = Open();
        if (!buffer_) buffer_ = std::make_unique<char[]>(kChunk);
        Remember(r, Read(*in_, buffer_.get(), r));
        return r.digest;
    }
    // What was found for the record (by another thread, too).
    static void Remember(const LiveRecord& r, std::uint64_t digest) {
        r.digest = digest;
        r.digested = true;
    }

    static bool Possible(const LiveRecord& r) {
        return r.offset >= 0 && r.size >= 0 && r.offset < kMaxSectors && r.size < kMaxSectors;
    }
    // The data file, opened for one reader.
    std::unique_ptr<platform::RangeSource> Open() const {
        auto in = std::make_unique<platform::RangeSource>(img_);
        if (!in->IsOpen()) throw Error("Could not open the archive " + PathText(img_) + " to read what the game loads.");
        return in;
    }
    // The data file opened once, for readers on several threads (reads at a
    // place share it safely); nothing when it cannot be opened, which is told
    // when DigestOf tries again.
    const platform::RangeSource* Shared() {
        if (!in_) {
            auto in = std::make_unique<platform::RangeSource>(img_);
            if (in->IsOpen()) in_ = std::move(in);
        }
        return in_.get();
    }
    // The digest of a possible record, read through `in` and `buffer` (kChunk
    // bytes); each piece read at its place, with no seek before it.
    std::uint64_t Read(const platform::RangeSource& in, char* buffer, const LiveRecord& r) const {
        std::int64_t at = static_cast<std::int64_t>(r.offset) * kSectorSize;
        Digester d;
        std::uint64_t left = static_cast<std::uint64_t>(r.size) * kSectorSize;
        while (true) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
            const std::int64_t got = in.ReadAt(at, buffer, static_cast<std::int64_t>(n));
            if (got < 0) throw Error("Could not read the archive " + PathText(img_) + ".");
            std::memset(buffer + got, 0, n - static_cast<std::size_t>(got));
            at += static_cast<std::int64_t>(n);
            left -= n;
            if (left == 0) return d.Finish(buffer, n);
            d.Blocks(buffer, n);
        }
    }

private:
    fs::path img_;
    std::vector<LiveRecord> dff_, txd_;  // by slot
    std::unique_ptr<platform::RangeSource> in_;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace

namespace {
// The first line names the digest of a fixed text, so digests of another
// byte order or of another digest are never taken for these.
std::string DigestsHeader() {
    const std::string_view sample = "Kerbwright catalogue digests";
    char hex[17];
    const auto r = std::to_chars(hex, hex + 16, Digest(sample.data(), sample.size()), 16);
    return std::string(sample) + " 1 " + std::string(hex, r.ptr) + "\n";
}
constexpr std::uint64_t kMaxDigestsBytes = 1u << 20;

// A file changed again within the same tick of its clock (two seconds on
// some file systems) may keep its size and time: its digest is not kept.
bool SettledTime(std::int64_t time) {
    const auto now = fs::file_time_type::clock::now().time_since_epoch();
    return time < (now - std::chrono::seconds(2)).count();
}

// The digest of the file's bytes padded with zeros to whole sectors.
std::optional<std::uint64_t> FileDigest(const std::string& file) {
    std::ifstream in(fs::path(file), std::ios::binary);
    if (!in) return std::nullopt;
    const auto buffer = std::make_unique<char[]>(kChunk);
    Digester d;
    while (true) {
        in.read(buffer.get(), static_cast<std::streamsize>(kChunk));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.bad()) return std::nullopt;
        if (got == kChunk) {
            d.Blocks(buffer.get(), got);
            continue;
        }
        const std::size_t padded = (got + kSectorSize - 1) / kSectorSize * kSectorSize;
        std::memset(buffer.get() + got, 0, padded - got);
        return d.Finish(buffer.get(), padded);
    }
}
}  // namespace

CatalogueDigests::CatalogueDigests(fs::path file) : file_(std::move(file)) {}

void CatalogueDigests::UseFile(const fs::path& file) {
    if (file == file_) return;
    *this = CatalogueDigests(file);
}

std::size_t CatalogueDigests::FoldedHash::operator()(std::string_view s) const {
    std::uint64_t h = kP4 ^ s.size();
    auto mix = [&h](std::uint64_t w) { h = Rotl(h ^ (LowerAscii8(w) * kP2), 31) * kP1; };
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) mix(Load64(s.data() + i));
    if (i < s.size()) {
        char last[8] = {};
        std::memcpy(last, s.data() + i, s.size() - i);
        mix(Load64(last));
    }
    h ^= h >> 33;
    h *= kP3;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

bool CatalogueDigests::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    return EqualsNoCase(a, b);
}

std::string_view CatalogueDigests::Keep(std::string_view file) {
    // A name known once keeps its storage, so learning it again costs nothing.
    if (auto it = known_.find(file); it != known_.end()) return it->first;
    if (auto it = spelling_.find(file); it != spelling_.end() && *it == file) return *it;
    return learnt_.emplace_back(file);
}

void CatalogueDigests::Load() {
    loaded_ = true;
    if (file_.empty()) return;
    std::string bytes;
    try {
        std::error_code ec;
        if (!fs::exists(file_, ec)) return;
        bytes = ReadFileBytes(file_, kMaxDigestsBytes);
    } catch (const Error&) {
        return;  // only a help: the catalogue files are read instead
    }
    // Lines "digest size time path", each field as written below; anything
    // else and the whole file is ignored.
    const std::string header = DigestsHeader();
    if (bytes.compare(0, header.size(), header) != 0) return;
    auto text = std::make_unique<const std::string>(std::move(bytes));
    std::unordered_map<std::string_view, Known> read;
    read.reserve(text->size() / 64);
    std::string_view rest = std::string_view(*text).substr(header.size());
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) return;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        Known k{};
        auto field = [&line](auto& value, int base) {
            const auto r = std::from_chars(line.data(), line.data() + line.size(), value, base);
            if (r.ec != std::errc() || r.ptr == line.data() + line.size() || *r.ptr != ' ') return false;
            line.remove_prefix(static_cast<std::size_t>(r.ptr - line.data()) + 1);
            return true;
        };
        if (!field(k.digest, 16) || !field(k.size, 10) || !field(k.time, 10) || line.empty() || k.size <= 0) return;
        read[line] = k;
    }
    text_ = std::move(text);
    known_ = std::move(read);
    spelling_.reserve(known_.size());
    for (const auto& [file, k] : known_) spelling_.insert(file);
}

std::optional<std::string_view> CatalogueDigests::Spelling(std::string_view file) const {
    auto it = spelling_.find(file);
    if (it == spelling_.end()) return std::nullopt;
    return *it;
}

void CatalogueDigests::Save() {
    recent_.clear();
    if (!dirty_ || file_.empty()) return;
    std::string text = DigestsHeader();
    char number[32];
    // The same file for the same digests: in the order of the names.
    std::vector<std::pair<std::string_view, Known>> sorted(known_.begin(), known_.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [file, k] : sorted) {
        if (file.find_first_of("\r\n") != std::string_view::npos) continue;
        auto put = [&](auto value, int base) {
            const auto r = std::to_chars(number, number + sizeof number, value, base);
            text.append(number, r.ptr);
            text += ' ';
        };
        put(k.digest, 16);
        put(k.size, 10);
        put(k.time, 10);
        text += file;
        text += '\n';
    }
    try {
        WriteWholeOrNothing(file_, text, Links::Replace);
        dirty_ = false;
    } catch (const Error&) {
        // A catalogue that cannot be written is read again next time.
    }
}

void CatalogueDigests::Open() {
    if (!loaded_) Load();
}

std::optional<std::uint64_t> CatalogueDigests::Kept(std::string_view file, std::int64_t size,
                                                    std::int64_t time) const {
    auto it = known_.find(file);
    if (it == known_.end() || it->second.size != size || it->second.time != time) return std::nullopt;
    return it->second.digest;
}

bool CatalogueDigests::Knows(const std::string& file, std::int64_t size, std::int64_t time) {
    Open();
    return Kept(file, size, time).has_value();
}

void CatalogueDigests::Remember(const std::string& file, std::int64_t size, std::int64_t time, std::uint64_t digest) {
    Open();
    if (SettledTime(time)) {
        const std::string_view name = Keep(file);
        known_[name] = {size, time, digest};
        // The latest spelling of a name is the one tried first.
        if (auto it = spelling_.find(name); it != spelling_.end()) spelling_.erase(it);
        spelling_.insert(name);
        dirty_ = true;
    } else if (known_.erase(file)) {
        dirty_ = true;
    }
    recent_[file] = {size, time, digest};
}

std::optional<std::uint64_t> CatalogueDigests::Of(const std::string& file, std::int64_t size, std::int64_t time) {
    Open();
    if (auto d = Kept(file, size, time)) return d;
    if (auto it = recent_.find(file); it != recent_.end() && it->second.size == size && it->second.time == time)
        return it->second.digest;
    const std::optional<std::uint64_t> d = FileDigest(file);
    if (d) Remember(file, size, time, *d);
    return d;
}

fs::path CatalogueDigestsFile(const Installation& install) {
    const fs::path data = install.DataFolder();
    return data.empty() ? fs::path() : data / "catalogue.digests";
}

namespace {

// How many threads share `n` items, this one among them: at most four, and
// only as many as have at least `grain` items each (at least this one).
std::size_t ThreadsFor(std::size_t n, std::size_t grain) {
    const std::size_t threads =
        std::min<std::size_t>(n / std::max<std::size_t>(grain, 1), std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    return std::max<std::size_t>(threads, 1);
}

// Runs work(take) on a few threads, this one among them, when there are at
// least `grain` items for each; every call takes the items' indexes from take()
// until it returns n, so each thread may keep what it opens. The exception of
// the lowest item is thrown here once all have stopped.
template <class Work>
void Share(std::size_t n, std::size_t grain, Work work) {
    const std::size_t threads = ThreadsFor(n, grain);
    std::atomic<std::size_t> next{0};
    std::mutex failed;
    std::size_t failedAt = n;
    std::exception_ptr error;
    auto run = [&] {
        std::size_t current = n;
        auto take = [&] { return current = next.fetch_add(1); };
        try {
            work(take);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failed);
            if (current < failedAt) failedAt = current, error = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    try {
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(run);
    } catch (const std::system_error&) {
        // No more threads to be had: those there are share the work.
    }
    run();
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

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

// The entry's file `named` (one of its EntryFiles), found in its folder
// without regard to case. The name as the catalogue spells it is tried first,
// so a folder is listed only when that is missing.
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
// a whole read. All are started here: a thread started by a thread only just
// started itself is often put on that one's processor and waits there for
// milliseconds.
class Crew {
public:
    using Find = std::function<void(std::size_t source)>;
    using Read = std::function<void(std::size_t record, char* buffer)>;  // buffer: kChunk bytes

    // Helpers only where there are at least `grain` sources for each thread.
    Crew(CatalogueDigests& memo, std::size_t sources, std::size_t grain, Find find)
        : memo_(memo), sources_(sources), find_(std::move(find)) {
        const std::size_t helpers = std::min<std::size_t>(ThreadsFor(sources, grain) - 1, kMaxHelpers);
        for (std::size_t h = 0; h < helpers; ++h) Start(h);
    }
    // Joined on every way out, a failure of this thread's own work included.
    ~Crew() {
        stop_.store(true);
        Publish(0, nullptr);
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // The records are there to be read: this thread reads them with the
    // helpers, then finds what is left of the catalogue's side, and returns
    // when all is done. Then the lowest failed record's exception is thrown,
    // else the lowest failed source's (the kept digests before all).
    void Finish(std::size_t records, Read read) {
        Publish(records, std::move(read));
        Records();
        Catalogue();
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return recordsDone_.load() >= records_ && sourcesDone_.load() >= sources_; });
        }
        for (const Failure* f : {&recordFailed_, &sourceFailed_})
            if (f->error) std::rethrow_exception(f->error);
    }

private:
    static constexpr std::size_t kMaxHelpers = 3;
    enum : int { kUnopened, kOpening, kOpened };
    struct Failure {
        std::size_t at = 0;
        std::exception_ptr error;
    };

    void Start(std::size_t helper) {
        try {
            threads_[helper] = std::thread([this] { Help(); });
        } catch (const std::system_error&) {
            // No thread to be had: those there are do the work.
        }
    }
    void Help() {
        Catalogue();
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return published_; });
        }
        Records();
    }
    // The kept digests, read by the first thread to need them while the
    // others wait; false when reading them failed.
    bool Opened() {
        std::unique_lock lock(mutex_);
        if (open_ == kUnopened) {
            open_ = kOpening;
            lock.unlock();
            bool failed = false;
            try {
                memo_.Open();
            } catch (...) {
                Fail(sourceFailed_, 0, std::current_exception());
                failed = true;
            }
            lock.lock();
            openFailed_ = failed;
            open_ = kOpened;
            changed_.notify_all();
            return !openFailed_;
        }
        changed_.wait(lock, [&] { return open_ == kOpened; });
        return !openFailed_;
    }
    void Catalogue() {
        if (nextSource_.load() >= sources_) return;
        const bool opened = Opened();
        for (std::size_t i; (i = nextSource_.fetch_add(1)) < sources_;) {
            // Without the kept digests, or once the read is given up, nothing
            // more is looked for: the source only counts as done.
            if (opened && !stop_.load()) {
                try {
                    find_(i);
                } catch (...) {
                    Fail(sourceFailed_, i + 1, std::current_exception());
                }
            }
            if (sourcesDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == sources_) Changed();
        }
    }
    void Records() {
        std::unique_ptr<char[]> buffer;
        for (std::size_t i; (i = nextRecord_.fetch_add(1)) < records_;) {
            if (!stop_.load()) {
                try {
                    if (!buffer) buffer = std::make_unique<char[]>(kChunk);
                    read_(i, buffer.get());
                } catch (...) {
                    Fail(recordFailed_, i, std::current_exception());
                }
            }
            if (recordsDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == records_) Changed();
        }
    }
    void Publish(std::size_t records, Read read) {
        {
            const std::lock_guard lock(mutex_);
            if (published_) return;
            records_ = records;
            read_ = std::move(read);
            published_ = true;
        }
        changed_.notify_all();
    }
    // Wakes the waiters after a count they wait on moved: the lock taken in
    // between keeps a waiter from missing it between its check and its wait.
    void Changed() {
        { const std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }
    void Fail(Failure& f, std::size_t at, std::exception_ptr e) {
        const std::lock_guard<std::mutex> lock(failed_);
        if (!f.error || at < f.at) f = {at, std::move(e)};
    }

    CatalogueDigests& memo_;
    const std::size_t sources_;
    Find find_;
    Read read_;
    std::size_t records_ = 0;  // set before published_, read after
    std::atomic<bool> stop_{false};
    // The waits: one lock and one condition for all (waits on the atomics
    // themselves hang under the Windows build's C++ library).
    std::mutex mutex_;
    std::condition_variable changed_;
    bool published_ = false;    // under mutex_
    int open_ = kUnopened;      // under mutex_
    bool openFailed_ = false;   // under mutex_, set before open_ is kOpened
    std::atomic<std::size_t> nextSource_{0}, sourcesDone_{0}, nextRecord_{0}, recordsDone_{0};
    std::mutex failed_;
    Failure recordFailed_, sourceFailed_;
    std::thread threads_[kMaxHelpers];
};

}  // namespace

GameState ReadGameState(const std::optional<GameFolder>& game, const ModelCollection& models,
                        const ModelCollection& heads, CatalogueDigests* digests, const ModelCollection* ownModels) {
    GameState state;
    if (!game) return state;
    CatalogueDigests local;
    CatalogueDigests& memo = digests ? *digests : local;

    // The names looked up in the archives: the entries' ids, folded.
    Slots slots;
    std::vector<int> slotOf;  // models, then heads, in catalogue order
    slotOf.reserve(models.Count() + heads.Count());
    for (const auto* list : {&models, &heads})
        for (const auto& item : *list)
            slotOf.push_back(slots.Add(item.value.sId));

    struct Files {
        std::optional<CatalogueFile> dff, txd;
    };
    std::vector<Files> files;  // models, then heads, in catalogue order, then own models
    const ModelCollection noOwn;
    const ModelCollection& ownList = ownModels ? *ownModels : noOwn;
    const std::size_t total = models.Count() + heads.Count() + ownList.Count();
    struct Source {
        const clsModel* m;
        bool head, own;
    };
    std::vector<Source> sources;
    sources.reserve(total);
    for (const auto* list : {&models, &heads, &ownList})
        for (const auto& item : *list) sources.push_back({&item.value, list == &heads, list == &ownList});
    files.resize(total);

    // The catalogue's side (the kept digests, then each entry's files, a few
    // calls to the file system each) is found by the crew's helpers while
    // this thread reads the directories.
    Crew crew(memo, total, 16, [&](std::size_t i) {
        const Source& src = sources[i];
        const EntryFilePaths named = Installation::EntryFiles(*src.m);
        std::optional<std::vector<fs::directory_entry>> listing;
        Files& f = files[i];
        f = {FindCatalogueFile(*src.m, named.dff, src.head, listing, memo),
             FindCatalogueFile(*src.m, named.txd, src.head, listing, memo)};
        for (std::optional<CatalogueFile>* c : {&f.dff, &f.txd}) {
            if (!*c) continue;
            (*c)->ownModel = src.own;
            (*c)->kept = memo.Kept((*c)->path, (*c)->size, (*c)->time);
        }
    });

    // HasTxdArchive, from the path resolved for the archive anyway.
    const ArchiveFiles txdFiles = game->Archive(GameArchive::Textures);
    state.txdArchive = FileExists(txdFiles.img);
    std::optional<LoadedArchive> txd;
    if (state.txdArchive) txd.emplace(txdFiles.dir, txdFiles.img, slots);
    const ArchiveFiles gta3Files = game->Archive(GameArchive::Models);
    LoadedArchive gta3(gta3Files.dir, gta3Files.img, slots);

    // The live records of the catalogue's names, read and digested by the
    // crew: in a stock game each has its own file's length, so the reading
    // below asks for every one. What fails here is read again below, where
    // its failure is told.
    struct RecordJob {
        const platform::RangeSource* in;
        const LoadedArchive* archive;
        const LiveRecord* record;
    };
    std::vector<RecordJob> records;
    records.reserve(2 * 2 * slots.size());
    for (LoadedArchive* a : {txd ? &*txd : nullptr, &gta3}) {
        if (!a) continue;
        const platform::RangeSource* in = a->Shared();
        if (!in) continue;
        for (std::size_t slot = 0; slot < slots.size(); ++slot)
            for (bool model : {true, false})
                if (const LiveRecord* r = a->Find(model, static_cast<int>(slot)); r && LoadedArchive::Possible(*r))
                    records.push_back({in, a, r});
    }
    crew.Finish(records.size(), [&](std::size_t i, char* buffer) {
        const RecordJob& job = records[i];
        try {
            LoadedArchive::Remember(*job.record, job.archive->Read(*job.in, buffer, *job.record));
        } catch (const std::exception&) {
            // read again below
        }
    });

    // Every catalogue file by extension and length in sectors: only a record
    // of the same length can hold its bytes. Sorted once, each length's files
    // in catalogue order.
    struct BySize {
        bool model;
        std::int32_t sectors;
        const CatalogueFile* file;
        bool operator<(const BySize& o) const { return model != o.model ? model < o.model : sectors < o.sectors; }
    };
    std::vector<BySize> bySize;
    bySize.reserve(2 * files.size());
    for (const Files& f : files) {
        if (f.dff) bySize.push_back({true, f.dff->sectors, &*f.dff});
        if (f.txd) bySize.push_back({false, f.txd->sectors, &*f.txd});
    }
    std::stable_sort(bySize.begin(), bySize.end());
    // The digest kept from an earlier read answers without a look at the memo.
    auto fileDigest = [&](const CatalogueFile& f) { return f.kept ? f.kept : memo.Of(f.path, f.size, f.time); };

    auto identify = [&](LoadedArchive& archive, bool inTxd, bool model, int slot,
                        const std::optional<CatalogueFile>& own) {
        Loaded l;
        const LiveRecord* r = archive.Find(model, slot);
        if (!r) return l;
        l.origin = Origin::Other;
        l.inTxdArchive = inTxd;
        l.record = r->index;
        l.sectors = r->size;
        const auto candidates = std::equal_range(bySize.begin(), bySize.end(), BySize{model, r->size, nullptr});
        if (candidates.first == candidates.second) return l;  // no catalogue file is that long: no need to read it
        const auto digest = archive.DigestOf(*r);
        if (!digest) return l;
        l.digest = *digest;
        l.digestKnown = true;
        if (own && own->sectors == r->size && fileDigest(*own) == digest) {
            l.origin = Origin::Own;
            return l;
        }
        for (auto it = candidates.first; it != candidates.second; ++it) {
            const CatalogueFile* c = it->file;
            if (own && c == &*own) continue;
            if (fileDigest(*c) != digest) continue;
            l.origin = Origin::Entry;
            l.entryId = c->entry->sId;
            l.entryName = c->entry->sName;
            l.entryFullName = c->entry->sFullName;
            l.entryIsHead = c->head;
            l.entryIsOwnModel = c->ownModel;
            return l;
        }
        return l;
    };

    // Each entry's own files where a record has their length, read ahead on a
    // few threads when their digests are not known yet.
    {
        struct FileJob {
            const CatalogueFile* file;
            std::optional<std::uint64_t> digest;
        };
        std::vector<FileJob> owns;
        for (std::size_t e = 0; e < slotOf.size(); ++e) {
            for (bool model : {true, false}) {
                const std::optional<CatalogueFile>& own = model ? files[e].dff : files[e].txd;
                if (!own || own->kept) continue;
                bool wanted = false;
                for (LoadedArchive* a : {txd ? &*txd : nullptr, &gta3})
                    if (const LiveRecord* r = a ? a->Find(model, slotOf[e]) : nullptr; r && r->size == own->sectors)
                        wanted = true;
                if (wanted) owns.push_back({&*own, {}});
            }
        }
        Share(owns.size(), 16, [&](auto take) {
            for (std::size_t i; (i = take()) < owns.size();) owns[i].digest = FileDigest(owns[i].file->path);
        });
        for (const FileJob& f : owns)
            if (f.digest) memo.Remember(f.file->path, f.file->size, f.file->time, *f.digest);
    }

    std::size_t k = 0;
    for (const auto* list : {&models, &heads}) {
        const bool head = list == &heads;
        auto& out = head ? state.heads : state.models;
        out.reserve(list->Count());
        for (const auto& item : *list) {
            const clsModel& m = item.value;
            const int slot = slotOf[k];
            const Files& f = files[k++];
            EntryState e;
            e.sId = m.sId;
            e.sName = m.sName;
            e.sFullName = m.sFullName;
            e.head = head;
            // The game reads txd.dir first, for models as for texture dictionaries.
            if (txd) e.model = identify(*txd, true, true, slot, f.dff);
            if (e.model.origin == Origin::Nothing) e.model = identify(gta3, false, true, slot, f.dff);
            e.rebuilt = identify(gta3, false, false, slot, f.txd);
            if (txd) e.textures = identify(*txd, true, false, slot, f.txd);
            if (e.textures.origin == Origin::Nothing) e.textures = e.rebuilt;
            // Two files of no catalogue entry: the same bytes or not.
            if (e.textures.origin == Origin::Other && e.rebuilt.origin == Origin::Other &&
                e.textures.sectors == e.rebuilt.sectors && !(e.textures.record == e.rebuilt.record &&
                                                              e.textures.inTxdArchive == e.rebuilt.inTxdArchive)) {
                const LiveRecord* a = txd->Find(false, slot);
                const LiveRecord* b = gta3.Find(false, slot);
                if (a && b) {
                    if (auto d = txd->DigestOf(*a)) e.textures.digest = *d, e.textures.digestKnown = true;
                    if (auto d = gta3.DigestOf(*b)) e.rebuilt.digest = *d, e.rebuilt.digestKnown = true;
                }
            }
            out.push_back(std::move(e));
        }
    }
    memo.Save();
    state.read = true;
    return state;
}

}  // namespace kerb
