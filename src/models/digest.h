#pragma once
// The digest used for every comparison of bytes: 64 bits, the same on every
// machine of the same byte order, so it may be kept on disk.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kerb {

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

// Files and records are read and digested a piece of this many bytes at a
// time (whole sectors), so what was just read is still in the cache when it
// is digested.
inline constexpr std::size_t kDigestChunk = 64 * 1024;

// The digest of the file's bytes padded with zeros to whole sectors, as the
// game's record of it would hold them; nothing when it cannot be read.
std::optional<std::uint64_t> FileDigest(const std::string& file);

// Eight bytes' ASCII letters made small, as AsciiLower does one.
inline std::uint64_t LowerAscii8(std::uint64_t x) {
    const std::uint64_t low7 = x & 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t fromA = low7 + 0x3F3F3F3F3F3F3F3Full;  // top bit: the byte is 'A' or past it
    const std::uint64_t pastZ = low7 + 0x2525252525252525ull;  // top bit: the byte is past 'Z'
    return x | ((fromA & ~pastZ & ~x & 0x8080808080808080ull) >> 2);
}

namespace detail {
// Without the vector unit: Digest must give the same.
std::uint64_t PortableDigest(const char* data, std::size_t length);
}  // namespace detail

}  // namespace kerb
