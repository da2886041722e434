#pragma once
// The bounds every reader and the painter keep to, whatever a file claims.
// A stock ped is one clump of one to a few atomics and a few thousand
// triangles, with a handful of textures of 256 x 256 at most; a modded one of
// many times that stays far inside. A file beyond a bound is refused before
// the work it would cost is done, with a message naming the bound.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kerb::rw {

inline constexpr std::size_t kMaxClumps = 64;                 // clumps per model file
inline constexpr std::size_t kMaxAtomics = 256;               // atomics per clump
inline constexpr std::size_t kMaxGeometries = 256;            // geometries per clump
inline constexpr std::size_t kMaxVertices = 0x10000;          // per geometry: a triangle's 16-bit index
inline constexpr std::size_t kMaxGeometryTriangles = 200000;  // per geometry, stored or from its strips
inline constexpr std::size_t kMaxDrawnTriangles = 250000;     // over all atomics of the model
inline constexpr std::size_t kMaxTextures = 1024;             // textures per dictionary
inline constexpr std::size_t kMaxModelBytes = 32u << 20;      // decoded from one model file
inline constexpr std::size_t kMaxTextureBytes = 64u << 20;    // decoded pixels of one dictionary
// Samples the painter fills: the triangles' bounding boxes on the supersampled
// picture, summed: two thousand times the built-in picture.
inline constexpr std::uint64_t kMaxPaintedSamples = 100000000;

// "4000 atomics in one clump, more than the bound of 256"
inline std::string BeyondBound(std::uint64_t count, const char* what, std::uint64_t bound) {
    return std::to_string(count) + " " + what + ", more than the bound of " + std::to_string(bound);
}

// What a reader has decoded so far, against a bound of bytes.
class DecodeBudget {
public:
    explicit DecodeBudget(std::size_t bound) : left_(bound), bound_(bound) {}
    // Room for `count` items of `size` bytes, or false (and nothing taken).
    bool Take(std::size_t count, std::size_t size) {
        if (size && count > left_ / size) return false;
        left_ -= count * size;
        return true;
    }
    std::size_t Bound() const { return bound_; }

private:
    std::size_t left_;
    std::size_t bound_;
};

}  // namespace kerb::rw
