#include <gtest/gtest.h>

#include <cstdlib>

#include "rw/texture.h"
#include "rwwriter.h"

using namespace kerb::rw;
using namespace kerb::rwtest;

namespace {

// 5 x 3 texels: the eight corners of the colour cube, some see-through, and mid tones.
std::vector<std::uint8_t> Sample() {
    const std::uint8_t px[15][4] = {
        {0, 0, 0, 255},       {255, 0, 0, 255},   {0, 255, 0, 255},     {0, 0, 255, 255},    {255, 255, 0, 255},
        {255, 0, 255, 255},   {0, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 0},  {0, 0, 0, 0},
        {100, 150, 200, 255}, {30, 60, 90, 255},  {200, 100, 50, 255},  {128, 128, 128, 255}, {17, 34, 51, 255},
    };
    std::vector<std::uint8_t> out;
    for (auto& p : px) out.insert(out.end(), p, p + 4);
    return out;
}

}  // namespace

TEST(RwTexture, DecodesEveryUncompressedFormat) {
    struct Case {
        const char* name;
        std::uint32_t format;
        int tolerance;  // one step of the format's colour depth (the writer truncates)
        bool alpha;     // alpha kept (else every texel opaque)
        bool oneBitAlpha;
        bool luminance;
    } cases[] = {
        {"8888", kFormat8888, 0, true, false, false},
        {"888", kFormat888, 0, false, false, false},
        {"565", kFormat565, 8, false, false, false},
        {"555", kFormat555, 8, false, false, false},
        {"1555", kFormat1555, 8, true, true, false},
        {"4444", kFormat4444, 17, true, false, false},
        {"LUM8", kFormatLum8, 0, false, false, true},
        {"PAL8", kFormat8888 | kPalette8, 0, true, false, false},
        {"PAL4", kFormat8888 | kPalette4, 0, true, false, false},
        {"PAL8 mipmapped 888", kFormat888 | kPalette8 | kMipmap, 0, true, false, false},
    };
    const std::vector<std::uint8_t> in = Sample();
    for (const Case& c : cases) {
        for (int pad : {0, 24}) {
            SCOPED_TRACE(testing::Message() << c.name << " row padding " << pad);
            TextureSpec shape = EncodeTexture(std::string("t") + c.name, c.format, 5, 3, in, pad);
            if (std::string(c.name) == "PAL4" && pad == 0) shape.levels.push_back(std::string(4, '\0'));  // a second level
            const TextureDictionary d = ReadTextureDictionary(WriteTextureDictionary({shape}));
            ASSERT_EQ(d.textures.size(), 1u);
            const Texture& t = d.textures[0];
            EXPECT_EQ(t.rasterFormat, c.format);
            ASSERT_EQ(t.image.width, 5);
            ASSERT_EQ(t.image.height, 3);
            for (int i = 0; i < 15; ++i) {
                const std::uint8_t* want = &in[i * 4];
                const std::uint8_t* got = &t.image.pixels[i * 4];
                for (int ch = 0; ch < 3; ++ch) {
                    const int expect = c.luminance ? want[0] : want[ch];
                    EXPECT_LE(std::abs(got[ch] - expect), c.tolerance) << "texel " << i << " channel " << ch;
                }
                const int a = !c.alpha ? 255 : c.oneBitAlpha ? (want[3] >= 128 ? 255 : 0) : want[3];
                EXPECT_LE(std::abs(got[3] - a), c.tolerance) << "texel " << i << " alpha";
            }
        }
    }
}

