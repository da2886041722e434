/*
 * Describes small models as ClumpSpec values, turns them into bytes with WriteModel, reads those
 * back with ReadModel and compares the result with the description. The skin tests go further:
 * they carry the first atomic through FramesToClump and Pose and judge the pose by its extent in Z
 * alone. Two kinds of bad input are kept apart. A broken reference between atomics, frames,
 * geometries and vertices must throw CannotRead with a telling message, while an unusable skin or
 * hierarchy must leave the model readable and merely unposed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rw/model.h"
#include "rwwriter.h"

using namespace kerb::rw;
using namespace kerb::rwtest;

namespace {

const Material kRedMat{{255, 0, 0, 255}, "", ""};
const Material kSkinMat{{255, 255, 255, 255}, "skin", "skinm"};

// One textured quad with a different prelit colour at each of its four vertices, so that a shifted
// or swapped read shows. Tests change the returned copy to make their own variants.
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
    // 0x00000310 is a small plain number like the 0x00000200 that RefusesWhatIsNoModel expects to
    // be refused as not 3.x; the other stamps fill the upper half too. All must give the same
    // model.
    for (std::uint32_t stamp : {0x00000310u, kStamp31, 0x0800FFFFu, 0x0C02FFFFu, kStamp34, 0x1803FFFFu}) {
        for (bool unknown : {false, true}) {
            ClumpSpec shape = QuadClump(stamp);
            shape.unknownChunks = unknown;
            const Model m = ReadModel(WriteModel({shape}));
            SCOPED_TRACE(testing::Message() << std::hex << stamp << " unknown " << unknown);
            // The sizes are asserted, not just expected, because the lines after them index into
            // these vectors.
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
            // Triangle (0, 2, 3) lies in the file as 2, 0, material, 3, so a reader that kept the
            // stored order would give 2 first and 0 second.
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
    // Each pair is frame, then geometry. The pairs are crossed, so a reader that mixed up the two
    // fields would fail the checks on atomics[0].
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
    // The child's turn takes (1, 0, 0) to (0, 1, 0), its position makes that (0, 1, 1), and the
    // root's position (1, 2, 3) makes it (1, 3, 4).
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
        // With no triangles in the geometry itself, DrawTriangles can get them only from the bin
        // mesh.
        g.storeTriangles = false;
        ClumpSpec c;
        c.geometries = {g};
        const Model m = ReadModel(WriteModel({c}));
        const Geometry& r = m.clumps[0].geometries[0];
        EXPECT_TRUE(r.hasBinMesh);
        EXPECT_EQ(r.binMeshStrips, strips);
        EXPECT_TRUE(r.triangles.empty());
        const std::vector<Triangle> tris = r.DrawTriangles();
        // Two triangles for each of the cube's six faces, whether they come from lists or strips.
        ASSERT_EQ(tris.size(), 12u) << strips;
        // The same triangles as written, each as a set of corners, material kept.
        for (std::size_t i = 0; i < tris.size(); ++i) {
            bool found = false;
            for (const Triangle& w : g.triangles) {
                int same = 0;
                for (int k = 0; k < 3; ++k)
                    for (int j = 0; j < 3; ++j) same += tris[i].v[k] == w.v[j];
                // For triangles of three different corners, three equal pairs mean the same
                // corners in whatever order: (0, 1, 2) against (1, 2, 0) counts 3. Order is left
                // open because a strip need not start a triangle at the corner the list did.
                found = found || (same == 3 && w.material == tris[i].material);
            }
            EXPECT_TRUE(found) << i;
        }
    }
    // Native geometry: no plain vertex data; readable, nothing to draw.
    GeometrySpec n = Quad(kRedMat);
    n.flags |= kNative;
    // The bin mesh is there on purpose: even with one, native geometry must give no triangles to
    // draw.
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
        // A part of the expected error text. It ties each refusal to its own cause, since a
        // CannotRead thrown for another reason would otherwise pass.
        const char* message;
    };
    ClumpSpec badFrame = QuadClump();
    badFrame.atomics = {{3, 0}};
    ClumpSpec badGeometry = QuadClump();
    badGeometry.atomics = {{0, 2}};
    ClumpSpec badParent = QuadClump();
    // The only frame names itself as parent, a loop that a walk up to the root would never leave.
    badParent.frames[0].parent = 0;
    ClumpSpec badVertex = QuadClump();
    // The quad's vertices are 0 to 3, so 4 is the first index out of range.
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

namespace {
// The lowest and highest Z of a posed geometry.
std::pair<float, float> ZRange(const PosedGeometry& p) {
    // Starting values far outside the test models, so the first vertex replaces both. Without
    // vertices they come back unchanged, lowest above highest.
    float lo = 1e9f, hi = -1e9f;
    for (const Vec3& v : p.vertices) {
        lo = std::min(lo, v.z);
        hi = std::max(hi, v.z);
    }
    return {lo, hi};
}
PosedGeometry PoseOf(const Clump& c) { return Pose(c, c.atomics[0], FramesToClump(c)); }
}  // namespace

TEST(RwModel, ReadsTheSkinAndTheHierarchyAndPosesTheGeometryByThem) {
    // The skin data can be written in two forms; both must read to the same bones, indices,
    // weights and matrices.
    for (bool early : {false, true}) {
        SCOPED_TRACE(early ? "early form" : "later form");
        ClumpSpec shape = SkinnedPed(kRedMat, kRedMat);
        shape.geometries[0].skinData.early = early;
        const Model m = ReadModel(WriteModel({shape}));
        const Clump& c = m.clumps[0];
        const Geometry& g = c.geometries[0];
        EXPECT_TRUE(g.skinned);
        ASSERT_EQ(g.skin.bones, 3u);
        EXPECT_EQ(g.skin.indices, shape.geometries[0].skinData.indices);
        EXPECT_EQ(g.skin.weights, shape.geometries[0].skinData.weights);
        EXPECT_EQ(g.skin.inverseBind, shape.geometries[0].skinData.inverseBind);
        // Entry i is the frame that carries the id of hierarchy node i. Here nodes and frames are
        // in the same order.
        EXPECT_EQ(c.boneFrames, (std::vector<std::int32_t>{0, 1, 2}));
        EXPECT_EQ(c.frames[2].boneId, 30);
        // Upright in its bind pose, the head lifted by its bone; lying along Y through the atomic's frame.
        const auto [lo, hi] = ZRange(PoseOf(c));
        EXPECT_NEAR(lo, 0, 1e-5);
        EXPECT_NEAR(hi, 1.8f, 1e-5);
    }
    // Bones are the hierarchy's nodes, found by id: listed in another order
    // than the frames (and the skin's bones with them), the pose is the same.
    ClumpSpec shape = SkinnedPed(kRedMat, kRedMat);
    shape.hierarchy = {10, 30, 20};
    SkinSpec& k = shape.geometries[0].skinData;
    // Bones 1 and 2 trade places in the hierarchy, so their matrices and every vertex index naming
    // them must trade too; otherwise the body would follow the head's bone.
    std::swap(k.inverseBind[1], k.inverseBind[2]);
    for (auto& ix : k.indices)
        for (auto& i : ix) i = i == 1 ? 2 : i == 2 ? 1 : i;
    const Model m = ReadModel(WriteModel({shape}));
    // Node 1 now has id 30, which frame 2 carries, and node 2 has id 20, which frame 1 carries.
    EXPECT_EQ(m.clumps[0].boneFrames, (std::vector<std::int32_t>{0, 2, 1}));
    const auto [lo, hi] = ZRange(PoseOf(m.clumps[0]));
    EXPECT_NEAR(lo, 0, 1e-5);
    EXPECT_NEAR(hi, 1.8f, 1e-5);
}

// Nodes are matched to frames by id, not by place; a skin or hierarchy that
// cannot be used leaves the geometry drawn through the atomic's frame, and
// the model readable.
TEST(RwModel, ASkinThatCannotBeUsedLeavesTheGeometryUnposed) {
    struct Case {
        const char* what;
        // Spoils one thing in a fresh skinned ped. A plain function pointer is enough, as the
        // lambdas capture nothing.
        void (*change)(ClumpSpec&);
        bool skinRead;  // the skin data is kept
    };
    const Case cases[] = {
        {"no hierarchy", [](ClumpSpec& c) { c.hierarchy.clear(); }, true},
        {"a node no frame carries", [](ClumpSpec& c) { c.hierarchy[2] = 99; }, true},
        {"more bones than nodes", [](ClumpSpec& c) { c.hierarchy.pop_back(); }, true},
        {"a vertex naming a bone past the last", [](ClumpSpec& c) {
             auto& k = c.geometries[0].skinData;
             // The skin has bones 0 to 2. All four slots are set, so whichever of them carries the
             // weight names a missing bone.
             k.indices[0] = {7, 7, 7, 7};
         }, true},
        {"a vertex without weight", [](ClumpSpec& c) { c.geometries[0].skinData.weights[3] = {0, 0, 0, 0}; }, true},
        {"matrices cut short", [](ClumpSpec& c) { c.geometries[0].skinData.inverseBind.pop_back(); }, false},
        {"weights cut short", [](ClumpSpec& c) { c.geometries[0].skinData.weights.resize(5); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ClumpSpec shape = SkinnedPed(kRedMat, kRedMat);
        k.change(shape);
        Model m;
        ASSERT_NO_THROW(m = ReadModel(WriteModel({shape})));
        const Clump& c = m.clumps[0];
        EXPECT_TRUE(c.geometries[0].skinned);
        // Data cut short is dropped whole, leaving 0 bones, though the geometry still counts as
        // skinned. In the other cases the data is sound in form and kept, and only posing does
        // without it.
        EXPECT_EQ(c.geometries[0].skin.bones, k.skinRead ? 3u : 0u);
        // A ped posed by its bones would span 1.8 in Z, as in the test above, so a span below 0.5
        // shows that the atomic's frame was used instead.
        const auto [lo, hi] = ZRange(PoseOf(c));
        // Through the root's turn: the ped's height lies along Y, Z spans its depth.
        EXPECT_LT(hi - lo, 0.5f);
    }
}

TEST(RwModel, AHierarchyOfMoreNodesThanBonesCanBeNamedIsIgnored) {
    ClumpSpec shape = SkinnedPed(kRedMat, kRedMat);
    // Id 10 is one that a frame does carry, so it is the number of nodes, not a missing id, that
    // rules this hierarchy out.
    shape.hierarchy.assign(300, 10);
    const Model m = ReadModel(WriteModel({shape}));
    // The hierarchy is ignored as a whole, not cut down to the nodes that would fit.
    EXPECT_TRUE(m.clumps[0].boneFrames.empty());
    EXPECT_EQ(m.clumps[0].frames[1].boneId, -1);
}
