#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "rw/texturecompare.h"
#include "rwwriter.h"

using namespace kerb::rw;
using namespace kerb::rwtest;

namespace {

// A width x height 8888 texture of colours that vary with `seed`.
TextureSpec Plain(const std::string& name, int width, int height, std::uint8_t seed) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < 4; ++c) rgba.push_back(static_cast<std::uint8_t>(seed + i * 37 + c * 71));
    return EncodeTexture(name, kFormat8888, width, height, rgba);
}

// The same texture as the game writes it for a card without DXT: 8888 pixels
// decoded by truncation.
TextureSpec DecodedTo8888(const TextureSpec& dxt) {
    TextureSpec t = dxt;
    t.rasterFormat = kFormat8888;
    t.compression = 0;
    t.depth = 32;
    t.hasAlpha = true;
    t.levels = {DecodeDxtTruncating(dxt.compression, dxt.width, dxt.height, dxt.levels[0])};
    return t;
}

// The first level's 8888 bytes with one channel of one texel moved by `by`.
TextureSpec Nudged(TextureSpec t, std::size_t texel, int channel, int by) {
    char& c = t.levels[0][texel * 4 + static_cast<std::size_t>(channel)];
    c = static_cast<char>(static_cast<unsigned char>(c) + by);
    return t;
}

const TextureSpec kCop = Plain("cop", 8, 8, 10);
const TextureSpec kBadge = Plain("badge", 4, 4, 90);
const TextureSpec kDxt1 = DxtTexture("copdxt", 1, 16, 8, SomeDxtBlocks(1, 16, 8, 7));
const TextureSpec kDxt3 = DxtTexture("copdxt3", 3, 8, 8, SomeDxtBlocks(3, 8, 8, 9));

}  // namespace

TEST(RwTextureCompare, TellsDictionariesApartByTheirTextures) {
    const std::string base = WriteTextureDictionary({kCop, kBadge, kDxt1, kDxt3}, kStamp34);
    auto renamed = [](TextureSpec t, const std::string& name) {
        t.name = name;
        return t;
    };
    TextureSpec transparent = kCop;
    transparent.levels[0][3] = 0;  // texel 0 see-through in both, its colour differs
    TextureSpec transparentOther = Nudged(transparent, 0, 0, 90);
    struct Case {
        const char* what;
        std::string a, b;
        bool same;
    } cases[] = {
        {"the very bytes", base, base, true},
        {"written anew by the game: its own stamp, no filler", base + std::string(1500, '\x5A'),
         WriteTextureDictionary({kCop, kBadge, kDxt1, kDxt3}, kStamp31), true},
        {"DXT1 and DXT3 decoded to 8888 by a truncating decoder", base,
         WriteTextureDictionary({kCop, kBadge, DecodedTo8888(kDxt1), DecodedTo8888(kDxt3)}, kStamp31), true},
        {"other order and letter case of the names", base,
         WriteTextureDictionary({renamed(kDxt3, "COPDXT3"), kDxt1, renamed(kBadge, "Badge"), kCop}), true},
        {"extra chunks no reader knows", base, WriteTextureDictionary({kCop, kBadge, kDxt1, kDxt3}, kStamp34, true),
         true},
        {"a texel off by the tolerance", WriteTextureDictionary({kCop}),
         WriteTextureDictionary({Nudged(kCop, 5, 1, kPixelTolerance)}), true},
        {"a texel off by more than the tolerance", WriteTextureDictionary({kCop}),
         WriteTextureDictionary({Nudged(kCop, 5, 1, kPixelTolerance + 1)}), false},
        {"alpha off by more than the tolerance", WriteTextureDictionary({kCop}),
         WriteTextureDictionary({Nudged(kCop, 63, 3, -(kPixelTolerance + 1))}), false},
        {"the colour of a texel both leave see-through", WriteTextureDictionary({transparent}),
         WriteTextureDictionary({transparentOther}), true},
        {"a texture renamed", base, WriteTextureDictionary({renamed(kCop, "cop2"), kBadge, kDxt1, kDxt3}), false},
        {"a texture more", base, WriteTextureDictionary({kCop, kBadge, kDxt1, kDxt3, Plain("extra", 4, 4, 1)}),
         false},
        {"a texture less", base, WriteTextureDictionary({kCop, kBadge, kDxt1}), false},
        {"one name twice instead of two names", WriteTextureDictionary({kCop, kBadge}),
         WriteTextureDictionary({kCop, renamed(kBadge, "cop")}), false},
        {"another size", WriteTextureDictionary({kCop}), WriteTextureDictionary({Plain("cop", 8, 4, 10)}), false},
        {"other pixels of DXT1", base,
         WriteTextureDictionary({kCop, kBadge, DxtTexture("copdxt", 1, 16, 8, SomeDxtBlocks(1, 16, 8, 8)), kDxt3}),
         false},
        {"damaged: cut short", base, base.substr(0, base.size() - 40), false},
        {"damaged on both sides, not the same bytes", base.substr(0, 100), base.substr(0, 101), false},
        {"damaged, the same bytes", base.substr(0, 100), base.substr(0, 100), true},
        {"no dictionary at all", base, ChunkBytes(kClump, U32(0) + U32(0) + U32(0)), false},
        {"no textures in either", WriteTextureDictionary({}), WriteTextureDictionary({}, kStamp34), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameTextureDictionaries(c.a, c.b), c.same);
        EXPECT_EQ(SameTextureDictionaries(c.b, c.a), c.same);
    }
}

