/*
 * Reads a RenderWare model file into clumps, then derives from them what a painter needs:
 * triangles and vertices placed in the clump's space. ReadModel walks the top-level chunks and
 * passes one decode budget down through ReadClump to the frame, geometry, material and skin
 * readers, so the bound covers the whole file. Counts and cross references are checked while
 * reading, and the later functions index by them. Drawing starts with FramesToClump, whose
 * matrices Pose takes together with the same clump. A matrix is twelve floats throughout: three
 * rows of directions, then the position.
 */
#include "rw/model.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "rw/budget.h"

namespace kerb::rw {

namespace {

// Room for `count` items of `size` bytes in what the file may decode, or a CannotRead.
void Charge(DecodeBudget& budget, const Cursor& s, std::size_t count, std::size_t size, const char* what) {
    // Take leaves the budget untouched when it refuses. The shift turns bytes into MiB for the
    // message, so a bound of 32u << 20 reads as 32.
    if (!budget.Take(count, size))
        s.Fail(std::string("its ") + what + " would take the bytes it decodes beyond the bound of " +
               std::to_string(budget.Bound() >> 20) + " MiB");
}

// More materials than a triangle's 16-bit index can name is no model.
constexpr std::int64_t kMaxMaterials = 0x10000;
// Names longer than this are no texture names; keeping them whole would let a
// small file ask for a great deal of memory through material instances.
constexpr std::size_t kMaxName = 64;

// Takes the struct through the parent's own cursor, so the parent can go on to the chunks that
// follow, while the returned cursor reads the struct's body under its own name in error messages.
Cursor StructOf(Cursor& parent, const char* what) {
    Chunk st = parent.Find(kStruct);
    return Cursor(st.body, std::string("the ") + what + " struct");
}

// At most one node per bone a vertex can name (an 8-bit index).
constexpr std::int64_t kMaxBones = 256;

// The animation-hierarchy extension of a frame: its id, and when it is the
// hierarchy's frame, every node's id in order.
void ReadHAnim(const Chunk& chunk, Frame& f, std::vector<std::int32_t>& nodes) {
    Cursor s = Inside(chunk);
    s.U32();  // version
    // Set before the early return below, because a frame that is a plain bone carries an id with a
    // node count of zero and still has to be found by BoneFrames.
    f.boneId = s.I32();
    const std::int32_t count = s.I32();
    // The first hierarchy with nodes wins; a later one in the same frame list gives its frame an
    // id but leaves the node order alone.
    if (count <= 0 || !nodes.empty()) return;
    if (count > kMaxBones) s.Fail("its hierarchy claims " + std::to_string(count) + " nodes");
    s.U32();  // flags
    s.U32();  // key frame size
    // A node is three 32-bit values, 12 bytes, of which the id alone is kept. The position in this
    // list is the bone number the skin's indices use.
    nodes.resize(s.CheckCount(count, 12, "hierarchy node"));
    for (std::int32_t& id : nodes) {
        id = s.I32();
        s.U32();  // index
        s.U32();  // flags
    }
}

// What ReadFrameList hands to ReadClump: BoneFrames needs both halves to match node ids to frames,
// after which the frames move into the clump and the ids are dropped.
struct FrameList {
    std::vector<Frame> frames;
    std::vector<std::int32_t> nodes;  // the hierarchy's node ids, empty without one
};

FrameList ReadFrameList(const Chunk& chunk, DecodeBudget& budget) {
    Cursor c = Inside(chunk);
    Cursor s = StructOf(c, "frame list");
    // A stored frame is nine rotation floats, three position floats, the parent and the flags: 14
    // values of 4 bytes, 56 in all.
    const std::size_t n = s.CheckCount(s.I32(), 56, "frame");
    Charge(budget, s, n, sizeof(Frame), "frames");
    FrameList out;
    std::vector<Frame>& frames = out.frames;
    frames.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        Frame& f = frames[i];
        for (float& r : f.rotation) r = s.F32();
        // Braces fix the order of evaluation from left to right, so x, y and z are read in the
        // order they are stored. A call with parentheses would not promise that.
        f.position = {s.F32(), s.F32(), s.F32()};
        f.parent = s.I32();
        s.U32();  // matrix flags
        // Parents come before their children; anything else is no hierarchy.
        if (f.parent < -1 || f.parent >= static_cast<std::int64_t>(i))
            s.Fail("frame " + std::to_string(i) + " names frame " + std::to_string(f.parent) + " as its parent");
    }
    // One extension per frame. Only skinned models need what they hold, so a
    // damaged one costs the pose, not the model.
    try {
        // Extensions carry no frame number: the i-th one belongs to the i-th frame. When they run
        // out early, the remaining frames keep the id they had.
        for (std::size_t i = 0; i < n; ++i) {
            const auto ext = c.FindOptional(kExtension);
            if (!ext) break;
            Cursor e = Inside(*ext);
            // A chunk header takes 12 bytes, so fewer than that cannot start another chunk and are
            // ignored as a tail.
            while (e.Left() >= 12) {
                const Chunk x = e.NextChunk();
                if (x.type == kHAnim) ReadHAnim(x, frames[i], out.nodes);
            }
        }
    } catch (const CannotRead&) {
        // Ids read before the damage are dropped too, so no half-filled hierarchy remains. With no
        // nodes BoneFrames returns an empty list, and Pose then places the geometry by its
        // atomic's frame.
        for (Frame& f : frames) f.boneId = -1;
        out.nodes.clear();
    }
    return out;
}

// The frame of each node: the first not yet taken that carries its id.
std::vector<std::int32_t> BoneFrames(const FrameList& list) {
    // Ids may repeat, so each one keeps a queue of its frames in file order. If frames 2 and 7
    // both carry id 5, the nodes 5, 5, 5 get the frames 2, 7 and -1.
    std::map<std::int32_t, std::deque<std::int32_t>> byId;
    if (!list.nodes.empty())
        for (std::size_t i = 0; i < list.frames.size(); ++i)
            if (list.frames[i].boneId >= 0) byId[list.frames[i].boneId].push_back(static_cast<std::int32_t>(i));
    std::vector<std::int32_t> out;
    for (const std::int32_t id : list.nodes) {
        auto it = byId.find(id);
        if (it == byId.end() || it->second.empty()) {
            // The -1 holds the node's place, since the list is indexed by bone number. RestPose
            // gives up on a skin that has such a bone.
            out.push_back(-1);
            continue;
        }
        out.push_back(it->second.front());
        it->second.pop_front();
    }
    return out;
}

Material ReadMaterial(const Chunk& chunk) {
    Cursor c = Inside(chunk);
    Cursor s = StructOf(c, "material");
    Material m;
    s.I32();  // flags
    m.color = {s.U8(), s.U8(), s.U8(), s.U8()};
    s.I32();  // unused
    // The texture chunk is looked for only when this is set; without it both names stay empty.
    const bool textured = s.I32() != 0;
    if (textured) {
        Chunk tex = c.Find(kTexture);
        Cursor t = Inside(tex);
        Cursor ts = StructOf(t, "texture");
        ts.U32();  // filtering and addressing
        // The two strings are told apart by order alone: the texture's name comes first and must
        // be there, the mask's name follows and may be missing.
        m.texture = StringOf(t.Find(kString)).substr(0, kMaxName);
        if (auto mask = t.FindOptional(kString)) m.mask = StringOf(*mask).substr(0, kMaxName);
    }
    return m;
}

std::vector<Material> ReadMaterialList(const Chunk& chunk, DecodeBudget& budget) {
    Cursor c = Inside(chunk);
    Cursor s = StructOf(c, "material list");
    const std::int32_t count = s.I32();
    // Checked apart from the bytes left, since a reference costs only 4 bytes in the file but can
    // become a whole Material in memory.
    if (count > kMaxMaterials) s.Fail("it claims " + std::to_string(count) + " materials");
    const std::size_t n = s.CheckCount(count, 4, "material");
    std::vector<std::int32_t> refs(n);
    for (auto& r : refs) r = s.I32();
    std::vector<Material> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A negative reference means the material has a chunk of its own; any other takes no
        // chunk. The references -1, 0, -1 read two chunks, and the second material is a copy of
        // the first.
        if (refs[i] >= 0) {
            // Another instance of an earlier material.
            if (static_cast<std::size_t>(refs[i]) >= i)
                s.Fail("material " + std::to_string(i) + " refers to material " + std::to_string(refs[i]));
            out.push_back(out[static_cast<std::size_t>(refs[i])]);
        } else {
            out.push_back(ReadMaterial(c.Find(kMaterial)));
        }
        // Charged after the material is made, since the lengths of its names are not known
        // earlier. Copies are charged as well, so many references to one material still use up the
        // budget.
        Charge(budget, s, 1, sizeof(Material) + out.back().texture.size() + out.back().mask.size(), "materials");
    }
    return out;
}

