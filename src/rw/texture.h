#pragma once
// The game's texture dictionaries (.txd): D3D8 native textures (platform 8),
// with the first level decoded to 8-bit RGBA.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rw/stream.h"

namespace kerb::rw {

enum RasterFormat : std::uint32_t {
    kFormat1555 = 0x100,
    kFormat565 = 0x200,
    kFormat4444 = 0x300,
    kFormatLum8 = 0x400,
    kFormat8888 = 0x500,
    kFormat888 = 0x600,
    kFormat555 = 0xA00,
    kFormatMask = 0xF00,
    kAutoMipmap = 0x1000,
    kPalette8 = 0x2000,
    kPalette4 = 0x4000,
    kMipmap = 0x8000,
};

// An image of 8-bit R, G, B, A per pixel, rows top to bottom.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4
};

struct Texture {
    std::string name;
    std::string mask;
    std::uint32_t filterAddressing = 0;
    std::uint32_t rasterFormat = 0;
    bool hasAlpha = false;
    int width = 0;
    int height = 0;
    int depth = 0;
    int levels = 0;
    int rasterType = 0;
    int compression = 0;  // 0 none, 1 DXT1, 2-3 DXT3, 4-5 DXT5
    RgbaImage image;      // the first level
};

struct TextureDictionary {
    std::vector<Texture> textures;
    // By name, without regard to case, as the game looks them up; null when missing.
    const Texture* Find(std::string_view name) const;
};

// Whether a read decodes each texture's first level into its image (Skip: its
// length is still checked, the image stays empty).
enum class Pixels { Decode, Skip };

// The textures of a dictionary by name, without regard to case, found in one
// look each; the dictionary must outlive it and stay as it is.
class TextureIndex {
public:
    explicit TextureIndex(const TextureDictionary& dictionary);
    const Texture* Find(std::string_view name) const;

private:
    std::unordered_map<std::string, const Texture*> byName_;
};

// Reads a texture dictionary; throws CannotRead with the reason.
TextureDictionary ReadTextureDictionary(std::string_view bytes, Pixels pixels = Pixels::Decode);

// Decodes one level's pixel bytes; `palette` holds RGBA entries (empty unless
// palettised). Rows of uncompressed levels are level size / height long.
// Throws CannotRead when the bytes are too few or the format is unknown.
RgbaImage DecodeLevel(std::uint32_t rasterFormat, int compression, int depth, int width, int height,
                      std::string_view palette, std::string_view level);

// One 4x4 block of DXT colour (8 bytes) into 16 RGBA texels; `opaque` false lets
// DXT1's 3-colour mode make transparent texels.
void DecodeDxtColorBlock(const std::uint8_t* block, std::uint8_t out[64], bool dxt1);

}  // namespace kerb::rw
