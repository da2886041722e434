// Files made to cost without bound: each is refused, before the work, with a
// message naming the bound it passes; a file at a bound is still read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "rw/budget.h"
#include "rw/model.h"
#include "rw/painter.h"
#include "rw/texture.h"
#include "rwwriter.h"

using namespace kerb::rw;
using namespace kerb::rwtest;
using ::testing::HasSubstr;

namespace {

const Material kPlain{{200, 200, 200, 255}, "", ""};

// Reads both files and draws them: the message of the first refusal, or empty text.
std::string Refusal(const std::string& model, const std::string& textures) {
    // The order matters for the message: the model is read first, then the textures, then both are
    // drawn, and the first refusal ends the run. An exception of another type is not caught, so it
    // fails the test.
    try {
        const Model m = ReadModel(model);
        const TextureDictionary t = ReadTextureDictionary(textures);
        PaintPreview(m, t);
    } catch (const CannotRead& e) {
        return e.what();
    }
    return {};
}

// The geometry is stored once and used by all the atomics. The file stays small while the number
// of triangles to draw is the geometry's count times the atomics.
std::string Shared(GeometrySpec g, std::size_t atomics) {
    ClumpSpec c;
    c.geometries = {std::move(g)};
    c.atomics.assign(atomics, Atomic{0, 0});
    return WriteModel({c});
}

// The result has n + 1 triangles because of the extra one at the end, so Triangles(200000) is one
// past a bound of 200000. With size 1.0 the n triangles cover much of the picture and cost samples
// instead of count.
GeometrySpec Triangles(std::size_t n, float size = 0.001f) {
    GeometrySpec g;
    g.vertices = {{0, 0, 0}, {size, 0, 0}, {0, 0, size}, {1, 0, 1}};
    g.triangles.assign(n, Triangle{{0, 1, 2}, 0});
    g.triangles.push_back({{0, 1, 3}, 0});  // the extent to fit, so the small ones stay small
    g.materials = {kPlain};
    return g;
}

std::string PlainTextures() { return WriteTextureDictionary({PedTexture("skin", 16)}); }

}  // namespace

// The shapes come from the shared list of test files. The wording checked is the part the bounds'
// messages have in common, so a refusal for some other reason does not pass.
TEST(Budgets, HostileShapesAreRefusedNamingTheBound) {
    for (const HostileFiles& h : HostileShapes()) {
        const std::string why = Refusal(h.model, h.textures);
        EXPECT_THAT(why, HasSubstr("more than the bound of")) << h.name;
    }
}

TEST(Budgets, EachBoundRefusesOnePastItAndReadsAtIt) {
    // The division rounds down: 250000 / 256 gives 976. Triangles(975) then makes 976 triangles,
    // in all 249856, which is drawn; Triangles(976) makes 977, in all 250112, which is refused.
    const std::size_t perAtomic = kMaxDrawnTriangles / kMaxAtomics;
    GeometrySpec strip = Triangles(0);
    strip.binMesh = true;
    strip.binMeshStrips = true;
    strip.storeTriangles = false;
    strip.flags |= kTriStrip;
    // A strip of n indices describes n - 2 triangles, so the three extra indices give one triangle
    // more than the bound. The indices repeat 0, 1, 2, so any three in a row differ and no
    // triangle collapses.
    strip.strip.assign(kMaxGeometryTriangles + 3, 0);
    for (std::size_t i = 0; i < strip.strip.size(); ++i) strip.strip[i] = static_cast<std::uint32_t>(i % 3);
    GeometrySpec manyVertices = Triangles(1);
    // The triangles still use the first four vertices. The added ones are there just for the
    // count.
    manyVertices.vertices.resize(kMaxVertices + 1);
    std::vector<TextureSpec> textures(kMaxTextures + 1, PedTexture("t", 4));
    const std::string big(static_cast<std::size_t>(2048) * 2048 / 2, '\0');  // DXT1: half a byte a texel
    // One such texture takes 2 MiB in the file but 2048 * 2048 * 4 bytes, or 16 MiB, once decoded.
    // Four fill the 64 MiB bound exactly and the fifth passes it.
    std::vector<TextureSpec> large(kMaxTextureBytes / (2048 * 2048 * 4) + 1, DxtTexture("big", 1, 2048, 2048, big));

    const struct {
        const char* name;
        // The files are built when their case runs, so the large ones do not all exist at the same
        // time.
        std::function<std::string()> model, textures;
        const char* says;  // null: read and drawn
    } cases[] = {
        {"atomics at the bound", [&] { return Shared(Triangles(perAtomic - 1), kMaxAtomics); }, PlainTextures, nullptr},
        {"one atomic more", [&] { return Shared(Triangles(1), kMaxAtomics + 1); }, PlainTextures,
         "257 atomics, more than the bound of 256"},
        {"triangles drawn over the atomics", [&] { return Shared(Triangles(perAtomic), kMaxAtomics); }, PlainTextures,
         "triangles, more than the bound of 250000"},
        {"a geometry's triangles", [&] { return Shared(Triangles(kMaxGeometryTriangles), 1); }, PlainTextures,
         "200001 triangles, more than the bound of 200000"},
        {"a geometry's strip", [&] { return Shared(strip, 1); }, PlainTextures,
         "triangles or more in one geometry, more than the bound of 200000"},
        {"a geometry's vertices", [&] { return Shared(manyVertices, 1); }, PlainTextures,
         "65537 vertices, more than the bound of 65536"},
        {"textures at the bound", [] { return Shared(Triangles(1), 1); },
         [&] { return WriteTextureDictionary({textures.begin(), textures.end() - 1}); }, nullptr},
        {"one texture more", [] { return Shared(Triangles(1), 1); }, [&] { return WriteTextureDictionary(textures); },
         "1025 textures, more than the bound of 1024"},
        {"decoded pixels", [] { return Shared(Triangles(1), 1); }, [&] { return WriteTextureDictionary(large); },
         "beyond the bound of 64 MiB"},
        {"large triangles over one another", [] { return Shared(Triangles(20000, 1.0f), 1); }, PlainTextures,
         "samples of the picture, more than the bound of"},
    };
    for (const auto& c : cases) {
        const std::string why = Refusal(c.model(), c.textures());
        if (c.says) EXPECT_THAT(why, HasSubstr(c.says)) << c.name;
        else EXPECT_EQ(why, "") << c.name;
    }
}

// A model read elsewhere (not from a file) meets the painter's own bound.
TEST(Budgets, ThePainterBoundsTheTrianglesOfAModelItIsGiven) {
    Model model;
    Clump clump;
    clump.frames.resize(1);
    Geometry g;
    g.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Half the bound plus one, used by two atomics: 125001 triangles each, 250002 together.
    // Neither atomic passes the bound alone, so the painter has to add them up. Building the model
    // in memory leaves out the checks made while reading a file.
    g.triangles.assign(kMaxDrawnTriangles / 2 + 1, Triangle{{0, 1, 2}, 0});
    clump.geometries = {g};
    clump.atomics = {{0, 0}, {0, 0}};
    model.clumps = {clump};
    EXPECT_THROW(
        try { PaintPreview(model, {}); } catch (const CannotRead& e) {
            EXPECT_THAT(std::string(e.what()), HasSubstr("more than the bound of 250000"));
            throw;
        },
        CannotRead);
}