void ReadBinMesh(const Chunk& chunk, Geometry& g, DecodeBudget& budget) {
    Cursor s = Inside(chunk);
    const std::uint32_t flags = s.U32();
    const std::uint32_t numMeshes = s.U32();
    s.U32();  // total indices
    const std::size_t n = s.CheckCount(numMeshes, 8, "mesh");
    // Native geometry keeps its indices elsewhere, except in some converters' files.
    const bool hasData = !g.Native() || s.Left() > n * 8;
    const std::size_t indexSize = g.Native() ? 2 : 4;
    g.hasBinMesh = true;
    g.binMeshStrips = (flags & 1) != 0;
    Charge(budget, s, n, sizeof(Mesh), "meshes");
    g.meshes.resize(n);
    std::uint64_t triangles = 0;
    for (Mesh& m : g.meshes) {
        const std::uint32_t numIndices = s.U32();
        m.material = s.U32();
        if (!hasData) continue;
        const std::size_t k = s.CheckCount(numIndices, indexSize, "mesh index");
        // A strip of k indices makes k - 2 triangles and a list makes k / 3, so 7 indices give 5
        // or 2. The running total is tested before this mesh's indices are allocated.
        triangles += g.binMeshStrips ? (k > 2 ? k - 2 : 0) : k / 3;
        if (triangles > kMaxGeometryTriangles)
            s.Fail("its meshes make " + BeyondBound(triangles, "triangles or more in one geometry", kMaxGeometryTriangles));
        Charge(budget, s, k, sizeof(std::uint32_t), "mesh indices");
        m.indices.resize(k);
        for (auto& i : m.indices) i = indexSize == 2 ? s.U16() : s.U32();
    }
}

