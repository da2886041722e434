/*
 * Turns the bytes of a texture dictionary into named textures whose first level is plain RGBA.
 * ReadTextureDictionary checks the outer chunk and the count, then hands one native texture chunk
 * after another to ReadNative, which reads the fields in stored order and passes palette and level
 * bytes to DecodeLevel. That takes one of three paths: DXT blocks, palette indices or direct
 * pixels. A single decode budget spans the dictionary, and one unreadable texture abandons the
 * whole read with CannotRead. Lookups by name return pointers into the dictionary's own vector.
 */
#include "rw/texture.h"

#include <cstring>
#include <unordered_map>

#include "core/text.h"
#include "rw/budget.h"

namespace kerb::rw {

namespace {

// Bounds both sides before they are multiplied: at most 4096 * 4096 = 16,777,216 pixels, or 64 MiB
// of RGBA.
constexpr int kMaxSide = 4096;

// Scales a value of `bits` bits to 0..255, rounding to nearest: 16 of 5 bits gives (16 * 255 + 15)
// / 31 = 132, and the top value 31 gives exactly 255. `v` must already be masked to its width.
std::uint8_t Expand(unsigned v, int bits) {
    const unsigned max = (1u << bits) - 1;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

void Put(std::vector<std::uint8_t>& px, std::size_t i, std::uint8_t r, std::uint8_t g, std::uint8_t b,
         std::uint8_t a) {
    px[i * 4] = r;
    px[i * 4 + 1] = g;
    px[i * 4 + 2] = b;
    px[i * 4 + 3] = a;
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void Rgb565(std::uint16_t c, std::uint8_t out[3]) {
    out[0] = Expand((c >> 11) & 31, 5);
    out[1] = Expand((c >> 5) & 63, 6);
    out[2] = Expand(c & 31, 5);
}

// DXT3/5 alpha of one block into the texels' alpha.
void DecodeDxtAlpha(const std::uint8_t* block, std::uint8_t out[64], int compression) {
    if (compression <= 3) {
        // Four bits a texel, the low half of each byte first; times 17 spreads 0..15 evenly over
        // 0..255 (15 * 17 = 255).
        for (int i = 0; i < 16; ++i) {
            const unsigned nibble = (block[i / 2] >> ((i % 2) * 4)) & 15;
            out[i * 4 + 3] = static_cast<std::uint8_t>(nibble * 17);
        }
        return;
    }
    const unsigned a0 = block[0], a1 = block[1];
    unsigned a[8] = {a0, a1};
    // The order of the two end values selects the table. With a0 greater, six steps lie between
    // them: 255 and 0 give a[2] = (6 * 255 + 3) / 7 = 219 down to a[7] = 36. Otherwise there are
    // four steps, and the last two entries are fixed at 0 and 255.
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) a[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (int i = 1; i <= 4; ++i) a[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    // The six bytes after the end values form one little-endian 48-bit number: sixteen 3-bit
    // indices, texel 0 in the lowest bits. Three bits cannot reach past the eight entries of `a`.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i * 4 + 3] = static_cast<std::uint8_t>(a[(bits >> (3 * i)) & 7]);
}

}  // namespace

void DecodeDxtColorBlock(const std::uint8_t* block, std::uint8_t out[64], bool dxt1) {
    const std::uint16_t c0 = Le16(block), c1 = Le16(block + 2);
    std::uint8_t col[4][4];
    Rgb565(c0, col[0]);
    Rgb565(c1, col[1]);
    col[0][3] = col[1][3] = col[2][3] = col[3][3] = 255;
    // Only DXT1 gives the order of the end colours a meaning; the colour half of a DXT3/5 block
    // has four colours whichever is larger.
    if (c0 > c1 || !dxt1) {
        for (int k = 0; k < 3; ++k) {
            // The added 1 rounds the thirds: ends of 255 and 0 give 170 and 85.
            col[2][k] = static_cast<std::uint8_t>((2 * col[0][k] + col[1][k] + 1) / 3);
            col[3][k] = static_cast<std::uint8_t>((col[0][k] + 2 * col[1][k] + 1) / 3);
        }
    } else {
        // Three-colour mode: entry 2 is the midpoint, entry 3 is black with alpha 0.
        for (int k = 0; k < 3; ++k) {
            col[2][k] = static_cast<std::uint8_t>((col[0][k] + col[1][k]) / 2);
            col[3][k] = 0;
        }
        col[3][3] = 0;
    }
    // The last byte is widened before its shift, since 128 or more moved up 24 bits would not fit
    // a signed int.
    const std::uint32_t bits = block[4] | (block[5] << 8) | (block[6] << 16) | (static_cast<std::uint32_t>(block[7]) << 24);
    for (int i = 0; i < 16; ++i) {
        const unsigned k = (bits >> (2 * i)) & 3;
        for (int c = 0; c < 4; ++c) out[i * 4 + c] = col[k][c];
    }
}

RgbaImage DecodeLevel(std::uint32_t format, int compression, int depth, int width, int height,
                      std::string_view palette, std::string_view level) {
    // Reads nothing; it only gives the errors below their subject.
    Cursor why(level, "the texture's first level");
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        why.Fail("its size " + std::to_string(width) + " x " + std::to_string(height) + " is impossible");
    RgbaImage img;
    img.width = width;
    img.height = height;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const auto* data = reinterpret_cast<const std::uint8_t*>(level.data());

    if (compression) {
        if (compression > 5) why.Fail("its compression " + std::to_string(compression) + " is unknown");
        // Partly covered blocks are stored whole, so the counts round up: a 5 x 5 DXT1 level has 2
        // * 2 blocks of 8 bytes and needs 32. The size check that follows keeps every block
        // pointer of the loop inside the level.
        const std::size_t bw = (static_cast<std::size_t>(width) + 3) / 4, bh = (static_cast<std::size_t>(height) + 3) / 4;
        const std::size_t blockSize = compression == 1 ? 8 : 16;
        if (level.size() < bw * bh * blockSize)
            why.Fail("it holds " + std::to_string(level.size()) + " bytes where " +
                     std::to_string(bw * bh * blockSize) + " are needed");
        img.pixels.resize(count * 4);
        std::uint8_t texels[64];
        for (std::size_t by = 0; by < bh; ++by)
            for (std::size_t bx = 0; bx < bw; ++bx) {
                const std::uint8_t* b = data + (by * bw + bx) * blockSize;
                if (compression == 1) {
                    DecodeDxtColorBlock(b, texels, true);
                } else {
                    // Colour has to come first: it sets every texel's alpha to 255, which the
                    // alpha half, stored in the block's first 8 bytes, then overwrites.
                    DecodeDxtColorBlock(b + 8, texels, false);
                    DecodeDxtAlpha(b, texels, compression);
                }
                for (int i = 0; i < 16; ++i) {
                    const std::size_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Texels of an edge block that lie outside the image are dropped; without this
                    // the copy would run into the next row or past the end of the pixels.
                    if (x >= static_cast<std::size_t>(width) || y >= static_cast<std::size_t>(height)) continue;
                    std::copy(texels + i * 4, texels + i * 4 + 4, img.pixels.begin() + (y * width + x) * 4);
                }
            }
        return img;
    }

    const bool pal = (format & (kPalette8 | kPalette4)) != 0;
    const std::uint32_t base = format & kFormatMask;
    std::size_t bpp = 0;  // bytes per pixel
    // A palette flag outranks the base format, which then describes no pixel here. Indices take a
    // whole byte each, for kPalette4 too.
    if (pal) bpp = 1;
    else if (base == kFormat8888 || base == kFormat888) bpp = 4;
    else if (base == kFormat1555 || base == kFormat565 || base == kFormat4444 || base == kFormat555) bpp = 2;
    else if (base == kFormatLum8) bpp = 1;
    else why.Fail("its raster format 0x" + [&] {
            char b[16];
            std::snprintf(b, sizeof b, "%X", format);
            return std::string(b);
        }() + " is not one this reader knows");
    (void)depth;
    // Small levels are padded: the row length comes from the level's size.
    const std::size_t stride = level.size() / static_cast<std::size_t>(height);
    // Leftover row bytes are allowed, missing ones are not: a 3 x 2 level of 16-bit pixels in 16
    // bytes has a stride of 8, of which 6 are used.
    if (stride < static_cast<std::size_t>(width) * bpp)
        why.Fail("it holds " + std::to_string(level.size()) + " bytes where " +
                 std::to_string(count * bpp) + " are needed");
    const std::size_t entries = pal ? palette.size() / 4 : 0;
    const auto* pp = reinterpret_cast<const std::uint8_t*>(palette.data());
    img.pixels.resize(count * 4);
    if (pal) {
        // Each index through a table of all 256, those past the palette's end opaque black.
        std::uint8_t table[256][4];
        // Filling all 256 entries lets the pixel loop use any index byte without a range check.
        // With the 32 entries of a kPalette4 texture, indices 32 to 255 come out black.
        for (unsigned k = 0; k < 256; ++k) {
            static constexpr std::uint8_t kBlack[4] = {0, 0, 0, 255};
            std::memcpy(table[k], k < entries ? pp + k * 4 : kBlack, 4);
        }
        std::uint8_t* to = img.pixels.data();
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = data + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < width; ++x, to += 4) std::memcpy(to, table[row[x]], 4);
        }
        return img;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = data + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const std::uint8_t* p = row + x * bpp;
            switch (base) {
                // Stored as B, G, R, A, hence the swapped first and third bytes. kFormat888 has
                // the same 4-byte layout but its last byte is ignored.
                case kFormat8888: Put(img.pixels, i, p[2], p[1], p[0], p[3]); break;
                case kFormat888: Put(img.pixels, i, p[2], p[1], p[0], 255); break;
                case kFormatLum8: Put(img.pixels, i, p[0], p[0], p[0], 255); break;
                case kFormat565: {
                    std::uint8_t c[3];
                    Rgb565(Le16(p), c);
                    Put(img.pixels, i, c[0], c[1], c[2], 255);
                    break;
                }
                case kFormat1555:
                case kFormat555: {
                    const std::uint16_t c = Le16(p);
                    // Bit 15 is alpha in kFormat1555 alone, either 0 or 255; kFormat555 is opaque
                    // whatever that bit holds.
                    const std::uint8_t a = base == kFormat555 ? 255 : (c & 0x8000) ? 255 : 0;
                    Put(img.pixels, i, Expand((c >> 10) & 31, 5), Expand((c >> 5) & 31, 5), Expand(c & 31, 5), a);
                    break;
                }
                case kFormat4444: {
                    const std::uint16_t c = Le16(p);
                    Put(img.pixels, i, Expand((c >> 8) & 15, 4), Expand((c >> 4) & 15, 4), Expand(c & 15, 4),
                        Expand((c >> 12) & 15, 4));
                    break;
                }
            }
        }
    }
    return img;
}

namespace {

// The reads follow the stored layout, so their order and widths must not change: each starts where
// the one before it stopped.
Texture ReadNative(const Chunk& chunk, Pixels pixels, DecodeBudget& budget) {
    Cursor c = Inside(chunk);
    Chunk st = c.Find(kStruct);
    Cursor s(st.body, "the texture native struct");
    const std::uint32_t platform = s.U32();
    if (platform != 8)
        s.Fail("it is for platform " + std::to_string(platform) + ", not the PC's Direct3D 8 (platform 8)");
    Texture t;
    t.filterAddressing = s.U32();
    t.name = s.FixedString(32);
    t.mask = s.FixedString(32);
    t.rasterFormat = s.U32();
    t.hasAlpha = s.I32() != 0;
    t.width = s.U16();
    t.height = s.U16();
    t.depth = s.U8();
    t.levels = s.U8();
    t.rasterType = s.U8();
    t.compression = s.U8();
    // Present only under a palette flag, between the fields and the level's size; skipping it
    // wrongly would make palette bytes pass for that size. It is a view into the caller's bytes,
    // not a copy.
    std::string_view palette;
    if (t.rasterFormat & kPalette8) palette = s.Bytes(256 * 4);
    else if (t.rasterFormat & kPalette4) palette = s.Bytes(32 * 4);
    const std::string shown = EscapedControls(t.name);
    if (t.levels < 1) s.Fail("texture \"" + shown + "\" has no levels");
    const std::uint32_t size = s.U32();
    if (size > s.Left())
        s.Fail("texture \"" + shown + "\" claims " + std::to_string(size) + " bytes for its first level where " +
               std::to_string(s.Left()) + " are left");
    const std::string_view level = s.Bytes(size);
    // Left until here so that a skipped read still checks the header and the level's length;
    // palette, format and dimensions are not validated on this path.
    if (pixels == Pixels::Skip) return t;
    // Checked before decoding; DecodeLevel refuses impossible sizes itself.
    if (t.width <= kMaxSide && t.height <= kMaxSide &&
        !budget.Take(static_cast<std::size_t>(t.width) * t.height, 4))
        s.Fail("texture \"" + shown + "\" would take its decoded pixels beyond the bound of " +
               std::to_string(budget.Bound() >> 20) + " MiB a dictionary may decode");
    // Caught and raised again so that the message names the texture.
    try {
        t.image = DecodeLevel(t.rasterFormat, t.compression, t.depth, t.width, t.height, palette, level);
    } catch (const CannotRead& e) {
        s.Fail("texture \"" + shown + "\": " + e.what());
    }
    return t;  // later levels are not needed
}

}  // namespace

TextureDictionary ReadTextureDictionary(std::string_view bytes, Pixels pixels) {
    Cursor top(bytes, "the texture dictionary");
    if (top.Left() < 12) top.Fail("it is too short to hold a chunk");
    Chunk dict = top.NextChunk();
    if (dict.type != kTextureDictionary)
        top.Fail("it starts with a " + ChunkName(dict.type) + ", not a texture dictionary");
    const std::uint32_t v = dict.version.version;
    // Any 3.x stamp passes; the version has no further effect on how the textures are read.
    if (v < 0x30000 || v > 0x3FFFF) top.Fail("it was made for RenderWare " + VersionText(v) + ", not 3.x");
    Cursor c = Inside(dict);
    Chunk st = c.Find(kStruct);
    Cursor s(st.body, "the texture dictionary struct");
    const std::uint16_t count = s.U16();
    s.U16();  // device
    if (count > kMaxTextures) s.Fail("it has " + BeyondBound(count, "textures", kMaxTextures));
    TextureDictionary out;
    // Each texture needs at least a 12-byte chunk header, so a count the remaining bytes cannot
    // hold is refused before memory is reserved for it.
    out.textures.reserve(c.CheckCount(count, 12, "texture"));
    DecodeBudget budget(kMaxTextureBytes);
    // Find passes over chunks of other types, and fails if fewer textures are present than the
    // struct counts. Bytes after the dictionary chunk are not looked at.
    for (std::uint16_t i = 0; i < count; ++i)
        out.textures.push_back(ReadNative(c.Find(kTextureNative), pixels, budget));
    return out;
}

// Scans from the front, so the first of several equal names is returned. The pointer lasts only
// until `textures` is changed.
const Texture* TextureDictionary::Find(std::string_view name) const {
    for (const Texture& t : textures)
        if (EqualsNoCase(t.name, name)) return &t;
    return nullptr;
}

TextureIndex::TextureIndex(const TextureDictionary& dictionary) {
    byName_.reserve(dictionary.textures.size());
    // The first of a name wins, as in the dictionary's own Find.
    for (const Texture& t : dictionary.textures) byName_.emplace(FoldCase(t.name), &t);
}

// Keys were folded when the index was built, so the name must go through the same FoldCase to
// match.
const Texture* TextureIndex::Find(std::string_view name) const {
    const auto it = byName_.find(FoldCase(name));
    return it == byName_.end() ? nullptr : it->second;
}

}  // namespace kerb::rw
