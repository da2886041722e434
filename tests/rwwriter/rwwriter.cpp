#include "rwwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace kerb::rwtest {

using namespace kerb::rw;

std::string U32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
std::string U16(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string F32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return U32(u);
}
std::string ChunkBytes(std::uint32_t type, std::string_view body, std::uint32_t stamp) {
    return U32(type) + U32(static_cast<std::uint32_t>(body.size())) + U32(stamp) + std::string(body);
}

namespace {

std::uint32_t VersionOf(std::uint32_t stamp) { return DecodeLibraryStamp(stamp).version; }

// Chunks no reader knows, to be skipped.
std::string Unknown(std::uint32_t stamp) {
    return ChunkBytes(0x0253F2F3, "unknown plugin data", stamp) + ChunkBytes(0x7777, U32(12345), stamp);
}

std::string Extension(std::string_view inner, std::uint32_t stamp, bool unknown) {
    return ChunkBytes(kExtension, std::string(inner) + (unknown ? Unknown(stamp) : ""), stamp);
}

std::string StringChunk(const std::string& s, std::uint32_t stamp) {
    std::string body = s;
    body.resize((s.size() / 4 + 1) * 4, '\0');
    return ChunkBytes(kString, body, stamp);
}

std::string Vec(const Vec3& v) { return F32(v.x) + F32(v.y) + F32(v.z); }

std::string WriteMaterial(const Material& m, std::uint32_t stamp, bool unknown) {
    std::string st = U32(0);
    st += std::string{static_cast<char>(m.color.r), static_cast<char>(m.color.g), static_cast<char>(m.color.b),
                      static_cast<char>(m.color.a)};
    st += U32(0) + U32(m.texture.empty() ? 0 : 1);
    if (VersionOf(stamp) >= 0x30400) st += F32(1) + F32(1) + F32(1);
    std::string body = ChunkBytes(kStruct, st, stamp);
    if (unknown) body += Unknown(stamp);
    if (!m.texture.empty()) {
        std::string tex = ChunkBytes(kStruct, U32(0x1106), stamp) + StringChunk(m.texture, stamp) +
                          StringChunk(m.mask, stamp) + Extension("", stamp, unknown);
        body += ChunkBytes(kTexture, tex, stamp);
    }
    body += Extension("", stamp, unknown);
    return ChunkBytes(kMaterial, body, stamp);
}

std::string WriteBinMesh(const GeometrySpec& g, std::uint32_t stamp) {
    if (!g.strip.empty()) {
        const auto n = static_cast<std::uint32_t>(g.strip.size());
        std::string body = U32(1) + U32(1) + U32(n) + U32(n) + U32(0);
        body.reserve(body.size() + g.strip.size() * 4);
        for (std::uint32_t i : g.strip) body += U32(i);
        return ChunkBytes(kBinMesh, body, stamp);
    }
    std::map<std::uint16_t, std::vector<std::uint32_t>> byMaterial;
    for (const Triangle& t : g.triangles) {
        auto& ix = byMaterial[t.material];
        if (!g.binMeshStrips || ix.empty()) {
            ix.insert(ix.end(), {t.v[0], t.v[1], t.v[2]});
        } else {
            // Joined by repeated indices: the triangles between are degenerate.
            const std::uint32_t last = ix.back();
            ix.insert(ix.end(), {last, t.v[0], t.v[0], t.v[1], t.v[2]});
        }
    }
    std::uint32_t total = 0;
    for (auto& [m, ix] : byMaterial) total += static_cast<std::uint32_t>(ix.size());
    std::string body = U32(g.binMeshStrips ? 1 : 0) + U32(static_cast<std::uint32_t>(byMaterial.size())) + U32(total);
    for (auto& [m, ix] : byMaterial) {
        body += U32(static_cast<std::uint32_t>(ix.size())) + U32(m);
        if (!(g.flags & kNative))
            for (std::uint32_t i : ix) body += U32(i);
    }
    return ChunkBytes(kBinMesh, body, stamp);
}

std::string WriteSkin(const SkinSpec& k, std::uint32_t stamp) {
    std::string body{static_cast<char>(k.bones), static_cast<char>(k.early ? 0 : k.bones), 4, 0};
    if (!k.early)
        for (std::uint32_t b = 0; b < k.bones; ++b) body += static_cast<char>(b);
    for (const auto& ix : k.indices)
        for (std::uint8_t i : ix) body += static_cast<char>(i);
    for (const auto& w : k.weights)
        for (float f : w) body += F32(f);
    for (const auto& m : k.inverseBind) {
        if (k.early) body += U32(0xDEADDEAD);
        for (int r = 0; r < 4; ++r) body += F32(m[r * 3]) + F32(m[r * 3 + 1]) + F32(m[r * 3 + 2]) + F32(r == 3 ? 1 : 0);
    }
    if (!k.early) body += U32(0) + U32(0) + U32(0);  // no split data
    return ChunkBytes(kSkin, body, stamp);
}

std::string WriteHAnim(std::int32_t id, const std::vector<std::int32_t>& nodes, std::uint32_t stamp) {
    std::string body = U32(0x100) + U32(static_cast<std::uint32_t>(id)) + U32(static_cast<std::uint32_t>(nodes.size()));
    if (!nodes.empty()) {
        body += U32(0) + U32(36);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            body += U32(static_cast<std::uint32_t>(nodes[i])) + U32(static_cast<std::uint32_t>(i)) + U32(0);
    }
    return ChunkBytes(kHAnim, body, stamp);
}

}  // namespace

