// Files shaped to cost without bound: many atomics sharing a geometry of long
// strips, large lists, many textures. The input is not the file but its shape
// (a few numbers); the test writer makes the file. Whatever the shape, the
// readers and the painter refuse it naming a bound or do bounded work (run
// with -timeout=2: scripts/fuzz holds them to it).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "rw/budget.h"
#include "rw/model.h"
#include "rw/painter.h"
#include "rw/texture.h"
#include "rwwriter.h"

using namespace kerb;
using namespace kerb::fuzz;

namespace {

class Numbers {
public:
    Numbers(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t Next(int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | (pos_ < size_ ? data_[pos_++] : 0);
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, pos_ = 0;
};

struct Shape {
    std::string model, textures;
};

// kind: 0 strips shared by the atomics, 1 a list shared by them, 2 a geometry per atomic.
Shape Make(Numbers& n) {
    const std::uint32_t kind = n.Next(1) % 3;
    const std::uint32_t atomics = std::max<std::uint32_t>(1, n.Next(2) % 8192);
    // Strip indices or triangles: up to three times a geometry's bound, and
    // kept to what the writer makes in a moment.
    const std::uint32_t count = n.Next(4) % 600000;
    const std::uint32_t vertices = std::max<std::uint32_t>(3, n.Next(3) % 70000);
    const std::uint32_t textures = n.Next(2) % 2100;  // past the bound is refused by the count alone
    std::uint32_t side = 1u << (n.Next(1) % 12);
    const std::uint32_t step = n.Next(2) | 1;
    // Kept to what the writer can make in a moment: a little beyond the bounds.
    while (side > 1 && std::uint64_t{textures} * side * side * 4 > (80u << 20)) side /= 2;

    rwtest::GeometrySpec g;
    for (std::uint32_t i = 0; i < vertices; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(vertices);
        g.vertices.push_back({std::cos(a), 0, std::sin(a)});
        g.texCoords.push_back({static_cast<float>(i % 2), static_cast<float>(i % 3) / 2});
    }
    g.materials = {rw::Material{{255, 255, 255, 255}, "t" + std::to_string(textures ? count % textures : 0), ""}};
    rwtest::ClumpSpec clump;
    const auto index = [&](std::uint32_t i) { return static_cast<std::uint16_t>((i * step) % std::min(vertices, 65536u)); };
    if (kind == 0) {
        g.binMesh = g.binMeshStrips = true;
        g.storeTriangles = false;
        g.flags |= rw::kTriStrip;
        g.strip.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) g.strip[i] = (i * step) % vertices;
    } else {
        const std::uint32_t each = kind == 1 ? count : count / atomics;
        for (std::uint32_t i = 0; i < each; ++i)
            g.triangles.push_back({{index(i), index(i + 1), index(i + 2)}, 0});
    }
    if (kind == 2) {
        clump.geometries.assign(std::min<std::uint32_t>(atomics, 64), g);
    } else {
        clump.geometries = {g};
        clump.atomics.assign(atomics, rw::Atomic{0, 0});
    }
    Shape s;
    s.model = rwtest::WriteModel({clump});
    std::vector<rwtest::TextureSpec> specs;
    for (std::uint32_t i = 0; i < textures; ++i) {
        rwtest::TextureSpec t;
        t.name = "t" + std::to_string(i);
        t.width = t.height = static_cast<int>(side);
        t.levels = {std::string(static_cast<std::size_t>(side) * side * 4, static_cast<char>(i))};
        specs.push_back(std::move(t));
    }
    s.textures = rwtest::WriteTextureDictionary(specs);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Numbers numbers(data, size);
    const Shape shape = Make(numbers);
    try {
        const rw::Model model = rw::ReadModel(shape.model);
        std::uint64_t drawn = 0;
        KERB_FUZZ_CHECK(model.clumps.size() <= rw::kMaxClumps, "clumps");
        for (const rw::Clump& c : model.clumps) {
            KERB_FUZZ_CHECK(c.atomics.size() <= rw::kMaxAtomics, "atomics");
            KERB_FUZZ_CHECK(c.geometries.size() <= rw::kMaxGeometries, "geometries");
            for (const rw::Geometry& g : c.geometries) {
                KERB_FUZZ_CHECK(g.vertices.size() <= rw::kMaxVertices, "vertices");
                KERB_FUZZ_CHECK(g.DrawTriangleBound() <= rw::kMaxGeometryTriangles, "a geometry's triangles");
            }
            for (const rw::Atomic& a : c.atomics) drawn += c.geometries[static_cast<std::size_t>(a.geometry)].DrawTriangleBound();
        }
        KERB_FUZZ_CHECK(drawn <= rw::kMaxDrawnTriangles, "triangles drawn");
        const rw::TextureDictionary textures = rw::ReadTextureDictionary(shape.textures);
        KERB_FUZZ_CHECK(textures.textures.size() <= rw::kMaxTextures, "textures");
        std::uint64_t pixels = 0;
        for (const rw::Texture& t : textures.textures) pixels += t.image.pixels.size();
        KERB_FUZZ_CHECK(pixels <= rw::kMaxTextureBytes, "decoded pixels");
        rw::PaintPreview(model, textures);
    } catch (const rw::CannotRead& e) {
        // Refused, for a bound or for what the shape made of the file.
        KERB_FUZZ_CHECK(std::string_view(e.what()).size() > 0, "empty reason");
    }
    return 0;
}