// The skin extension as stored for plain geometry: bone count, used-bone
// count, most weights per vertex, a pad byte; the used bones' indices (none in
// the early form, whose used-bone count is 0); four bone indices per vertex,
// four weights per vertex; per bone its inverse bind matrix (16 floats, after
// a 4-byte marker in the early form). What follows (the split data) is not
// needed. A skin that does not fit its chunk leaves the geometry unposed.
void ReadSkin(const Chunk& chunk, Geometry& g, DecodeBudget& budget) {
    // Set before anything can fail or return, so the geometry is known to be skinned even when its
    // skin data is not kept.
    g.skinned = true;
    if (g.Native() || g.vertices.empty()) return;
    // Charged outside the try block on purpose: a CannotRead thrown inside it would be swallowed
    // as a damaged skin, and a file over the budget would go on being read.
    Charge(budget, Inside(chunk), g.vertices.size(), sizeof(std::array<std::uint8_t, 4>) + sizeof(std::array<float, 4>),
           "bone indices and weights");
    try {
        Cursor s = Inside(chunk);
        Skin skin;
        skin.bones = s.U8();
        const std::uint8_t used = s.U8();
        s.U8();  // most weights per vertex
        s.U8();
        const bool early = used == 0;
        s.Skip(used);
        const std::size_t nv = g.vertices.size();
        skin.indices.resize(s.CheckCount(static_cast<std::int64_t>(nv), 4, "vertex's bone indices"));
        for (auto& ix : skin.indices)
            for (std::uint8_t& i : ix) i = s.U8();
        skin.weights.resize(s.CheckCount(static_cast<std::int64_t>(nv), 16, "vertex's bone weights"));
        for (auto& w : skin.weights)
            for (float& f : w) f = s.F32();
        // Sixteen floats take 64 bytes, and the early form's marker makes it 68.
        s.CheckCount(skin.bones, early ? 68 : 64, "inverse bind matrix");
        skin.inverseBind.resize(skin.bones);
        for (auto& m : skin.inverseBind) {
            if (early) s.U32();
            float raw[16];
            for (float& f : raw) f = s.F32();
            // Rows right, up, at, position, each padded to four.
            m = {raw[0], raw[1], raw[2], raw[4], raw[5], raw[6], raw[8], raw[9], raw[10], raw[12], raw[13], raw[14]};
        }
        // The skin is built in a local and moved in only when it has been read to the end, so the
        // geometry never holds a partly filled one.
        g.skin = std::move(skin);
    } catch (const CannotRead&) {
        g.skin = {};
    }
}