std::array<float, 12> InverseRigid(const std::array<float, 12>& m) {
    // The rotation's inverse is its transpose; the position goes back through it.
    std::array<float, 12> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i * 3 + j] = m[j * 3 + i];
    const Vec3 p = TransformNormal(r, {m[9], m[10], m[11]});
    r[9] = -p.x;
    r[10] = -p.y;
    r[11] = -p.z;
    return r;
}

std::string WriteGeometry(const GeometrySpec& g, std::uint32_t stamp, bool unknown) {
    const std::uint32_t nv = static_cast<std::uint32_t>(g.vertices.size());
    const std::uint32_t nt = g.storeTriangles ? static_cast<std::uint32_t>(g.triangles.size()) : 0;
    std::uint32_t flags = g.flags;
    if (!g.texCoords.empty()) flags |= kTextured;
    if (!g.prelit.empty()) flags |= kPrelit;
    if (!g.normals.empty()) flags |= kNormals;
    std::string st = U32(flags) + U32(nt) + U32(nv) + U32(1);
    if (VersionOf(stamp) < 0x34000) st += F32(1) + F32(1) + F32(1);
    if (!(flags & kNative)) {
        for (const Rgba& c : g.prelit)
            st += std::string{static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b),
                              static_cast<char>(c.a)};
        for (const TexCoord& uv : g.texCoords) st += F32(uv.u) + F32(uv.v);
        if (g.storeTriangles)
            for (const Triangle& t : g.triangles) st += U16(t.v[1]) + U16(t.v[0]) + U16(t.material) + U16(t.v[2]);
    }
    st += F32(0) + F32(0) + F32(0.5f) + F32(1);  // bounding sphere
    const bool positions = !(flags & kNative);
    st += U32(positions ? 1 : 0) + U32(positions && !g.normals.empty() ? 1 : 0);
    if (positions) {
        for (const Vec3& v : g.vertices) st += Vec(v);
        for (const Vec3& n : g.normals) st += Vec(n);
    }
    std::string matList = U32(static_cast<std::uint32_t>(g.materials.size()));
    for (std::size_t i = 0; i < g.materials.size(); ++i) matList += U32(0xFFFFFFFF);
    std::string mats = ChunkBytes(kStruct, matList, stamp);
    for (const Material& m : g.materials) mats += WriteMaterial(m, stamp, unknown);
    std::string ext;
    if (g.binMesh) ext += WriteBinMesh(g, stamp);
    if (g.skinData.bones > 0) ext += WriteSkin(g.skinData, stamp);
    else if (g.skin) ext += ChunkBytes(kSkin, std::string(16, '\0'), stamp);
    std::string body = ChunkBytes(kStruct, st, stamp);
    if (unknown) body += Unknown(stamp);
    body += ChunkBytes(kMaterialList, mats, stamp) + Extension(ext, stamp, unknown);
    return ChunkBytes(kGeometry, body, stamp);
}