TEST(RwTexture, DecodesDxtBlocks) {
    // DXT1, four-colour mode (c0 > c1): red, blue and the two thirds between.
    std::string four = U16(0xF800) + U16(0x001F) + U32(0b11100100);
    // DXT1, three-colour mode (c0 <= c1): index 3 is see-through.
    std::string three = U16(0x001F) + U16(0xF800) + U32(0b11100100);
    // DXT3: explicit 4-bit alpha F, 0, 8 for the first three texels, then the colour block.
    std::string dxt3 = std::string("\x0F\x08\0\0\0\0\0\0", 8) + four;
    // DXT5: a0 255, a1 0 (eight steps), indices 0, 1, 2, 7; then a block with a0 <= a1.
    auto alphaBits = [](std::initializer_list<int> idx) {
        std::uint64_t bits = 0;
        int i = 0;
        for (int k : idx) bits |= static_cast<std::uint64_t>(k) << (3 * i++);
        std::string s;
        for (int b = 0; b < 6; ++b) s += static_cast<char>((bits >> (8 * b)) & 0xFF);
        return s;
    };
    std::string dxt5 = std::string("\xFF\x00", 2) + alphaBits({0, 1, 2, 7}) + four;
    std::string dxt5b = std::string("\x00\xFF", 2) + alphaBits({6, 7, 2}) + four;

    struct Case {
        const char* what;
        int compression;
        std::string blocks;
        std::vector<std::array<int, 4>> texels;  // the first ones, R G B A
    } cases[] = {
        {"DXT1 four colours", 1, four, {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        {"DXT1 three colours", 1, three, {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
        {"DXT3", 3, dxt3, {{255, 0, 0, 255}, {0, 0, 255, 0}, {170, 0, 85, 136}, {85, 0, 170, 0}}},
        {"DXT5 eight steps", 5, dxt5, {{255, 0, 0, 255}, {0, 0, 255, 0}, {170, 0, 85, 219}, {85, 0, 170, 36}}},
        {"DXT5 six steps", 5, dxt5b, {{255, 0, 0, 0}, {0, 0, 255, 255}, {170, 0, 85, 51}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextureDictionary d = ReadTextureDictionary(WriteTextureDictionary({DxtTexture("d", c.compression, 4, 4, c.blocks)}));
        const RgbaImage& img = d.textures.at(0).image;
        for (std::size_t i = 0; i < c.texels.size(); ++i)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(img.pixels[i * 4 + ch], c.texels[i][ch], 1) << "texel " << i << " channel " << ch;
    }
    // 6 x 6 takes 2 x 2 blocks; the last texel comes from the fourth block.
    const std::string blue = U16(0x001F) + U16(0x001F) + U32(0);
    const auto d = ReadTextureDictionary(
        WriteTextureDictionary({DxtTexture("six", 1, 6, 6, four + four + four + blue)}));
    const RgbaImage& img = d.textures[0].image;
    EXPECT_EQ(img.pixels[(5 * 6 + 5) * 4 + 2], 255);
    EXPECT_EQ(img.pixels[(5 * 6 + 5) * 4 + 0], 0);
    EXPECT_THROW(ReadTextureDictionary(WriteTextureDictionary({DxtTexture("short", 1, 8, 8, four)})), CannotRead);
}

TEST(RwTexture, DictionaryFieldsAndLookupByName) {
    std::vector<std::uint8_t> px(16 * 4, 200);
    TextureSpec a = EncodeTexture("Cop_Body", kFormat8888, 4, 4, px);
    a.mask = "cop_bodym";
    TextureSpec b = EncodeTexture("cop_head", kFormat565, 4, 4, px);
    for (std::uint32_t stamp : {0x00000310u, kStamp31, kStamp34}) {
        const TextureDictionary d = ReadTextureDictionary(WriteTextureDictionary({a, b}, stamp, true));
        ASSERT_EQ(d.textures.size(), 2u);
        EXPECT_EQ(d.textures[0].mask, "cop_bodym");
        EXPECT_EQ(d.textures[0].depth, 32);
        EXPECT_TRUE(d.textures[0].hasAlpha);
        EXPECT_EQ(d.textures[1].levels, 1);
        EXPECT_EQ(d.Find("COP_BODY"), &d.textures[0]);
        EXPECT_EQ(d.Find("cop_head"), &d.textures[1]);
        EXPECT_EQ(d.Find("cop"), nullptr);
    }
}

TEST(RwTexture, RefusesWhatItCannotDecode) {
    std::vector<std::uint8_t> px(16 * 4, 9);
    TextureSpec ps2 = EncodeTexture("t", kFormat8888, 4, 4, px);
    ps2.platform = 9;
    TextureSpec unknown = EncodeTexture("t", kFormat8888, 4, 4, px);
    unknown.rasterFormat = 0x700;  // a depth buffer
    TextureSpec wide = EncodeTexture("t", kFormat8888, 4, 4, px);
    wide.width = 64;
    TextureSpec none = EncodeTexture("t", kFormat8888, 4, 4, px);
    none.levels.clear();
    TextureSpec zero = EncodeTexture("t", kFormat8888, 4, 4, px);
    zero.width = 0;
    TextureSpec dxt7 = DxtTexture("t", 7, 4, 4, std::string(16, '\0'));
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"platform 9", WriteTextureDictionary({ps2}), "platform 9"},
        {"raster format", WriteTextureDictionary({unknown}), "raster format 0x700"},
        {"level too small", WriteTextureDictionary({wide}), "bytes where"},
        {"no levels", WriteTextureDictionary({none}), "no levels"},
        {"zero width", WriteTextureDictionary({zero}), "impossible"},
        {"compression 7", WriteTextureDictionary({dxt7}), "compression 7"},
        {"a model", ChunkBytes(kClump, ""), "not a texture dictionary"},
        {"too short", "abc", "too short"},
        {"RenderWare 2", ChunkBytes(kTextureDictionary, ChunkBytes(kStruct, U32(0)), 0x200), "not 3.x"},
    };
    for (const Case& c : cases) {
        try {
            ReadTextureDictionary(c.bytes);
            ADD_FAILURE() << c.what << " was read";
        } catch (const CannotRead& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}
