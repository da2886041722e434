#pragma once
// Builds small RenderWare model and texture files of the game's shapes for
// tests, fuzz seeds and benchmarks: chunk by chunk, with every optional part a
// switch, so readers can be checked against files of known content.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rw/model.h"
#include "rw/texture.h"

namespace kerb::rwtest {

constexpr std::uint32_t kStamp31 = 0x0401FFFF;  // 3.1.0.1, the game's own
constexpr std::uint32_t kStamp34 = 0x1003FFFF;  // 3.4.0.3, later tools

// One chunk: header (type, body size, stamp) and body.
std::string ChunkBytes(std::uint32_t type, std::string_view body, std::uint32_t stamp = kStamp31);
std::string U32(std::uint32_t v);
std::string U16(std::uint16_t v);
std::string F32(float v);

// A skin extension with its data (the later form, with the used bones).
struct SkinSpec {
    std::uint32_t bones = 0;  // 0: none
    std::vector<std::array<std::uint8_t, 4>> indices;  // per vertex
    std::vector<std::array<float, 4>> weights;         // per vertex
    std::vector<std::array<float, 12>> inverseBind;    // per bone, as rw::FramesToClump gives a frame's
    bool early = false;  // the early form: no used bones, a marker before each matrix
};

struct GeometrySpec {
    std::uint32_t flags = rw::kPositions | rw::kLight;  // kTextured, kPrelit, kNormals, kTriStrip, kNative added as needed
    std::vector<rw::Vec3> vertices;
    std::vector<rw::Vec3> normals;
    std::vector<rw::TexCoord> texCoords;
    std::vector<rw::Rgba> prelit;
    std::vector<rw::Triangle> triangles;
    std::vector<rw::Material> materials;
    bool binMesh = false;       // the bin-mesh extension, one split per material
    bool binMeshStrips = false; // its splits as strips (of one triangle each, joined by repeats)
    bool storeTriangles = true; // false: the struct holds no triangles, only the bin mesh does
    bool skin = false;          // an (empty) skin extension
    SkinSpec skinData;          // a skin extension with data, when it has bones
    std::vector<std::uint32_t> strip;  // when not empty: the bin mesh is this one strip, of material 0
};

struct ClumpSpec {
    std::uint32_t stamp = kStamp31;
    std::vector<rw::Frame> frames = std::vector<rw::Frame>(1);
    std::vector<GeometrySpec> geometries;
    std::vector<rw::Atomic> atomics;  // empty: one atomic per geometry on frame 0
    bool unknownChunks = false;       // unknown and extension chunks at every level
    // The animation hierarchy: each frame's id (-1 or missing: none), and the
    // node ids that frame `hierarchyFrame` carries (empty: no hierarchy).
    std::vector<std::int32_t> boneIds;
    std::vector<std::int32_t> hierarchy;
    std::size_t hierarchyFrame = 0;
};

// The inverse of a rigid transform (rotation rows and position, as
// rw::FramesToClump gives them).
std::array<float, 12> InverseRigid(const std::array<float, 12>& m);

std::string WriteGeometry(const GeometrySpec& g, std::uint32_t stamp = kStamp31, bool unknownChunks = false);
std::string WriteClump(const ClumpSpec& c);
// Clumps back to back, as a ped file holds them.
std::string WriteModel(const std::vector<ClumpSpec>& clumps);

struct TextureSpec {
    std::string name;
    std::string mask;
    std::uint32_t rasterFormat = rw::kFormat8888;
    int compression = 0;
    int width = 4, height = 4;
    int depth = 32;
    bool hasAlpha = false;
    std::string palette;             // RGBA entries, as stored
    std::vector<std::string> levels; // each level's bytes, first the largest
    std::uint32_t platform = 8;
};

std::string WriteTextureNative(const TextureSpec& t, std::uint32_t stamp = kStamp31, bool unknownChunks = false);
std::string WriteTextureDictionary(const std::vector<TextureSpec>& textures, std::uint32_t stamp = kStamp31,
                                   bool unknownChunks = false);

// A texture of the given format holding `rgba` (width*height*4 bytes): the
// encoder for every uncompressed format, palettes built from the colours
// (at most 256, or 16 for palette-4), one level. `padTo` pads each row.
TextureSpec EncodeTexture(const std::string& name, std::uint32_t rasterFormat, int width, int height,
                          const std::vector<std::uint8_t>& rgba, int padRowTo = 0);
// A DXT texture from raw blocks.
TextureSpec DxtTexture(const std::string& name, int compression, int width, int height, std::string blocks);

// A DXT1/DXT3 level decoded as the game's own library decodes it for a card
// without DXT (end colours expanded and the colours between them interpolated,
// both by truncation: a level or two off a rounding decoder), as 8888 pixel
// bytes (B, G, R, A), the texels a DXT1 block leaves transparent as 0, 0, 0, 0.
std::string DecodeDxtTruncating(int compression, int width, int height, std::string_view blocks);
// `blocks` of DXT colour (compression 1) or DXT3 (3) for a width x height
// level, of colours and indexes that vary with `seed`, in both DXT1 modes.
std::string SomeDxtBlocks(int compression, int width, int height, std::uint32_t seed);

// Shapes. Models face +Y: seen from the front, Z is up and screen left is +X.
// A quad in the XZ plane facing the front, its texture spanning it once and
// reading as it would on a picture: vertices (left, bottom), (right, bottom),
// (right, top), (left, top), left = centreX + halfWidth.
GeometrySpec Quad(const rw::Material& material, float y = 0, float halfWidth = 0.5f, float z0 = 0, float z1 = 1,
                  float centreX = 0);
// A cube of side 1 centred at `centre`, one material per face: +Y, −Y, +X, −X, +Z, −Z.
GeometrySpec Cube(const std::vector<rw::Material>& faceMaterials, rw::Vec3 centre = {0, 0, 0.5f});
// A ped-sized model: a closed tube of about `triangles` triangles, 1.8 high,
// textured with `texture` (normals, texture coordinates).
GeometrySpec PedShape(int triangles, const std::string& texture);
// A skinned ped as the later games' converted peds are: its root frame (the
// atomic's) turned -90 degrees about X, two bones below it, the vertices
// stored upright in the skin's bind space. In its bind pose it stands 1.8
// high: a body of `body` from 0 to 1.2 (bone 1) and a head of `head` from
// 1.5 to 1.8 (bone 2, whose frame rests 0.3 above where it was bound; stored
// from 1.2 to 1.5). Drawn through the atomic's frame it lies along Y.
ClumpSpec SkinnedPed(const rw::Material& body, const rw::Material& head);
// A size x size PAL8 texture of a simple pattern, as stock ped textures are.
TextureSpec PedTexture(const std::string& name, int size);

// Files a hostile stranger makes: small, but each would cost minutes and
// gigabytes to check or draw without bounds. `model` and `textures` make a
// pair (one of them the hostile part, the other a plain quad or texture).
struct HostileFiles {
    const char* name;
    std::string model, textures;
};
// 4,000 atomics sharing one geometry of 400,000 strip indices; 1,000 atomics x
// 100,000 triangles; 1 million triangles over the whole picture; 65,535
// textures looked up by as many materials.
std::vector<HostileFiles> HostileShapes();

// The offsets where chunks begin and end inside `bytes`, for containers the
// writer makes, at every depth except the top (sorted, without 0 and the end).
std::vector<std::size_t> InnerChunkBoundaries(std::string_view bytes);

}  // namespace kerb::rwtest