std::string WriteClump(const ClumpSpec& c) {
    const std::uint32_t stamp = c.stamp;
    const bool unknown = c.unknownChunks;
    std::vector<Atomic> atomics = c.atomics;
    if (atomics.empty())
        for (std::size_t i = 0; i < c.geometries.size(); ++i) atomics.push_back({0, static_cast<std::int32_t>(i)});
    std::string st = U32(static_cast<std::uint32_t>(atomics.size()));
    if (VersionOf(stamp) > 0x33000) st += U32(0) + U32(0);
    std::string frames = U32(static_cast<std::uint32_t>(c.frames.size()));
    for (const Frame& f : c.frames) {
        for (float r : f.rotation) frames += F32(r);
        frames += Vec(f.position) + U32(static_cast<std::uint32_t>(f.parent)) + U32(0);
    }
    std::string frameList = ChunkBytes(kStruct, frames, stamp);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        std::string ext = ChunkBytes(kFrameName, "frame" + std::to_string(i), stamp);
        const std::int32_t id = i < c.boneIds.size() ? c.boneIds[i] : -1;
        const bool holder = !c.hierarchy.empty() && i == c.hierarchyFrame;
        if (id >= 0 || holder) ext += WriteHAnim(id, holder ? c.hierarchy : std::vector<std::int32_t>{}, stamp);
        frameList += Extension(ext, stamp, unknown);
    }
    std::string geoList = ChunkBytes(kStruct, U32(static_cast<std::uint32_t>(c.geometries.size())), stamp);
    for (const GeometrySpec& g : c.geometries) geoList += WriteGeometry(g, stamp, unknown);
    std::string body = ChunkBytes(kStruct, st, stamp);
    if (unknown) body += Unknown(stamp);
    body += ChunkBytes(kFrameList, frameList, stamp) + ChunkBytes(kGeometryList, geoList, stamp);
    for (const Atomic& a : atomics) {
        const std::string as = U32(static_cast<std::uint32_t>(a.frame)) + U32(static_cast<std::uint32_t>(a.geometry)) +
                               U32(5) + U32(0);
        body += ChunkBytes(kAtomic, ChunkBytes(kStruct, as, stamp) + Extension("", stamp, unknown), stamp);
    }
    body += Extension("", stamp, unknown);
    return ChunkBytes(kClump, body, stamp);
}

std::string WriteModel(const std::vector<ClumpSpec>& clumps) {
    std::string out;
    for (const ClumpSpec& c : clumps) out += WriteClump(c);
    return out;
}

std::string WriteTextureNative(const TextureSpec& t, std::uint32_t stamp, bool unknown) {
    std::string st = U32(t.platform) + U32(0x1106);
    std::string name = t.name, mask = t.mask;
    name.resize(32, '\0');
    mask.resize(32, '\0');
    st += name + mask + U32(t.rasterFormat) + U32(t.hasAlpha ? 1 : 0);
    st += U16(static_cast<std::uint16_t>(t.width)) + U16(static_cast<std::uint16_t>(t.height));
    st += std::string{static_cast<char>(t.depth), static_cast<char>(t.levels.size()), 4, static_cast<char>(t.compression)};
    st += t.palette;
    for (const std::string& level : t.levels) st += U32(static_cast<std::uint32_t>(level.size())) + level;
    std::string body = ChunkBytes(kStruct, st, stamp);
    if (unknown) body += Unknown(stamp);
    body += Extension("", stamp, unknown);
    return ChunkBytes(kTextureNative, body, stamp);
}

std::string WriteTextureDictionary(const std::vector<TextureSpec>& textures, std::uint32_t stamp, bool unknown) {
    std::string body = ChunkBytes(kStruct, U16(static_cast<std::uint16_t>(textures.size())) + U16(0), stamp);
    if (unknown) body += Unknown(stamp);
    for (const TextureSpec& t : textures) body += WriteTextureNative(t, stamp, unknown);
    body += Extension("", stamp, unknown);
    return ChunkBytes(kTextureDictionary, body, stamp);
}

