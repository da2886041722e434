// Model files: any bytes are read or refused with a reason, and whatever is
// read can be drawn (or is refused as having nothing to draw).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "rw/model.h"
#include "rw/painter.h"

using namespace kerb;
using namespace kerb::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    rw::Model model;
    try {
        model = rw::ReadModel(input);
    } catch (const rw::CannotRead& e) {
        KERB_FUZZ_CHECK(std::string_view(e.what()).size() > 0, "empty reason");
        return 0;
    }
    KERB_FUZZ_CHECK(!model.clumps.empty(), "a model without clumps was read");
    for (const rw::Clump& c : model.clumps) {
        for (std::size_t i = 0; i < c.frames.size(); ++i)
            KERB_FUZZ_CHECK(c.frames[i].parent < static_cast<std::int32_t>(i), "a frame's parent follows it");
        for (const rw::Atomic& a : c.atomics) {
            KERB_FUZZ_CHECK(a.frame >= 0 && static_cast<std::size_t>(a.frame) < c.frames.size(), "atomic frame");
            KERB_FUZZ_CHECK(a.geometry >= 0 && static_cast<std::size_t>(a.geometry) < c.geometries.size(),
                            "atomic geometry");
        }
        for (const rw::Geometry& g : c.geometries) {
            // Nothing read is larger than the bytes it came from.
            KERB_FUZZ_CHECK(g.vertices.size() * 12 <= size && g.triangles.size() * 8 <= size, "counts");
            for (const rw::Triangle& t : g.DrawTriangles())
                for (std::uint16_t v : t.v) KERB_FUZZ_CHECK(v < g.vertices.size(), "a triangle's vertex");
        }
    }
    try {
        const rw::RgbImage img = rw::PaintPreview(model, {});
        KERB_FUZZ_CHECK(img.width == 75 && img.height == 150 && img.pixels.size() == 75u * 150u * 3u, "picture size");
    } catch (const rw::CannotRead&) {
    }
    return 0;
}