Geometry ReadGeometry(const Chunk& chunk, DecodeBudget& budget) {
    Cursor c = Inside(chunk);
    Chunk st = c.Find(kStruct);
    Cursor s(st.body, "the geometry struct");
    Geometry g;
    // The reads below follow the stored order: flags, counts, colours, texture coordinates,
    // triangles, morph targets. Native geometry has none of the three arrays in the middle, so
    // those are passed over without moving the cursor.
    g.flags = s.U32();
    const std::int32_t numTriangles = s.I32();
    const std::int32_t numVertices = s.I32();
    const std::int32_t numMorphTargets = s.I32();
    if (numVertices < 0 || numTriangles < 0 || numMorphTargets < 0)
        s.Fail("it has negative counts (" + std::to_string(numTriangles) + " triangles, " +
               std::to_string(numVertices) + " vertices, " + std::to_string(numMorphTargets) + " morph targets)");
    if (static_cast<std::size_t>(numVertices) > kMaxVertices)
        s.Fail("it has " + BeyondBound(static_cast<std::uint64_t>(numVertices), "vertices", kMaxVertices));
    if (static_cast<std::size_t>(numTriangles) > kMaxGeometryTriangles)
        s.Fail("it has " + BeyondBound(static_cast<std::uint64_t>(numTriangles), "triangles", kMaxGeometryTriangles));
    if (st.version.version < 0x34000) s.Skip(12);  // surface properties
    // Bits 16 to 23 give the number of texture coordinate sets; when they are zero the flag bits
    // decide between one, two and none. The count must be right even though one set is kept,
    // because the triangles start after the last set.
    std::uint32_t texSets = (g.flags >> 16) & 0xFF;
    if (texSets == 0) texSets = (g.flags & kTextured) ? 1 : (g.flags & kTextured2) ? 2 : 0;

    if (!g.Native()) {
        if (g.flags & kPrelit) {
            g.prelit.resize(s.CheckCount(numVertices, 4, "prelit colour"));
            Charge(budget, s, g.prelit.size(), sizeof(Rgba), "prelit colours");
            for (Rgba& p : g.prelit) p = {s.U8(), s.U8(), s.U8(), s.U8()};
        }
        for (std::uint32_t t = 0; t < texSets; ++t) {
            const std::size_t n = s.CheckCount(numVertices, 8, "texture coordinate");
            if (t > 0) {
                s.Skip(n * 8);
                continue;
            }
            Charge(budget, s, n, sizeof(TexCoord), "texture coordinates");
            g.texCoords.resize(n);
            for (TexCoord& uv : g.texCoords) uv = {s.F32(), s.F32()};
        }
        g.triangles.resize(s.CheckCount(numTriangles, 8, "triangle"));
        Charge(budget, s, g.triangles.size(), sizeof(Triangle), "triangles");
        for (Triangle& t : g.triangles) {
            // Stored as v1, v0, material, v2.
            t.v[1] = s.U16();
            t.v[0] = s.U16();
            t.material = s.U16();
            t.v[2] = s.U16();
        }
    }
    // The smallest morph target is a 16-byte sphere and two 4-byte flags, 24 bytes. The first
    // target supplies the vertices and normals; later ones are stepped over.
    s.CheckCount(numMorphTargets, 24, "morph target");
    for (std::int32_t m = 0; m < numMorphTargets; ++m) {
        s.Skip(16);  // bounding sphere
        const bool hasVertices = s.I32() != 0;
        const bool hasNormals = s.I32() != 0;
        // Vertices come before normals in the stream, so the order of these two pairs matters.
        for (auto [has, out] : {std::pair{hasVertices, &g.vertices}, std::pair{hasNormals, &g.normals}}) {
            if (!has) continue;
            const std::size_t n = s.CheckCount(numVertices, 12, m == 0 && out == &g.vertices ? "vertex" : "normal");
            if (m > 0) {
                s.Skip(n * 12);
                continue;
            }
            Charge(budget, s, n, sizeof(Vec3), "vertices");
            out->resize(n);
            for (Vec3& v : *out) v = {s.F32(), s.F32(), s.F32()};
        }
    }
    // Has to wait until here, since the triangles are stored before the vertices they name. The
    // test uses the vertices actually read: if the first morph target has none, a single triangle
    // is enough to fail. Mesh indices are not tested here; DrawTriangles filters them.
    if (!g.Native()) {
        const std::size_t nv = g.vertices.size();
        for (std::size_t i = 0; i < g.triangles.size(); ++i) {
            const Triangle& t = g.triangles[i];
            if (t.v[0] >= nv || t.v[1] >= nv || t.v[2] >= nv)
                s.Fail("triangle " + std::to_string(i) + " uses a vertex beyond its " + std::to_string(nv));
        }
    }
    g.materials = ReadMaterialList(c.Find(kMaterialList), budget);
    if (auto ext = c.FindOptional(kExtension)) {
        Cursor e = Inside(*ext);
        // The extensions are read last because ReadSkin sizes its arrays by the vertices already
        // read.
        while (e.Left() >= 12) {
            Chunk x = e.NextChunk();
            if (x.type == kBinMesh) ReadBinMesh(x, g, budget);
            else if (x.type == kSkin) ReadSkin(x, g, budget);
        }
    }
    return g;
}