TextureSpec EncodeTexture(const std::string& name, std::uint32_t format, int width, int height,
                          const std::vector<std::uint8_t>& rgba, int padRowTo) {
    TextureSpec t;
    t.name = name;
    t.rasterFormat = format;
    t.width = width;
    t.height = height;
    const bool pal8 = format & kPalette8, pal4 = format & kPalette4;
    const std::uint32_t base = format & kFormatMask;
    std::vector<std::uint32_t> colours;  // palette entries, RGBA packed
    std::string level;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
            if (pal8 || pal4) {
                const std::uint32_t key = r | g << 8 | b << 16 | a << 24;
                auto it = std::find(colours.begin(), colours.end(), key);
                if (it == colours.end()) {
                    colours.push_back(key);
                    it = colours.end() - 1;
                }
                row += static_cast<char>(it - colours.begin());
                continue;
            }
            switch (base) {
                case kFormat8888: row += std::string{char(b), char(g), char(r), char(a)}; break;
                case kFormat888: row += std::string{char(b), char(g), char(r), char(0x7F)}; break;
                case kFormatLum8: row += char(r); break;
                case kFormat565: row += U16(static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))); break;
                case kFormat1555:
                    row += U16(static_cast<std::uint16_t>((a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
                    break;
                case kFormat555: row += U16(static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))); break;
                case kFormat4444: row += U16(static_cast<std::uint16_t>((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4))); break;
                default: throw std::invalid_argument("no encoder for this raster format");
            }
        }
        if (padRowTo > 0 && static_cast<int>(row.size()) < padRowTo) row.resize(static_cast<std::size_t>(padRowTo), '\0');
        level += row;
    }
    if (pal8 || pal4) {
        const std::size_t entries = pal8 ? 256 : 32;
        if (colours.size() > (pal8 ? 256u : 16u)) throw std::invalid_argument("too many colours for a palette");
        colours.resize(entries, 0);
        for (std::uint32_t c : colours) t.palette += U32(c);
        t.depth = pal8 ? 8 : 4;
    } else {
        t.depth = (base == kFormat8888 || base == kFormat888) ? 32 : base == kFormatLum8 ? 8 : 16;
    }
    t.hasAlpha = base == kFormat8888 || base == kFormat1555 || base == kFormat4444;
    t.levels.push_back(level);
    return t;
}

TextureSpec DxtTexture(const std::string& name, int compression, int width, int height, std::string blocks) {
    TextureSpec t;
    t.name = name;
    t.rasterFormat = compression == 1 ? kFormat565 : kFormat4444;
    t.compression = compression;
    t.width = width;
    t.height = height;
    t.depth = 16;
    t.hasAlpha = compression != 1;
    t.levels.push_back(std::move(blocks));
    return t;
}

std::string DecodeDxtTruncating(int compression, int width, int height, std::string_view blocks) {
    std::string out(static_cast<std::size_t>(width) * height * 4, '\0');
    const int bw = (width + 3) / 4, bh = (height + 3) / 4;
    const std::size_t blockSize = compression == 1 ? 8 : 16;
    if (blocks.size() < static_cast<std::size_t>(bw) * bh * blockSize) throw std::invalid_argument("too few blocks");
    auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(blocks[i])); };
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            const std::size_t at = (static_cast<std::size_t>(by) * bw + bx) * blockSize;
            const std::size_t colour = at + (compression == 1 ? 0 : 8);
            const unsigned c0 = byte(colour) | byte(colour + 1) << 8, c1 = byte(colour + 2) | byte(colour + 3) << 8;
            unsigned c[4][4];
            for (int k = 0; k < 2; ++k) {
                const unsigned v = k ? c1 : c0;
                c[k][0] = ((v >> 11) & 0x1F) * 0xFF / 0x1F;
                c[k][1] = ((v >> 5) & 0x3F) * 0xFF / 0x3F;
                c[k][2] = (v & 0x1F) * 0xFF / 0x1F;
                c[k][3] = 0xFF;
            }
            const bool four = compression != 1 || c0 > c1;
            for (int ch = 0; ch < 3; ++ch) {
                c[2][ch] = four ? (2 * c[0][ch] + c[1][ch]) / 3 : (c[0][ch] + c[1][ch]) / 2;
                c[3][ch] = four ? (c[0][ch] + 2 * c[1][ch]) / 3 : 0;
            }
            c[2][3] = 0xFF;
            c[3][3] = four ? 0xFF : 0;
            const std::uint32_t indexes = byte(colour + 4) | byte(colour + 5) << 8 | byte(colour + 6) << 16 |
                                          static_cast<std::uint32_t>(byte(colour + 7)) << 24;
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x >= width || y >= height) continue;
                const unsigned* px = c[(indexes >> (2 * i)) & 3];
                unsigned alpha = px[3];
                if (compression != 1) alpha = ((byte(at + i / 2) >> ((i % 2) * 4)) & 0xF) * 17;
                char* o = &out[(static_cast<std::size_t>(y) * width + x) * 4];
                o[0] = static_cast<char>(px[2]);
                o[1] = static_cast<char>(px[1]);
                o[2] = static_cast<char>(px[0]);
                o[3] = static_cast<char>(alpha);
            }
        }
    return out;
}

