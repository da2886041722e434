#include "rw/png.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace kerb::rw {

namespace {

// CRC-32 (ISO 3309, as PNG chunks carry it), eight bytes a step: table k
// holds the CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables kCrc = [] {
    CrcTables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}();

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t Crc32(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::uint32_t c = 0xFFFFFFFFu;
    for (; n >= 8; p += 8, n -= 8) {
        const std::uint32_t lo = c ^ Le32(p), hi = Le32(p + 4);
        c = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24] ^
            kCrc[3][hi & 0xFF] ^ kCrc[2][(hi >> 8) & 0xFF] ^ kCrc[1][(hi >> 16) & 0xFF] ^ kCrc[0][hi >> 24];
    }
    for (; n > 0; ++p, --n) c = kCrc[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Adler-32 of the zlib stream; 5,552 bytes is the most that cannot overflow
// the sums before they are reduced.
std::uint32_t Adler32(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::uint32_t a = 1, b = 0;
    while (n > 0) {
        const std::size_t k = std::min<std::size_t>(n, 5552);
        n -= k;
        for (const unsigned char* end = p + k; p < end; ++p) {
            a += *p;
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

void Be32(std::string& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A chunk whose data the caller appends after the call; Close adds its CRC.
std::size_t OpenChunk(std::string& out, const char* type, std::size_t length) {
    Be32(out, static_cast<std::uint32_t>(length));
    const std::size_t at = out.size();
    out.append(type, 4);
    return at;
}
void CloseChunk(std::string& out, std::size_t at) { Be32(out, Crc32(std::string_view(out).substr(at))); }

}  // namespace

std::string EncodePng(const RgbImage& picture) {
    // Rows, each after its filter byte (0: none).
    const std::size_t row = static_cast<std::size_t>(picture.width) * 3;
    std::string raw(static_cast<std::size_t>(picture.height) * (row + 1), '\0');
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(&raw[static_cast<std::size_t>(y) * (row + 1) + 1], picture.At(0, y), row);

    // A zlib stream of stored deflate blocks (at most 65,535 bytes each).
    const std::size_t blocks = std::max<std::size_t>(1, (raw.size() + 65534) / 65535);
    const std::size_t zlibSize = 2 + blocks * 5 + raw.size() + 4;
    std::string out = "\x89PNG\r\n\x1a\n";
    out.reserve(8 + 25 + 12 + zlibSize + 12);

    std::size_t at = OpenChunk(out, "IHDR", 13);
    Be32(out, static_cast<std::uint32_t>(picture.width));
    Be32(out, static_cast<std::uint32_t>(picture.height));
    out.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, adaptive filters, no interlace
    CloseChunk(out, at);

    at = OpenChunk(out, "IDAT", zlibSize);
    out += "\x78\x01";
    for (std::size_t from = 0; from < raw.size() || from == 0; from += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - from);
        const bool last = from + n >= raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out.append(raw, from, n);
        if (last) break;
    }
    Be32(out, Adler32(raw));
    CloseChunk(out, at);

    at = OpenChunk(out, "IEND", 0);
    CloseChunk(out, at);
    return out;
}

}  // namespace kerb::rw
