#pragma once
// Texture dictionaries told apart by what they hold, not by their bytes: the
// game writes each dictionary of gta3 anew when it builds txd.img (its own
// library stamp, no filler after the dictionary, DXT rasters decoded to 8888
// on a card without DXT), so the same textures come back as other bytes.
#include <cstdint>
#include <string_view>

#include "rw/texture.h"

namespace kerb::rw {

// How far one channel of a texel may lie from the other decoding's. Decoders
// of DXT round differently: the 5- and 6-bit end colours expanded by rounding,
// by truncation or by repeating the top bits (one level apart at most), and the
// two colours between them interpolated with rounding or truncation (one
// more). Ours rounds, the game's library truncates: two levels apart at most.
// Four of 255 leave room for a decoder that rounds each step its own way, and
// are less than any change a painter would make on purpose.
constexpr int kPixelTolerance = 4;

// A cheap key of what a dictionary holds: its textures' names without regard
// to case, each with its width and height, in name order. Dictionaries with
// the same textures have the same key; the pixels decide among those that do.
std::uint64_t ContentSignature(const TextureDictionary& d);

// The same textures by name (without regard to case), each of the same size
// and with the same decoded pixels at its first level (within kPixelTolerance
// per channel; the colour of a texel both leave fully transparent, and alpha
// where one raster stores none, do not count).
bool SameTextures(const TextureDictionary& a, const TextureDictionary& b);

// Two dictionaries' bytes (each may be followed by filler): the same bytes, or
// both readable and holding the same textures. A file that cannot be read is
// the same as nothing but its very bytes.
bool SameTextureDictionaries(std::string_view a, std::string_view b);

}  // namespace kerb::rw