std::string SomeDxtBlocks(int compression, int width, int height, std::uint32_t seed) {
    const std::size_t blocks = static_cast<std::size_t>((width + 3) / 4) * ((height + 3) / 4);
    std::uint32_t s = seed * 2654435761u + 12345;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    std::string out;
    for (std::size_t b = 0; b < blocks; ++b) {
        if (compression != 1) out += U32(next()) + U32(next());  // DXT3's sixteen 4-bit alphas
        std::uint16_t c0 = static_cast<std::uint16_t>(next()), c1 = static_cast<std::uint16_t>(next());
        // Every other block of DXT1 in its three-colour mode, with a see-through texel.
        if (compression == 1 && (b % 2 == 1) == (c0 > c1)) std::swap(c0, c1);
        out += U16(c0) + U16(c1) + U32(next());
    }
    return out;
}

GeometrySpec Quad(const Material& material, float y, float halfWidth, float z0, float z1, float centreX) {
    GeometrySpec g;
    // Seen from the front, screen left is +X: the texture's left edge goes there.
    const float left = centreX + halfWidth, right = centreX - halfWidth;
    g.vertices = {{left, y, z0}, {right, y, z0}, {right, y, z1}, {left, y, z1}};
    g.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    // v runs down the texture: its top row at the quad's top.
    g.texCoords = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    g.triangles = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
    g.materials = {material};
    return g;
}

GeometrySpec Cube(const std::vector<Material>& faces, Vec3 c) {
    GeometrySpec g;
    const Vec3 normals[6] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        const Vec3 n = normals[f];
        // Two axes across the face.
        const Vec3 a = std::fabs(n.z) > 0 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
        const Vec3 b = {n.y * a.z - n.z * a.y, n.z * a.x - n.x * a.z, n.x * a.y - n.y * a.x};
        const auto base = static_cast<std::uint16_t>(g.vertices.size());
        for (auto [s, t] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
            g.vertices.push_back({c.x + 0.5f * (n.x + s * a.x + t * b.x), c.y + 0.5f * (n.y + s * a.y + t * b.y),
                                  c.z + 0.5f * (n.z + s * a.z + t * b.z)});
            g.normals.push_back(n);
        }
        const auto m = static_cast<std::uint16_t>(std::min<std::size_t>(f, faces.size() - 1));
        g.triangles.push_back({{base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)}, m});
        g.triangles.push_back({{base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)}, m});
    }
    g.materials = faces;
    return g;
}

