#include "models/digest.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "archive/dirrecord.h"

namespace kerb {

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

std::optional<std::uint64_t> FileDigest(const std::string& file) {
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    if (!in) return std::nullopt;
    // Left as it is: what is not read into it is never digested.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kDigestChunk);
    Digester d;
    while (true) {
        in.read(buffer.get(), static_cast<std::streamsize>(kDigestChunk));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.bad()) return std::nullopt;
        if (got == kDigestChunk) {
            d.Blocks(buffer.get(), got);
            continue;
        }
        const std::size_t padded = (got + kSectorSize - 1) / kSectorSize * kSectorSize;
        std::memset(buffer.get() + got, 0, padded - got);
        return d.Finish(buffer.get(), padded);
    }
}

}  // namespace kerb