Clump ReadClump(const Chunk& chunk, DecodeBudget& budget) {
    Clump clump;
    clump.version = chunk.version;
    Cursor c = Inside(chunk);
    Chunk st = c.Find(kStruct);
    Cursor s(st.body, "the clump struct");
    // An atomic chunk is at least its header, a struct header and 16 bytes.
    const std::size_t numAtomics = c.CheckCount(s.I32(), 40, "atomic");
    if (numAtomics > kMaxAtomics) s.Fail("it has " + BeyondBound(numAtomics, "atomics", kMaxAtomics));
    FrameList frameList = ReadFrameList(c.Find(kFrameList), budget);
    // Must come before the move on the next line, which empties the frame list.
    clump.boneFrames = BoneFrames(frameList);
    clump.frames = std::move(frameList.frames);
    const bool geometryList = st.version.version >= 0x30400;
    if (geometryList) {
        Cursor gl = Inside(c.Find(kGeometryList));
        Cursor gs = StructOf(gl, "geometry list");
        // The count stands in the list's struct, but the geometries follow outside it, so it is
        // checked against the list's cursor, at 12 bytes for a bare chunk header.
        const std::size_t n = gl.CheckCount(gs.I32(), 12, "geometry");
        if (n > kMaxGeometries) gs.Fail("it has " + BeyondBound(n, "geometries", kMaxGeometries));
        Charge(budget, gs, n, sizeof(Geometry), "geometries");
        clump.geometries.reserve(n);
        for (std::size_t i = 0; i < n; ++i) clump.geometries.push_back(ReadGeometry(gl.Find(kGeometry), budget));
    }
    for (std::size_t i = 0; i < numAtomics; ++i) {
        Cursor a = Inside(c.Find(kAtomic));
        Cursor as = StructOf(a, "atomic");
        Atomic atomic;
        atomic.frame = as.I32();
        atomic.geometry = geometryList ? as.I32() : 0;
        if (!geometryList) {
            // Early streams carry the geometry inside the atomic.
            Charge(budget, as, 1, sizeof(Geometry), "geometries");
            clump.geometries.push_back(ReadGeometry(a.Find(kGeometry), budget));
            atomic.geometry = static_cast<std::int32_t>(clump.geometries.size() - 1);
        }
        // This check and the next one let ReadModel and Pose use an atomic's indices directly; the
        // geometry index is checked after the early form has set it.
        if (atomic.frame < 0 || static_cast<std::size_t>(atomic.frame) >= clump.frames.size())
            as.Fail("atomic " + std::to_string(i) + " names frame " + std::to_string(atomic.frame) + " of " +
                    std::to_string(clump.frames.size()));
        if (atomic.geometry < 0 || static_cast<std::size_t>(atomic.geometry) >= clump.geometries.size())
            as.Fail("atomic " + std::to_string(i) + " names geometry " + std::to_string(atomic.geometry) + " of " +
                    std::to_string(clump.geometries.size()));
        clump.atomics.push_back(atomic);
    }
    return clump;
}

}  // namespace