GeometrySpec PedShape(int triangles, const std::string& texture) {
    // A tube of `around` segments and `rows` rings: 2 * around * rows triangles.
    const int around = 20;
    const int rows = std::max(1, triangles / (2 * around));
    GeometrySpec g;
    for (int r = 0; r <= rows; ++r) {
        const float z = 1.8f * static_cast<float>(r) / static_cast<float>(rows);
        // Narrow at the feet and neck, like a figure.
        const float radius = 0.12f + 0.15f * std::sin(3.14159f * z / 1.8f);
        for (int k = 0; k <= around; ++k) {
            const float a = 2 * 3.14159265f * static_cast<float>(k) / static_cast<float>(around);
            g.vertices.push_back({radius * std::cos(a), radius * std::sin(a), z});
            g.normals.push_back({std::cos(a), std::sin(a), 0});
            g.texCoords.push_back({static_cast<float>(k) / around, 1.0f - z / 1.8f});
        }
    }
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < around; ++k) {
            const auto i = static_cast<std::uint16_t>(r * (around + 1) + k);
            const auto j = static_cast<std::uint16_t>(i + around + 1);
            g.triangles.push_back({{i, static_cast<std::uint16_t>(i + 1), j}, 0});
            g.triangles.push_back({{static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(j + 1), j}, 0});
        }
    g.materials = {Material{{255, 255, 255, 255}, texture, ""}};
    g.binMesh = true;
    return g;
}

TextureSpec PedTexture(const std::string& name, int size) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            const int cell = (x / 16 + y / 16) % 4;
            p[0] = static_cast<std::uint8_t>(40 + 60 * cell);
            p[1] = static_cast<std::uint8_t>(200 - 40 * cell);
            p[2] = static_cast<std::uint8_t>(80 + (y * 2) % 64);
            p[3] = 255;
        }
    return EncodeTexture(name, kFormat8888 | kPalette8, size, size, rgba);
}

std::vector<HostileFiles> HostileShapes() {
    const Material plain{{200, 200, 200, 255}, "", ""};
    const std::string quadTextures = WriteTextureDictionary({PedTexture("skin", 16)});
    // A fan of vertices around the picture, so strips and lists cover most of it.
    auto wide = [](std::size_t n) {
        GeometrySpec g;
        for (std::size_t i = 0; i < n; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
            g.vertices.push_back({std::cos(a), 0, std::sin(a)});
        }
        return g;
    };
    auto shared = [](GeometrySpec g, std::size_t atomics) {
        ClumpSpec c;
        c.geometries = {std::move(g)};
        c.atomics.assign(atomics, Atomic{0, 0});
        return WriteModel({c});
    };

    GeometrySpec strips = wide(1000);
    strips.materials = {plain};
    strips.binMesh = true;
    strips.binMeshStrips = true;
    strips.storeTriangles = false;
    strips.flags |= kTriStrip;
    for (std::uint32_t i = 0; i < 400000; ++i) strips.strip.push_back((i * 7) % 1000);

    GeometrySpec list = wide(1000);
    list.materials = {plain};
    for (std::uint32_t i = 0; i < 100000; ++i)
        list.triangles.push_back({{static_cast<std::uint16_t>(i % 1000), static_cast<std::uint16_t>((i + 333) % 1000),
                                   static_cast<std::uint16_t>((i + 666) % 1000)}, 0});

    GeometrySpec full = wide(3);
    full.materials = {plain};
    full.triangles.assign(1000000, Triangle{{0, 1, 2}, 0});

    GeometrySpec named = Quad(Material{{255, 255, 255, 255}, "t65534", ""});
    for (std::uint16_t i = 0; i < 20000; ++i) named.triangles.push_back({{0, 1, 2}, 0});
    std::vector<TextureSpec> many;
    for (int i = 0; i < 65535; ++i) {
        TextureSpec t;
        t.name = "t" + std::to_string(i);
        t.levels = {std::string(64, '\x7F')};
        many.push_back(std::move(t));
    }

    return {
        {"4,000 atomics sharing one geometry of 400,000 strip indices", shared(strips, 4000), quadTextures},
        {"1,000 atomics x 100,000 triangles", shared(list, 1000), quadTextures},
        {"1 million triangles over the whole picture", shared(full, 1), quadTextures},
        {"65,535 textures looked up by 20,000 triangles", shared(named, 1), WriteTextureDictionary(many)},
    };
}

