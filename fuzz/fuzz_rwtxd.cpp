// Texture dictionaries: any bytes are read or refused with a reason; every
// texture read has its first level decoded at its own size; a read that skips
// the pixels agrees with it, and a dictionary holds the same textures as itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "rw/texture.h"
#include "rw/texturecompare.h"

using namespace kerb;
using namespace kerb::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    rw::TextureDictionary dict;
    KERB_FUZZ_CHECK(rw::SameTextureDictionaries(input, input), "not the same as itself");
    try {
        dict = rw::ReadTextureDictionary(input);
    } catch (const rw::CannotRead& e) {
        KERB_FUZZ_CHECK(std::string_view(e.what()).size() > 0, "empty reason");
        return 0;
    }
    const rw::TextureDictionary headers = rw::ReadTextureDictionary(input, rw::Pixels::Skip);
    KERB_FUZZ_CHECK(rw::ContentSignature(headers) == rw::ContentSignature(dict), "the signatures differ");
    KERB_FUZZ_CHECK(rw::SameTextures(dict, dict), "its textures differ from themselves");
    for (const rw::Texture& t : dict.textures) {
        KERB_FUZZ_CHECK(t.width > 0 && t.height > 0 && t.width <= 4096 && t.height <= 4096, t.name);
        KERB_FUZZ_CHECK(t.image.width == t.width && t.image.height == t.height, t.name);
        KERB_FUZZ_CHECK(t.image.pixels.size() == static_cast<std::size_t>(t.width) * t.height * 4, t.name);
        // A decoded level is never more than 8 texel bytes per stored byte (DXT1's ratio).
        KERB_FUZZ_CHECK(t.image.pixels.size() <= size * 8 + 64, t.name);
        KERB_FUZZ_CHECK(dict.Find(t.name) != nullptr, t.name);
    }
    return 0;
}
