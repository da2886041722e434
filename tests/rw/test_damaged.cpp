// Damaged and hostile files: every one is refused with a CannotRead, never a
// crash, a hang or a huge allocation (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <functional>

#include "rw/model.h"
#include "rw/texture.h"
#include "rwwriter.h"

using namespace kerb::rw;
using namespace kerb::rwtest;

namespace {

const Material kSkinMat{{255, 255, 255, 255}, "skin", ""};

// Well-formed model files to be damaged, each with a name for the failure messages.
// CutShortAnywhereIsRefusedOrWholeClumps takes entry 2 as the file of two clumps, so the order
// matters.
std::vector<std::pair<const char*, std::string>> Models() {
    ClumpSpec quad;
    quad.geometries = {Quad(kSkinMat)};
    quad.geometries[0].prelit = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    ClumpSpec odd = quad;
    odd.unknownChunks = true;
    odd.stamp = kStamp34;
    ClumpSpec cube;
    cube.geometries = {Cube({kSkinMat, kSkinMat})};
    cube.geometries[0].binMesh = true;
    cube.geometries[0].binMeshStrips = true;
    cube.geometries[0].flags |= kTriStrip;
    return {{"quad", WriteModel({quad})},
            {"unknown chunks", WriteModel({odd})},
            {"two clumps", WriteModel({quad, cube})},
            {"skinned", WriteModel({SkinnedPed(kSkinMat, kSkinMat)})}};
}

// Entry 1, the paletted pair with unknown chunks, is taken by index in the cut-short test.
std::vector<std::pair<const char*, std::string>> Dictionaries() {
    std::vector<std::uint8_t> px(8 * 8 * 4, 77);
    // An 8 x 8 DXT1 picture is four blocks of 4 x 4 pixels at 8 bytes each, hence its 32 bytes.
    return {
        {"8888", WriteTextureDictionary({EncodeTexture("a", kFormat8888, 8, 8, px)})},
        {"PAL8 and PAL4 with unknown chunks",
         WriteTextureDictionary({EncodeTexture("a", kFormat8888 | kPalette8, 8, 8, px),
                                 EncodeTexture("b", kFormat8888 | kPalette4, 8, 8, px)},
                                kStamp31, true)},
        {"DXT1", WriteTextureDictionary({DxtTexture("d", 1, 8, 8, std::string(32, '\x11'))})},
    };
}

// Passes only if read throws CannotRead. Any other exception goes up to the test framework, which
// fails the test.
void ExpectRefused(const std::function<void()>& read, const std::string& what) {
    try {
        read();
        ADD_FAILURE() << what << " was read";
    } catch (const CannotRead&) {
    }
}

// The offset of the body of the first chunk reached through `path` of types.
std::size_t BodyAt(const std::string& bytes, std::vector<std::uint32_t> path, std::size_t nth = 0) {
    // The offset of view within bytes. Cursor positions count from the start of view, so each
    // level adds its own.
    std::size_t base = 0;
    std::string_view view = bytes;
    for (std::size_t level = 0; level < path.size(); ++level) {
        Cursor c(view);
        // Only the last type of the path honours nth; on the way down the first match is entered.
        std::size_t skip = level + 1 == path.size() ? nth : 0;
        for (;;) {
            const std::size_t at = c.Position();
            const Chunk ch = c.NextChunk();
            // skip is lowered only on a chunk of the wanted type, since && stops short otherwise:
            // with nth 1 the first match leaves 0 and the second is taken.
            if (ch.type == path[level] && skip-- == 0) {
                // A 12-byte header precedes each body. A clump at 0 whose first child is its
                // struct gives 12, then 12 + 0 + 12 = 24.
                base += at + 12;
                view = ch.body;
                break;
            }
        }
    }
    return base;
}

// Works on a copy and puts four bytes in place of four, so offsets found by BodyAt still hold.
std::string Patch(std::string bytes, std::size_t at, std::uint32_t value) {
    bytes.replace(at, 4, U32(value));
    return bytes;
}

}  // namespace

TEST(RwDamaged, CutShortAtEveryChunkBoundary) {
    for (const auto& [name, bytes] : Models()) {
        // These cuts must lie inside a clump: the two-clump file cut right after its first clump
        // is a valid model, and ExpectRefused would fail on it.
        const auto cuts = InnerChunkBoundaries(bytes);
        ASSERT_GT(cuts.size(), 20u) << name;
        for (std::size_t cut : cuts)
            ExpectRefused([&] { ReadModel(bytes.substr(0, cut)); }, std::string(name) + " cut at " + std::to_string(cut));
    }
    for (const auto& [name, bytes] : Dictionaries()) {
        const auto cuts = InnerChunkBoundaries(bytes);
        ASSERT_GT(cuts.size(), 3u) << name;
        for (std::size_t cut : cuts)
            ExpectRefused([&] { ReadTextureDictionary(bytes.substr(0, cut)); },
                          std::string(name) + " cut at " + std::to_string(cut));
    }
}

