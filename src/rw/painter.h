#pragma once
// The preview painter: a small software rasteriser that draws a model's
// atomics seen from the front, fitted to a picture on a white ground.
#include <cstdint>
#include <vector>

#include "rw/model.h"
#include "rw/texture.h"

namespace kerb::rw {

// 8-bit R, G, B per pixel, rows top to bottom.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3

    const std::uint8_t* At(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

struct PaintOptions {
    int width = 75;   // the built-in picture's size
    int height = 150;
    int margin = 4;   // pixels kept free on every side
    int supersample = 2;
    float ambient = 0.45f;
    float diffuse = 0.6f;  // the directional light, from the front, above and to the left
};

// Throws CannotRead when the model holds nothing to draw.
RgbImage PaintPreview(const Model& model, const TextureDictionary& textures, const PaintOptions& options = {});

}  // namespace kerb::rw