Model ReadModel(std::string_view bytes) {
    Cursor top(bytes, "the model file");
    Model model;
    // One budget for all clumps: a file cannot gain room by splitting its content.
    DecodeBudget budget(kMaxModelBytes);
    std::uint64_t drawn = 0;  // over every atomic, as the painter would draw them
    while (top.Left() >= 12) {
        Chunk c = top.NextChunk();
        if (c.type == kClump) {
            const std::uint32_t v = c.version.version;
            if (v < 0x30000 || v > 0x3FFFF)
                top.Fail("it was made for RenderWare " + VersionText(v) + ", not 3.x");
            // Tested before the clump is read, so the one beyond the bound costs no decoding.
            if (model.clumps.size() == kMaxClumps)
                top.Fail("it has " + BeyondBound(kMaxClumps + 1, "clumps or more", kMaxClumps));
            model.clumps.push_back(ReadClump(c, budget));
            const Clump& clump = model.clumps.back();
            // Counted per atomic, not per geometry: three atomics sharing a geometry of 1000
            // triangles add 3000.
            for (const Atomic& a : clump.atomics)
                drawn += clump.geometries[static_cast<std::size_t>(a.geometry)].DrawTriangleBound();
            if (drawn > kMaxDrawnTriangles)
                top.Fail("its atomics draw " + BeyondBound(drawn, "triangles", kMaxDrawnTriangles));
        } else if (model.clumps.empty() && c.type != 0) {
            // What follows the clumps may be anything (padding, animations); what comes first must be a clump.
            top.Fail("it starts with a " + ChunkName(c.type) + ", not a clump");
        }
    }
    if (model.clumps.empty()) top.Fail("it holds no clump");
    return model;
}

// An upper bound found without building anything: DrawTriangles may return fewer, since it drops
// triangles with repeated or out-of-range indices. Both must choose between stored triangles and
// meshes by the same test.
std::size_t Geometry::DrawTriangleBound() const {
    if (!triangles.empty() || !hasBinMesh) return triangles.size();
    std::size_t n = 0;
    for (const Mesh& m : meshes) {
        const std::size_t k = m.indices.size();
        n += binMeshStrips ? (k > 2 ? k - 2 : 0) : k / 3;
    }
    return n;
}