TEST(RwDamaged, CutShortAnywhereIsRefusedOrWholeClumps) {
    const auto models = Models();
    const std::string& two = models[2].second;
    const std::size_t firstClump = 12 + Cursor(two).NextChunk().body.size();
    for (std::size_t n = 0; n < two.size(); ++n) {
        // A cut inside the second clump may be refused or give the first clump alone; both pass.
        try {
            const Model m = ReadModel(two.substr(0, n));
            // Only the first clump, whole, reads on its own.
            EXPECT_GE(n, firstClump) << n;
            EXPECT_EQ(m.clumps.size(), 1u) << n;
        } catch (const CannotRead&) {
            EXPECT_NE(n, firstClump);
        }
    }
    // A dictionary has no shorter valid form, so every proper prefix must be refused, the empty
    // one included.
    const std::string txd = Dictionaries()[1].second;
    for (std::size_t n = 0; n < txd.size(); ++n)
        ExpectRefused([&] { ReadTextureDictionary(txd.substr(0, n)); }, "dictionary of " + std::to_string(n));
}

TEST(RwDamaged, CountsTooLarge) {
    ClumpSpec shape;
    shape.geometries = {Quad(kSkinMat)};
    shape.geometries[0].binMesh = true;
    const std::string model = WriteModel({shape});
    const std::size_t clump = BodyAt(model, {kClump, kStruct});
    const std::size_t frames = BodyAt(model, {kClump, kFrameList, kStruct});
    const std::size_t geoList = BodyAt(model, {kClump, kGeometryList, kStruct});
    const std::size_t geo = BodyAt(model, {kClump, kGeometryList, kGeometry, kStruct});
    const std::size_t mats = BodyAt(model, {kClump, kGeometryList, kGeometry, kMaterialList, kStruct});
    const std::size_t mesh = BodyAt(model, {kClump, kGeometryList, kGeometry, kExtension, kBinMesh});
    // One damage per case. For the chunk's size, clump - 8 is right because the struct's header
    // starts 12 before its body and the size follows a 4-byte type.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"atomics", clump, 0x7FFFFFFF},
        {"atomics, negative", clump, 0xFFFFFFFF},
        {"frames", frames, 0x40000000},
        {"geometries", geoList, 0x10000000},
        {"triangles", geo + 4, 0x7FFFFFFF},
        {"vertices", geo + 8, 0x7FFFFFFF},
        {"vertices, negative", geo + 8, 0x80000000},
        {"morph targets", geo + 12, 0x7FFFFFFF},
        {"materials", mats, 0x7FFFFFFF},
        {"materials, a few more", mats, 2},
        {"meshes", mesh + 4, 0xFFFFFFFF},
        {"mesh indices", mesh + 12, 0xFFFFFFFF},
        {"a chunk's size", clump - 8, 0xFFFFFFF0},
        {"the clump's size", 4, 0x7FFFFFFF},
    };
    // The undamaged model must read, or the cases below could be refused for some other reason.
    ASSERT_NO_THROW(ReadModel(model));
    for (const Case& c : cases) ExpectRefused([&] { ReadModel(Patch(model, c.at, c.value)); }, c.what);

    std::vector<std::uint8_t> px(4 * 4 * 4, 5);
    const std::string txd = WriteTextureDictionary({EncodeTexture("a", kFormat8888, 4, 4, px)});
    const std::size_t dict = BodyAt(txd, {kTextureDictionary, kStruct});
    const std::size_t native = BodyAt(txd, {kTextureDictionary, kTextureNative, kStruct});
    const std::size_t level = native + 4 + 4 + 64 + 4 + 4 + 4 + 4;
    // The level holds 4 x 4 x 4 = 64 bytes, so 65 is one too many. The single write at native + 80
    // covers width and height, making each 0xFFFF.
    struct TxdCase {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } txdCases[] = {
        {"textures", dict, 0xFFFF},
        {"a second texture", dict, 2},
        {"width and height", native + 80, 0xFFFFFFFF},
        {"level size", level, 0xFFFFFFF0},
        {"level size, one more", level, 65},
    };
    ASSERT_NO_THROW(ReadTextureDictionary(txd));
    for (const TxdCase& c : txdCases) ExpectRefused([&] { ReadTextureDictionary(Patch(txd, c.at, c.value)); }, c.what);
}
