#include <gtest/gtest.h>

#include <cmath>

#include "rw/model.h"
#include "rwwriter.h"

using namespace kerb::rw;
using namespace kerb::rwtest;

namespace {

const Material kRedMat{{255, 0, 0, 255}, "", ""};
const Material kSkinMat{{255, 255, 255, 255}, "skin", "skinm"};

ClumpSpec QuadClump(std::uint32_t stamp = kStamp31) {
    ClumpSpec c;
    c.stamp = stamp;
    GeometrySpec g = Quad(kSkinMat);
    g.prelit = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    c.geometries = {g};
    return c;
}

}  // namespace

TEST(RwModel, ReadsAQuadOfEveryVersionAndWithUnknownChunks) {
    for (std::uint32_t stamp : {0x00000310u, kStamp31, 0x0800FFFFu, 0x0C02FFFFu, kStamp34, 0x1803FFFFu}) {
        for (bool unknown : {false, true}) {
            ClumpSpec shape = QuadClump(stamp);
            shape.unknownChunks = unknown;
            const Model m = ReadModel(WriteModel({shape}));
            SCOPED_TRACE(testing::Message() << std::hex << stamp << " unknown " << unknown);
            ASSERT_EQ(m.clumps.size(), 1u);
            const Clump& c = m.clumps[0];
            ASSERT_EQ(c.frames.size(), 1u);
            ASSERT_EQ(c.geometries.size(), 1u);
            ASSERT_EQ(c.atomics.size(), 1u);
            const Geometry& g = c.geometries[0];
            ASSERT_EQ(g.vertices.size(), 4u);
            EXPECT_FLOAT_EQ(g.vertices[2].x, -0.5f);
            EXPECT_FLOAT_EQ(g.vertices[2].z, 1.0f);
            ASSERT_EQ(g.texCoords.size(), 4u);
            EXPECT_FLOAT_EQ(g.texCoords[1].u, 1.0f);
            ASSERT_EQ(g.normals.size(), 4u);
            ASSERT_EQ(g.prelit.size(), 4u);
            EXPECT_EQ(g.prelit[3], (Rgba{13, 14, 15, 16}));
            ASSERT_EQ(g.triangles.size(), 2u);
            // The stored order v1, v0, material, v2 is undone.
            EXPECT_EQ(g.triangles[1].v[0], 0);
            EXPECT_EQ(g.triangles[1].v[1], 2);
            EXPECT_EQ(g.triangles[1].v[2], 3);
            ASSERT_EQ(g.materials.size(), 1u);
            EXPECT_EQ(g.materials[0].texture, "skin");
            EXPECT_EQ(g.materials[0].mask, "skinm");
        }
    }
}

TEST(RwModel, TwoClumpsFramesAndAtomics) {
    ClumpSpec a = QuadClump();
    ClumpSpec b;
    b.geometries = {Cube({kRedMat}), Quad(kRedMat)};
    Frame root, child;
    root.position = {1, 2, 3};
    child.parent = 0;
    child.position = {0, 0, 1};
    // The child turned a quarter about Z: its right is the parent's up.
    child.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    b.frames = {root, child};
    b.atomics = {{1, 0}, {0, 1}};
    const Model m = ReadModel(WriteModel({a, b}));
    ASSERT_EQ(m.clumps.size(), 2u);
    const Clump& c = m.clumps[1];
    ASSERT_EQ(c.atomics.size(), 2u);
    EXPECT_EQ(c.atomics[0].frame, 1);
    EXPECT_EQ(c.atomics[0].geometry, 0);
    EXPECT_EQ(c.geometries[0].triangles.size(), 12u);
    EXPECT_EQ(c.frames[1].parent, 0);
    const auto world = FramesToClump(c);
    const Vec3 p = Transform(world[1], {1, 0, 0});
    EXPECT_NEAR(p.x, 1, 1e-6);
    EXPECT_NEAR(p.y, 3, 1e-6);
    EXPECT_NEAR(p.z, 4, 1e-6);
}

TEST(RwModel, BinMeshListsAndStripsNativeAndSkin) {
    GeometrySpec g = Cube({kRedMat, kSkinMat});
    g.binMesh = true;
    for (bool strips : {false, true}) {
        g.binMeshStrips = strips;
        g.flags = kPositions | kLight | (strips ? std::uint32_t{kTriStrip} : 0u);
        g.storeTriangles = false;
        ClumpSpec c;
        c.geometries = {g};
        const Model m = ReadModel(WriteModel({c}));
        const Geometry& r = m.clumps[0].geometries[0];
        EXPECT_TRUE(r.hasBinMesh);
        EXPECT_EQ(r.binMeshStrips, strips);
        EXPECT_TRUE(r.triangles.empty());
        const std::vector<Triangle> tris = r.DrawTriangles();
        ASSERT_EQ(tris.size(), 12u) << strips;
        // The same triangles as written, each as a set of corners, material kept.
        for (std::size_t i = 0; i < tris.size(); ++i) {
            bool found = false;
            for (const Triangle& w : g.triangles) {
                int same = 0;
                for (int k = 0; k < 3; ++k)
                    for (int j = 0; j < 3; ++j) same += tris[i].v[k] == w.v[j];
                found = found || (same == 3 && w.material == tris[i].material);
            }
            EXPECT_TRUE(found) << i;
        }
    }
    // Native geometry: no plain vertex data; readable, nothing to draw.
    GeometrySpec n = Quad(kRedMat);
    n.flags |= kNative;
    n.binMesh = true;
    n.skin = true;
    ClumpSpec c;
    c.geometries = {n};
    const Model m = ReadModel(WriteModel({c}));
    const Geometry& r = m.clumps[0].geometries[0];
    EXPECT_TRUE(r.Native());
    EXPECT_TRUE(r.skinned);
    EXPECT_TRUE(r.vertices.empty());
    EXPECT_TRUE(r.DrawTriangles().empty());
}

TEST(RwModel, RefusesWhatIsNoModel) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    ClumpSpec badFrame = QuadClump();
    badFrame.atomics = {{3, 0}};
    ClumpSpec badGeometry = QuadClump();
    badGeometry.atomics = {{0, 2}};
    ClumpSpec badParent = QuadClump();
    badParent.frames[0].parent = 0;
    ClumpSpec badVertex = QuadClump();
    badVertex.geometries[0].triangles[0].v[0] = 4;
    const Case cases[] = {
        {"empty", "", "holds no clump"},
        {"a texture dictionary", WriteTextureDictionary({}), "not a clump"},
        {"RenderWare 2", ChunkBytes(kClump, ChunkBytes(kStruct, U32(0)), 0x00000200), "not 3.x"},
        {"atomic frame", WriteModel({badFrame}), "names frame 3"},
        {"atomic geometry", WriteModel({badGeometry}), "names geometry 2"},
        {"own parent", WriteModel({badParent}), "as its parent"},
        {"vertex index", WriteModel({badVertex}), "uses a vertex beyond"},
    };
    for (const Case& c : cases) {
        try {
            ReadModel(c.bytes);
            ADD_FAILURE() << c.what << " was read";
        } catch (const CannotRead& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}