std::vector<Triangle> Geometry::DrawTriangles() const {
    if (!triangles.empty() || !hasBinMesh) return triangles;
    std::vector<Triangle> out;
    out.reserve(DrawTriangleBound());
    const std::size_t nv = vertices.size();
    for (const Mesh& m : meshes) {
        // Clamped rather than cut to 16 bits, where 0x10002 would wrap round to material 2.
        const auto mat = static_cast<std::uint16_t>(std::min<std::uint32_t>(m.material, 0xFFFF));
        auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            // Strips repeat an index to join separate pieces, and the flat triangles this makes
            // are dropped here. The range test also keeps the casts below exact, as a geometry has
            // at most 0x10000 vertices.
            if (a >= nv || b >= nv || c >= nv || a == b || b == c || a == c) return;
            Triangle t;
            t.v[0] = static_cast<std::uint16_t>(a);
            t.v[1] = static_cast<std::uint16_t>(b);
            t.v[2] = static_cast<std::uint16_t>(c);
            t.material = mat;
            out.push_back(t);
        };
        const auto& ix = m.indices;
        if (binMeshStrips) {
            for (std::size_t i = 2; i < ix.size(); ++i) {
                // Each step along a strip flips the winding, so odd steps swap the first two
                // corners. The strip 10, 11, 12, 13 gives (10, 11, 12) and (12, 11, 13), both
                // facing the same way.
                if (i % 2) add(ix[i - 1], ix[i - 2], ix[i]);
                else add(ix[i - 2], ix[i - 1], ix[i]);
            }
        } else {
            // Starting at the third index of each triple leaves out an incomplete triple at the
            // end.
            for (std::size_t i = 2; i < ix.size(); i += 3) add(ix[i - 2], ix[i - 1], ix[i]);
        }
    }
    return out;
}

// One matrix per frame, in frame order. A single pass is enough because a parent's matrix is
// finished before its children need it.
std::vector<std::array<float, 12>> FramesToClump(const Clump& clump) {
    std::vector<std::array<float, 12>> out(clump.frames.size());
    for (std::size_t i = 0; i < clump.frames.size(); ++i) {
        const Frame& f = clump.frames[i];
        std::array<float, 12> m{};
        std::copy(f.rotation.begin(), f.rotation.end(), m.begin());
        m[9] = f.position.x;
        m[10] = f.position.y;
        m[11] = f.position.z;
        // Parents precede their children (checked on reading).
        if (f.parent >= 0 && static_cast<std::size_t>(f.parent) < i) m = Compose(out[static_cast<std::size_t>(f.parent)], m);
        out[i] = m;
    }
    return out;
}

// The result applies b first and then a. The rows of b are directions and turn without a's
// position, while b's position is moved as a point: shifts by (1, 0, 0) and (0, 2, 0) compose to
// (1, 2, 0).
std::array<float, 12> Compose(const std::array<float, 12>& a, const std::array<float, 12>& b) {
    std::array<float, 12> w{};
    for (int r = 0; r < 3; ++r) {
        const Vec3 row = TransformNormal(a, {b[r * 3], b[r * 3 + 1], b[r * 3 + 2]});
        w[r * 3] = row.x;
        w[r * 3 + 1] = row.y;
        w[r * 3 + 2] = row.z;
    }
    const Vec3 pos = Transform(a, {b[9], b[10], b[11]});
    w[9] = pos.x;
    w[10] = pos.y;
    w[11] = pos.z;
    return w;
}

namespace {

// Each bone's transform from the skin's bind space to the clump's at rest;
// none when a bone has no frame or a vertex no usable weight.
std::vector<std::array<float, 12>> RestPose(const Clump& clump, const Geometry& g,
                                            const std::vector<std::array<float, 12>>& frames) {
    const Skin& skin = g.skin;
    // ReadSkin leaves the skin empty when it fails, which ends here with no bones. The hierarchy
    // may have more nodes than the skin has bones, but not fewer.
    if (skin.bones == 0 || skin.indices.size() != g.vertices.size() || skin.weights.size() != g.vertices.size() ||
        skin.inverseBind.size() != skin.bones || clump.boneFrames.size() < skin.bones)
        return {};
    std::vector<std::array<float, 12>> bones(skin.bones);
    for (std::uint32_t b = 0; b < skin.bones; ++b) {
        const std::int32_t f = clump.boneFrames[b];
        if (f < 0 || static_cast<std::size_t>(f) >= frames.size()) return {};
        // The inverse bind matrix acts first and takes a vertex into the bone's own space; the
        // frame's matrix then takes it to the clump's.
        bones[b] = Compose(frames[static_cast<std::size_t>(f)], skin.inverseBind[b]);
    }
    for (std::size_t v = 0; v < g.vertices.size(); ++v) {
        // Every vertex is tried before any is posed, with the same filter Pose uses, so that Pose
        // never divides by a zero or infinite sum. One bad vertex turns the skin off for the whole
        // geometry.
        float sum = 0;
        for (int k = 0; k < 4; ++k)
            if (skin.indices[v][k] < skin.bones && std::isfinite(skin.weights[v][k]) && skin.weights[v][k] > 0)
                sum += skin.weights[v][k];
        if (!(sum > 0) || !std::isfinite(sum)) return {};
    }
    return bones;
}

}  // namespace

