#pragma once
// The game's model files (.dff): one or more clumps, each with its frames,
// geometries (vertices, texture coordinates, prelit colours, triangles,
// materials) and atomics tying a geometry to a frame.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rw/stream.h"

namespace kerb::rw {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
struct TexCoord {
    float u = 0, v = 0;
};
struct Rgba {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    bool operator==(const Rgba&) const = default;
};

struct Frame {
    // Rows right, up, at; a point p maps to right*p.x + up*p.y + at*p.z + position.
    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vec3 position;
    std::int32_t parent = -1;  // index into the clump's frames, -1 for a root
    std::int32_t boneId = -1;  // its id in the animation hierarchy, -1 for none
};

// The skin extension of a plain (not native) geometry: the bones that move
// each vertex and their weights, and each bone's inverse bind matrix (12
// floats, as FramesToClump gives them). Bone i is node i of the clump's
// hierarchy (Clump::boneFrames).
struct Skin {
    std::uint32_t bones = 0;
    std::vector<std::array<std::uint8_t, 4>> indices;  // per vertex
    std::vector<std::array<float, 4>> weights;         // per vertex
    std::vector<std::array<float, 12>> inverseBind;    // per bone
};

struct Material {
    Rgba color;
    std::string texture;  // empty when untextured
    std::string mask;
};

struct Triangle {
    std::uint16_t v[3] = {0, 0, 0};
    std::uint16_t material = 0;
};

// One split of the bin-mesh extension: indices into the vertices, a list or a strip.
struct Mesh {
    std::uint32_t material = 0;
    std::vector<std::uint32_t> indices;
};

enum GeometryFlags : std::uint32_t {
    kTriStrip = 0x01,
    kPositions = 0x02,
    kTextured = 0x04,
    kPrelit = 0x08,
    kNormals = 0x10,
    kLight = 0x20,
    kModulateColor = 0x40,
    kTextured2 = 0x80,
    kNative = 0x01000000,
};

struct Geometry {
    std::uint32_t flags = 0;
    std::vector<Vec3> vertices;      // the first morph target's
    std::vector<Vec3> normals;       // empty when it has none
    std::vector<TexCoord> texCoords; // the first set; empty when untextured
    std::vector<Rgba> prelit;        // empty when not prelit
    std::vector<Triangle> triangles; // empty for native geometry
    std::vector<Material> materials;
    bool hasBinMesh = false;
    bool binMeshStrips = false;
    std::vector<Mesh> meshes;
    bool skinned = false;  // carries a skin extension
    Skin skin;             // empty (no bones) when the extension could not be used

    bool Native() const { return (flags & kNative) != 0; }
    // The triangles to draw: the stored list, else the bin mesh's (strips unrolled,
    // degenerate ones dropped); indices past the vertices are left out.
    std::vector<Triangle> DrawTriangles() const;
    // How many DrawTriangles gives at most, without building them.
    std::size_t DrawTriangleBound() const;
};

struct Atomic {
    std::int32_t frame = 0;
    std::int32_t geometry = 0;
};

struct Clump {
    Version version;
    std::vector<Frame> frames;
    std::vector<Geometry> geometries;
    std::vector<Atomic> atomics;
    // The frame of each node of the animation hierarchy, in the hierarchy's
    // order (-1 where no frame carries the node's id); empty without one.
    std::vector<std::int32_t> boneFrames;
};

struct Model {
    std::vector<Clump> clumps;
};

// Reads every clump of a model file; throws CannotRead with the reason.
Model ReadModel(std::string_view bytes);

// Every frame's transform to the clump's space (its parents' applied), as 12
// floats: rotation rows right, up, at, then position.
std::vector<std::array<float, 12>> FramesToClump(const Clump& clump);
Vec3 Transform(const std::array<float, 12>& m, const Vec3& p);
// a after b: the transform that applies b, then a.
std::array<float, 12> Compose(const std::array<float, 12>& a, const std::array<float, 12>& b);

// An atomic's geometry in the clump's space. A skinned geometry whose bones
// all have frames is posed as the engine poses it at rest: each vertex through
// its bones' inverse bind matrices and frames, blended by its weights (the
// atomic's own frame plays no part). Any other through the atomic's frame.
// `frames`: FramesToClump of the clump.
struct PosedGeometry {
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;  // empty when the geometry has none
};
PosedGeometry Pose(const Clump& clump, const Atomic& atomic, const std::vector<std::array<float, 12>>& frames);
Vec3 TransformNormal(const std::array<float, 12>& m, const Vec3& n);

}  // namespace kerb::rw
