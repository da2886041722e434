/*
 * Decides whether two texture dictionaries hold the same textures although their bytes differ.
 * ByName puts both into a common order, so that storage order does not matter; ContentSignature
 * hashes names and sizes in that order, while SameTextures walks the two lists in step and goes on
 * to the pixels. SameTextureDictionaries starts from raw bytes and decodes them only when they are
 * not identical.
 */
#include "rw/texturecompare.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/text.h"

namespace kerb::rw {

namespace {

// Points into the dictionary it was made from, which must outlive it unchanged.
struct Named {
    std::string folded;
    const Texture* texture;
};

// The textures in name order (folded); equal names keep the dictionary's order.
std::vector<Named> ByName(const TextureDictionary& d) {
    std::vector<Named> out;
    out.reserve(d.textures.size());
    for (const Texture& t : d.textures) out.push_back({FoldCase(t.name), &t});
    std::stable_sort(out.begin(), out.end(), [](const Named& a, const Named& b) { return a.folded < b.folded; });
    return out;
}

// Depends on the order of its calls, which is why the textures are sorted before hashing.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xFF51AFD7ED558CCDull;
}

// False when the raster keeps no alpha of its own: its texels read as opaque
// whatever the other decoding made of them.
bool StoresAlpha(const Texture& t) {
    if (t.compression) return true;
    if (t.rasterFormat & (kPalette8 | kPalette4)) return true;
    const std::uint32_t base = t.rasterFormat & kFormatMask;
    return base == kFormat8888 || base == kFormat1555 || base == kFormat4444;
}

bool SamePixels(const Texture& a, const Texture& b) {
    if (a.image.width != b.image.width || a.image.height != b.image.height) return false;
    if (a.image.pixels.size() != b.image.pixels.size()) return false;
    // One raster without alpha is enough to leave alpha out, and then the colour of every texel
    // counts.
    const bool alpha = StoresAlpha(a) && StoresAlpha(b);
    const std::uint8_t* p = a.image.pixels.data();
    const std::uint8_t* q = b.image.pixels.data();
    for (std::size_t i = 0, n = a.image.pixels.size(); i < n; i += 4) {
        if (alpha) {
            if (p[i + 3] == 0 && q[i + 3] == 0) continue;  // see-through in both: its colour is never drawn
            if (std::abs(p[i + 3] - q[i + 3]) > kPixelTolerance) return false;
        }
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(p[i + c] - q[i + c]) > kPixelTolerance) return false;
    }
    return true;
}

}  // namespace

std::uint64_t ContentSignature(const TextureDictionary& d) {
    std::uint64_t h = Mix(0x6B657262ull, d.textures.size());
    for (const Named& n : ByName(d)) {
        for (char c : n.folded) h = Mix(h, static_cast<unsigned char>(c));
        h = Mix(h, 0x100);  // the end of a name, so "ab"+"c" is not "a"+"bc"
        // Uses the header's size, not the image's, so a dictionary read with Pixels::Skip gets the
        // same key. 256 x 128 goes in as 0x1000080.
        h = Mix(h, static_cast<std::uint64_t>(n.texture->width) << 16 | static_cast<std::uint64_t>(n.texture->height));
    }
    return h;
}

// Both must have been read with their pixels: skipped images are all empty and would compare
// equal.
bool SameTextures(const TextureDictionary& a, const TextureDictionary& b) {
    if (a.textures.size() != b.textures.size()) return false;
    const std::vector<Named> x = ByName(a), y = ByName(b);
    // Names and sizes are settled for the whole list first, as they cost far less than pixels.
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i].folded != y[i].folded || x[i].texture->width != y[i].texture->width ||
            x[i].texture->height != y[i].texture->height)
            return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!SamePixels(*x[i].texture, *y[i].texture)) return false;
    return true;
}

bool SameTextureDictionaries(std::string_view a, std::string_view b) {
    // Spares the decoding, and makes an unreadable file equal to its own copy.
    if (a == b) return true;
    try {
        return SameTextures(ReadTextureDictionary(a), ReadTextureDictionary(b));
    } catch (const CannotRead&) {
        return false;
    }
}

}  // namespace kerb::rw