// The frames must come from FramesToClump for this same clump. A usable skin places the vertices
// by its bones and leaves the atomic's frame out; otherwise that one frame moves the whole
// geometry.
PosedGeometry Pose(const Clump& clump, const Atomic& atomic, const std::vector<std::array<float, 12>>& frames) {
    const Geometry& g = clump.geometries.at(static_cast<std::size_t>(atomic.geometry));
    // Normals are used only when there is one per vertex; otherwise the result has none, so
    // callers must test for an empty list.
    const bool hasNormals = g.normals.size() == g.vertices.size() && !g.normals.empty();
    PosedGeometry out;
    out.vertices.reserve(g.vertices.size());
    if (hasNormals) out.normals.reserve(g.vertices.size());
    const std::vector<std::array<float, 12>> bones = RestPose(clump, g, frames);
    if (bones.empty()) {
        const auto& m = frames.at(static_cast<std::size_t>(atomic.frame));
        for (const Vec3& v : g.vertices) out.vertices.push_back(Transform(m, v));
        if (hasNormals)
            for (const Vec3& n : g.normals) out.normals.push_back(TransformNormal(m, n));
        return out;
    }
    for (std::size_t i = 0; i < g.vertices.size(); ++i) {
        const auto& ix = g.skin.indices[i];
        const auto& w = g.skin.weights[i];
        Vec3 p, n;
        float sum = 0;
        for (int k = 0; k < 4; ++k) {
            if (ix[k] >= g.skin.bones || !std::isfinite(w[k]) || !(w[k] > 0)) continue;
            const auto& b = bones[ix[k]];
            const Vec3 q = Transform(b, g.vertices[i]);
            p = {p.x + w[k] * q.x, p.y + w[k] * q.y, p.z + w[k] * q.z};
            if (hasNormals) {
                const Vec3 r = TransformNormal(b, g.normals[i]);
                n = {n.x + w[k] * r.x, n.y + w[k] * r.y, n.z + w[k] * r.z};
            }
            // Only the weights used are summed. Weights of 0.5 and 0.3 add up to 0.8, and the
            // division below makes them shares of 0.625 and 0.375.
            sum += w[k];
        }
        // Weights that do not add up to one still blend as shares.
        out.vertices.push_back({p.x / sum, p.y / sum, p.z / sum});
        // Not divided by the sum, which would change the length and not the direction. Do not
        // count on unit length here.
        if (hasNormals) out.normals.push_back(n);
    }
    return out;
}

Vec3 Transform(const std::array<float, 12>& m, const Vec3& p) {
    const Vec3 r = TransformNormal(m, p);
    return {r.x + m[9], r.y + m[10], r.z + m[11]};
}

// The first three floats are where the x axis goes, the next three the y axis, the last three the
// z axis: (1, 0, 0) becomes (m[0], m[1], m[2]). The position is left out and the length is not
// restored, which is why Transform and Compose can build on it.
Vec3 TransformNormal(const std::array<float, 12>& m, const Vec3& n) {
    return {m[0] * n.x + m[3] * n.y + m[6] * n.z, m[1] * n.x + m[4] * n.y + m[7] * n.z,
            m[2] * n.x + m[5] * n.y + m[8] * n.z};
}

}  // namespace kerb::rw