namespace {
bool IsContainer(std::uint32_t type) {
    switch (type) {
        case kClump: case kFrameList: case kGeometryList: case kGeometry: case kMaterialList: case kMaterial:
        case kTexture: case kExtension: case kAtomic: case kTextureDictionary: case kTextureNative:
            return true;
        default:
            return false;
    }
}
void Walk(std::string_view bytes, std::size_t base, int depth, std::vector<std::size_t>& out) {
    std::size_t pos = 0;
    while (bytes.size() - pos >= 12) {
        Cursor c(bytes.substr(pos));
        const rw::Chunk ch = c.NextChunk();
        if (depth > 0) out.push_back(base + pos);
        const std::size_t bodyAt = pos + 12;
        if (IsContainer(ch.type)) Walk(ch.body, base + bodyAt, depth + 1, out);
        pos = bodyAt + ch.body.size();
        if (depth > 0) out.push_back(base + pos);
    }
}
}  // namespace

ClumpSpec SkinnedPed(const Material& bodyMaterial, const Material& headMaterial) {
    // Box of the given half sizes, its bottom at z0.
    auto box = [](const Material& m, float hx, float hy, float z0, float hz) {
        GeometrySpec g = Cube(std::vector<Material>(6, m));
        for (Vec3& v : g.vertices) v = {v.x * 2 * hx, v.y * 2 * hy, z0 + v.z * 2 * hz};
        return g;
    };
    GeometrySpec g = box(bodyMaterial, 0.25f, 0.15f, 0, 0.6f);
    const GeometrySpec head = box(headMaterial, 0.15f, 0.15f, 1.2f, 0.15f);
    const auto base = static_cast<std::uint16_t>(g.vertices.size());
    const auto materials = static_cast<std::uint16_t>(g.materials.size());
    g.vertices.insert(g.vertices.end(), head.vertices.begin(), head.vertices.end());
    g.normals.insert(g.normals.end(), head.normals.begin(), head.normals.end());
    g.materials.insert(g.materials.end(), head.materials.begin(), head.materials.end());
    for (Triangle t : head.triangles) {
        for (auto& v : t.v) v = static_cast<std::uint16_t>(v + base);
        t.material = static_cast<std::uint16_t>(t.material + materials);
        g.triangles.push_back(t);
    }

    ClumpSpec c;
    Frame root, pelvis, neck;
    root.rotation = {1, 0, 0, 0, 0, -1, 0, 1, 0};  // -90 degrees about X: up becomes -Z, at becomes +Y
    pelvis.parent = 0;
    pelvis.position = {0, -0.9f, 0};  // 0.9 up, in the turned root's terms
    neck.parent = 1;
    neck.position = {0, -0.5f, 0};
    c.frames = {root, pelvis, neck};
    c.boneIds = {10, 20, 30};
    c.hierarchy = {10, 20, 30};
    c.geometries = {g};
    c.atomics = {{0, 0}};

    rw::Clump shape;
    shape.frames = c.frames;
    const auto rest = FramesToClump(shape);
    auto bound = rest;
    bound[2][11] -= 0.3f;  // the head was bound lower than its frame rests
    SkinSpec& k = c.geometries[0].skinData;
    k.bones = 3;
    for (const auto& m : bound) k.inverseBind.push_back(InverseRigid(m));
    for (std::size_t v = 0; v < g.vertices.size(); ++v) {
        // The head's vertices shared between two weights of its bone, as exporters split them.
        k.indices.push_back(v < base ? std::array<std::uint8_t, 4>{1, 0, 0, 0} : std::array<std::uint8_t, 4>{2, 2, 0, 0});
        k.weights.push_back(v < base ? std::array<float, 4>{1, 0, 0, 0} : std::array<float, 4>{0.75f, 0.25f, 0, 0});
    }
    return c;
}

std::vector<std::size_t> InnerChunkBoundaries(std::string_view bytes) {
    std::vector<std::size_t> out;
    Walk(bytes, 0, 0, out);
    // Between top-level chunks a file may end whole.
    std::vector<std::size_t> top;
    for (std::size_t pos = 0; bytes.size() - pos >= 12;) {
        Cursor c(bytes.substr(pos));
        pos += 12 + c.NextChunk().body.size();
        top.push_back(pos);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    std::erase_if(out, [&](std::size_t p) {
        return p == 0 || p >= bytes.size() || std::find(top.begin(), top.end(), p) != top.end();
    });
    return out;
}

}  // namespace kerb::rwtest