TEST(RwTextureCompare, TheSignatureIsNamesAndSizesAlone) {
    auto signature = [](const std::vector<TextureSpec>& t) {
        return ContentSignature(ReadTextureDictionary(WriteTextureDictionary(t), Pixels::Skip));
    };
    const std::uint64_t base = signature({kCop, kBadge, kDxt1});
    TextureSpec upper = kCop;
    upper.name = "COP";
    EXPECT_EQ(signature({kBadge, kDxt1, upper}), base);
    EXPECT_EQ(signature({Plain("cop", 8, 8, 200), kBadge, DecodedTo8888(kDxt1)}), base);  // pixels do not count
    EXPECT_NE(signature({Plain("cop", 8, 4, 10), kBadge, kDxt1}), base);
    EXPECT_NE(signature({Plain("cops", 8, 8, 10), kBadge, kDxt1}), base);
    EXPECT_NE(signature({kCop, kBadge}), base);
    EXPECT_NE(signature({Plain("ab", 4, 4, 1), Plain("c", 4, 4, 1)}), signature({Plain("a", 4, 4, 1), Plain("bc", 4, 4, 1)}));
    // A read that skips the pixels still checks every length.
    const std::string bytes = WriteTextureDictionary({kCop});
    EXPECT_THROW(ReadTextureDictionary(std::string_view(bytes).substr(0, bytes.size() - 30), Pixels::Skip), CannotRead);
}

TEST(RwTextureCompare, OurDecoderAndATruncatingOneDifferByLessThanTheTolerance) {
    // The reason for the tolerance: over many blocks of both DXT1 modes and
    // DXT3, the two decoders never differ by more, and do differ.
    int worst = 0;
    for (int compression : {1, 3})
        for (std::uint32_t seed = 0; seed < 40; ++seed) {
            const TextureSpec dxt = DxtTexture("t", compression, 32, 32, SomeDxtBlocks(compression, 32, 32, seed));
            const Texture ours = ReadTextureDictionary(WriteTextureDictionary({dxt})).textures[0];
            const Texture theirs = ReadTextureDictionary(WriteTextureDictionary({DecodedTo8888(dxt)})).textures[0];
            for (std::size_t i = 0; i < ours.image.pixels.size(); ++i)
                worst = std::max(worst, std::abs(ours.image.pixels[i] - theirs.image.pixels[i]));
        }
    EXPECT_GT(worst, 0);
    EXPECT_LE(worst, kPixelTolerance);
}
