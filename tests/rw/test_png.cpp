#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rw/png.h"

using namespace kerb::rw;

namespace {

// The checksums the slow way, bit by bit and byte by byte, as the PNG and
// zlib documents give them.
std::uint32_t BitwiseCrc(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}
std::uint32_t ByteAdler(const std::string& bytes) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}
std::uint32_t Be32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

RgbImage Pattern(int width, int height) {
    RgbImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t x = 12345;
    for (auto& p : img.pixels) p = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 23);
    return img;
}

}  // namespace

// Every chunk's CRC, the stored deflate blocks and the zlib stream's Adler-32
// against plain implementations: a picture of one block, one whose stream
// needs two (more than 65,535 bytes) and sums that wrap many times, and a
// single pixel.
TEST(RwPng, ChunksBlocksAndChecksumsAreThoseOfThePngAndZlibFormats) {
    for (auto [w, h] : {std::pair{75, 150}, std::pair{200, 120}, std::pair{1, 1}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        const RgbImage img = Pattern(w, h);
        const std::string png = EncodePng(img);
        ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        std::string types, idat;
        std::size_t at = 8;
        while (at + 12 <= png.size()) {
            const std::uint32_t n = Be32(png, at);
            ASSERT_LE(at + 12 + n, png.size());
            const std::string typeAndData = png.substr(at + 4, 4 + n);
            EXPECT_EQ(Be32(png, at + 8 + n), BitwiseCrc(typeAndData)) << typeAndData.substr(0, 4);
            types += typeAndData.substr(0, 4) + " ";
            if (typeAndData.substr(0, 4) == "IHDR") {
                EXPECT_EQ(Be32(typeAndData, 4), static_cast<std::uint32_t>(w));
                EXPECT_EQ(Be32(typeAndData, 8), static_cast<std::uint32_t>(h));
            }
            if (typeAndData.substr(0, 4) == "IDAT") idat += typeAndData.substr(4);
            at += 12 + n;
        }
        EXPECT_EQ(at, png.size());
        EXPECT_EQ(types, "IHDR IDAT IEND ");

        // The rows, each after filter byte 0, in stored blocks of at most 65,535 bytes.
        std::string rows;
        for (int y = 0; y < h; ++y) {
            rows += '\0';
            rows.append(reinterpret_cast<const char*>(img.At(0, y)), static_cast<std::size_t>(w) * 3);
        }
        ASSERT_GE(idat.size(), 2u + 4u);
        EXPECT_EQ(idat.substr(0, 2), "\x78\x01");
        std::string inflated;
        std::size_t p = 2, blocks = 0;
        bool last = false;
        while (!last && p + 5 <= idat.size()) {
            last = idat[p] == 1;
            const std::size_t len = static_cast<unsigned char>(idat[p + 1]) | static_cast<unsigned char>(idat[p + 2]) << 8;
            const std::size_t nlen = static_cast<unsigned char>(idat[p + 3]) | static_cast<unsigned char>(idat[p + 4]) << 8;
            EXPECT_EQ(len ^ nlen, 0xFFFFu);
            inflated += idat.substr(p + 5, len);
            p += 5 + len;
            ++blocks;
        }
        EXPECT_TRUE(last);
        EXPECT_EQ(blocks, (rows.size() + 65534) / 65535);
        EXPECT_EQ(inflated, rows);
        ASSERT_EQ(p + 4, idat.size());
        EXPECT_EQ(Be32(idat, p), ByteAdler(rows));
    }
}
