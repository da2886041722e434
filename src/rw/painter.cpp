#include "rw/painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "rw/budget.h"

namespace kerb::rw {

namespace {

struct ScreenVertex {
    float x, y, depth;  // pixels of the supersampled picture; larger depth is nearer
    float u, v;
    float r, g, b, a;   // 0..1: light, material and prelit colour
};

struct Job {
    ScreenVertex v[3];
    const RgbaImage* texture;  // null: colour alone
};

struct WorldTriangle {
    Vec3 p[3];
    Vec3 n[3];
    bool hasNormals;
    TexCoord uv[3];
    Rgba tint[3];  // material colour times prelit colour
    bool lit;
    const RgbaImage* texture;
};

// As std::min({a, b, c}) and std::max({a, b, c}): the first of equal ones.
float Min3(float a, float b, float c) { return std::min(a, std::min(b, c)); }
float Max3(float a, float b, float c) { return std::max(a, std::max(b, c)); }

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3 Normalized(Vec3 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(len > 0) || !std::isfinite(len)) return {0, 1, 0};
    return {v.x / len, v.y / len, v.z / len};
}

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// One triangle list per geometry and its materials' textures, made when its
// first atomic is drawn and shared by the others.
class GeometryLists {
public:
    GeometryLists(const Clump& clump, const TextureIndex& textures)
        : clump_(clump), textures_(textures), lists_(clump.geometries.size()) {}

    struct List {
        bool made = false;
        std::vector<Triangle> triangles;
        std::vector<const RgbaImage*> textures;  // per material; null when untextured or missing
    };

    const List& Of(std::size_t geometry) {
        List& l = lists_.at(geometry);
        if (l.made) return l;
        const Geometry& g = clump_.geometries[geometry];
        l.triangles = g.DrawTriangles();
        l.textures.reserve(g.materials.size());
        for (const Material& m : g.materials) {
            const Texture* tex = m.texture.empty() ? nullptr : textures_.Find(m.texture);
            l.textures.push_back(tex ? &tex->image : nullptr);
        }
        l.made = true;
        return l;
    }

private:
    const Clump& clump_;
    const TextureIndex& textures_;
    std::vector<List> lists_;
};

// The triangles every atomic draws; more than the bound is refused before any is made.
std::size_t DrawnTriangles(const Model& model) {
    std::uint64_t n = 0;
    for (const Clump& clump : model.clumps)
        for (const Atomic& atomic : clump.atomics)
            n += clump.geometries.at(static_cast<std::size_t>(atomic.geometry)).DrawTriangleBound();
    if (n > kMaxDrawnTriangles)
        throw CannotRead("the model file: its atomics draw " + BeyondBound(n, "triangles", kMaxDrawnTriangles));
    return static_cast<std::size_t>(n);
}

std::vector<WorldTriangle> Collect(const Model& model, const TextureDictionary& textures) {
    std::vector<WorldTriangle> out;
    out.reserve(DrawnTriangles(model));
    const TextureIndex index(textures);
    for (const Clump& clump : model.clumps) {
        const auto frames = FramesToClump(clump);
        GeometryLists lists(clump, index);
        for (const Atomic& atomic : clump.atomics) {
            const Geometry& g = clump.geometries.at(static_cast<std::size_t>(atomic.geometry));
            const GeometryLists::List& list = lists.Of(static_cast<std::size_t>(atomic.geometry));
            // A skinned ped in its bind pose, a segmented one through its frames.
            const PosedGeometry posed = Pose(clump, atomic, frames);
            const bool hasNormals = !posed.normals.empty();
            // Each vertex's unit normal once, however many triangles share it.
            std::vector<Vec3> normals(posed.normals.size());
            for (std::size_t i = 0; i < normals.size(); ++i) normals[i] = Normalized(posed.normals[i]);
            const bool hasUv = g.texCoords.size() == g.vertices.size();
            const bool hasPrelit = g.prelit.size() == g.vertices.size();
            // Geometry without the light flag shows its prelit colours as they are.
            const bool lit = (g.flags & kLight) || !hasPrelit;
            const bool modulate = (g.flags & kModulateColor) != 0;
            for (const Triangle& t : list.triangles) {
                WorldTriangle w{};
                const Material* mat = t.material < g.materials.size() ? &g.materials[t.material] : nullptr;
                w.texture = mat && hasUv ? list.textures[t.material] : nullptr;
                // Material colour counts on untextured surfaces, and on textured ones when the geometry says so.
                const Rgba matColor = mat && (modulate || !w.texture) ? mat->color : Rgba{};
                bool ok = true;
                for (int k = 0; k < 3; ++k) {
                    const std::size_t i = t.v[k];
                    w.p[k] = posed.vertices[i];
                    ok = ok && Finite(w.p[k]);
                    if (hasNormals) w.n[k] = normals[i];
                    if (hasUv) w.uv[k] = g.texCoords[i];
                    Rgba c = matColor;
                    if (hasPrelit) {
                        const Rgba& p = g.prelit[i];
                        c = {static_cast<std::uint8_t>(c.r * p.r / 255), static_cast<std::uint8_t>(c.g * p.g / 255),
                             static_cast<std::uint8_t>(c.b * p.b / 255), static_cast<std::uint8_t>(c.a * p.a / 255)};
                    }
                    w.tint[k] = c;
                }
                w.hasNormals = hasNormals;
                w.lit = lit;
                if (ok) out.push_back(w);
            }
        }
    }
    return out;
}

// The supersampled picture: each sample's depth (larger is nearer) and its
// colour as 8-bit levels. Coverage, depth, texture coordinates and the alpha
// test need floats; a colour does not, once it is known.
struct Samples {
    int width = 0, height = 0;
    std::vector<float> depth;         // -infinity where nothing is drawn
    std::vector<std::uint8_t> color;  // R, G, B; white where nothing is drawn

    Samples(int w, int h)
        : width(w),
          height(h),
          depth(static_cast<std::size_t>(w) * h, -std::numeric_limits<float>::infinity()),
          color(static_cast<std::size_t>(w) * h * 3, 255) {}
};

// The nearest level to a colour of 0..1.
std::uint8_t Level(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// k / 255.0f for every level k, looked up instead of divided.
constexpr std::array<float, 256> kUnit = [] {
    std::array<float, 256> t{};
    for (int k = 0; k < 256; ++k) t[static_cast<std::size_t>(k)] = static_cast<float>(k) / 255.0f;
    return t;
}();

// The texel a coordinate falls in, the texture repeating: its fraction t - floor(t)
// of n texels, without the library's floor. Beyond 2^23 every float is whole
// (fraction 0); so is what is not finite.
int Wrap(float t, int n) {
    if (t >= 0.0f && t < 1.0f) return std::min(static_cast<int>(t * static_cast<float>(n)), n - 1);
    if (!(std::fabs(t) < 8388608.0f)) return 0;
    float whole = static_cast<float>(static_cast<int>(t));
    if (whole > t) whole -= 1.0f;
    return std::min(static_cast<int>((t - whole) * static_cast<float>(n)), n - 1);
}

// floor(v) and ceil(v) held to 0..hi, for the finite coordinates of a triangle's box.
int FloorIn(float v, int hi) {
    if (!(v > 0)) return 0;
    return v >= static_cast<float>(hi) ? hi : static_cast<int>(v);
}
int CeilIn(float v, int hi) {
    if (!(v > 0)) return 0;
    if (v >= static_cast<float>(hi)) return hi;
    const int whole = static_cast<int>(v);
    return static_cast<float>(whole) < v ? whole + 1 : whole;
}

void Raster(const Job& job, Samples& out) {
    const int width = out.width, height = out.height;
    const ScreenVertex& a = job.v[0];
    const ScreenVertex& b = job.v[1];
    const ScreenVertex& c = job.v[2];
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(std::fabs(area) > 1e-12f)) return;
    const int x0 = FloorIn(Min3(a.x, b.x, c.x), width), x1 = CeilIn(Max3(a.x, b.x, c.x), width);
    const int y0 = FloorIn(Min3(a.y, b.y, c.y), height), y1 = CeilIn(Max3(a.y, b.y, c.y), height);
    const float inv = 1.0f / area;
    const RgbaImage* tex = job.texture;
    // Opaque corners: the weights sum to 1 within a few ulps, so the alpha
    // test passes untextured and, textured, exactly where the texel's alpha is
    // 128 or more (127/255 and 128/255 lie far further from 0.5 than that).
    const bool opaque = a.a == 1.0f && b.a == 1.0f && c.a == 1.0f;
    // Barycentric weights as linear functions of the sample centre, stepped along each row.
    const float a0x = -(c.y - b.y) * inv, a0y = (c.x - b.x) * inv;
    const float a1x = -(a.y - c.y) * inv, a1y = (a.x - c.x) * inv;
    const float o0 = ((b.x) * (c.y) - (b.y) * (c.x)) * inv;
    const float o1 = ((c.x) * (a.y) - (c.y) * (a.x)) * inv;
    for (int y = y0; y < y1; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        const float px0 = static_cast<float>(x0) + 0.5f;
        float w0 = o0 + a0x * px0 + a0y * py;
        float w1 = o1 + a1x * px0 + a1y * py;
        float* depthRow = &out.depth[static_cast<std::size_t>(y) * width];
        std::uint8_t* colorRow = &out.color[static_cast<std::size_t>(y) * width * 3];
        for (int x = x0; x < x1; ++x, w0 += a0x, w1 += a1x) {
            const float w2 = 1.0f - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            const float z = w0 * a.depth + w1 * b.depth + w2 * c.depth;
            if (!(z > depthRow[x])) continue;
            float r = w0 * a.r + w1 * b.r + w2 * c.r;
            float g = w0 * a.g + w1 * b.g + w2 * c.g;
            float bl = w0 * a.b + w1 * b.b + w2 * c.b;
            if (tex) {
                const float u = w0 * a.u + w1 * b.u + w2 * c.u;
                const float v = w0 * a.v + w1 * b.v + w2 * c.v;
                const std::uint8_t* texel =
                    &tex->pixels[(static_cast<std::size_t>(Wrap(v, tex->height)) * tex->width + Wrap(u, tex->width)) * 4];
                // Alpha test: see-through texels leave what lies behind.
                if (opaque ? texel[3] < 128 : (w0 * a.a + w1 * b.a + w2 * c.a) * kUnit[texel[3]] < 0.5f) continue;
                r *= kUnit[texel[0]];
                g *= kUnit[texel[1]];
                bl *= kUnit[texel[2]];
            } else if (!opaque && w0 * a.a + w1 * b.a + w2 * c.a < 0.5f) {
                continue;
            }
            depthRow[x] = z;
            colorRow[x * 3] = Level(r);
            colorRow[x * 3 + 1] = Level(g);
            colorRow[x * 3 + 2] = Level(bl);
        }
    }
}

}  // namespace

RgbImage PaintPreview(const Model& model, const TextureDictionary& textures, const PaintOptions& o) {
    const std::vector<WorldTriangle> tris = Collect(model, textures);
    if (tris.empty()) throw CannotRead("the model file: it holds no triangles to draw");

    // Front view: the camera on the +Y side looking back, Z up, so screen right is -X.
    float qmin = std::numeric_limits<float>::max(), qmax = -qmin, zmin = qmin, zmax = -qmin;
    for (const WorldTriangle& t : tris)
        for (const Vec3& p : t.p) {
            qmin = std::min(qmin, -p.x);
            qmax = std::max(qmax, -p.x);
            zmin = std::min(zmin, p.z);
            zmax = std::max(zmax, p.z);
        }
    const int ss = std::max(1, o.supersample);
    const int W = o.width * ss, H = o.height * ss;
    const float availW = static_cast<float>(std::max(1, (o.width - 2 * o.margin) * ss));
    const float availH = static_cast<float>(std::max(1, (o.height - 2 * o.margin) * ss));
    const float ex = qmax - qmin, ez = zmax - zmin;
    if (!std::isfinite(ex) || !std::isfinite(ez)) throw CannotRead("the model file: its vertices lie too far apart");
    float scale = 1.0f;
    if (ex > 0 && ez > 0) scale = std::min(availW / ex, availH / ez);
    else if (ex > 0) scale = availW / ex;
    else if (ez > 0) scale = availH / ez;
    if (!std::isfinite(scale) || !(scale > 0)) throw CannotRead("the model file: its vertices cannot be fitted");
    const float offX = (static_cast<float>(W) - ex * scale) / 2, offY = (static_cast<float>(H) - ez * scale) / 2;

    // What the rasteriser would visit, bounded before it starts: many large
    // triangles over one another cost as much as millions of small ones.
    std::uint64_t samples = 0;
    for (const WorldTriangle& t : tris) {
        const float x0 = Min3(-t.p[0].x, -t.p[1].x, -t.p[2].x), x1 = Max3(-t.p[0].x, -t.p[1].x, -t.p[2].x);
        const float z0 = Min3(t.p[0].z, t.p[1].z, t.p[2].z), z1 = Max3(t.p[0].z, t.p[1].z, t.p[2].z);
        const auto w = static_cast<std::uint64_t>(std::min<float>((x1 - x0) * scale + 2, static_cast<float>(W)));
        const auto h = static_cast<std::uint64_t>(std::min<float>((z1 - z0) * scale + 2, static_cast<float>(H)));
        samples += w * h;
    }
    if (samples > kMaxPaintedSamples)
        throw CannotRead("the model file: its triangles cover " +
                         BeyondBound(samples, "samples of the picture", kMaxPaintedSamples));

    const Vec3 light = Normalized({0.35f, 1.0f, 0.6f});
    Samples buffer(W, H);
    for (const WorldTriangle& t : tris) {
        Job job{};
        job.texture = t.texture;
        const Vec3 face = Normalized(Cross(Sub(t.p[1], t.p[0]), Sub(t.p[2], t.p[0])));
        for (int k = 0; k < 3; ++k) {
            ScreenVertex& v = job.v[k];
            v.x = offX + (-t.p[k].x - qmin) * scale;
            v.y = offY + (zmax - t.p[k].z) * scale;
            v.depth = t.p[k].y;
            v.u = t.uv[k].u;
            v.v = t.uv[k].v;
            // Lit from both sides: exported normals do not always face out.
            float l = 1.0f;
            if (t.lit) l = std::min(1.0f, o.ambient + o.diffuse * std::fabs(Dot(t.hasNormals ? t.n[k] : face, light)));
            v.r = l * t.tint[k].r / 255.0f;
            v.g = l * t.tint[k].g / 255.0f;
            v.b = l * t.tint[k].b / 255.0f;
            v.a = t.tint[k].a / 255.0f;
        }
        Raster(job, buffer);
    }

    // Box filter down to the picture, the levels' average rounded; untouched
    // samples keep the white ground.
    RgbImage img;
    img.width = o.width;
    img.height = o.height;
    img.pixels.resize(static_cast<std::size_t>(o.width) * o.height * 3);
    const unsigned n = static_cast<unsigned>(ss * ss);
    const std::size_t rowBytes = static_cast<std::size_t>(W) * 3;
    std::uint8_t* to = img.pixels.data();
    for (int y = 0; y < o.height; ++y) {
        const std::uint8_t* top = &buffer.color[static_cast<std::size_t>(y) * ss * rowBytes];
        if (ss == 2) {  // the default, in one pass over the two rows
            const std::uint8_t* bottom = top + rowBytes;
            for (int x = 0; x < o.width; ++x, top += 6, bottom += 6, to += 3) {
                to[0] = static_cast<std::uint8_t>((top[0] + top[3] + bottom[0] + bottom[3] + 2u) / 4);
                to[1] = static_cast<std::uint8_t>((top[1] + top[4] + bottom[1] + bottom[4] + 2u) / 4);
                to[2] = static_cast<std::uint8_t>((top[2] + top[5] + bottom[2] + bottom[5] + 2u) / 4);
            }
            continue;
        }
        for (int x = 0; x < o.width; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                unsigned sum = 0;
                for (int sy = 0; sy < ss; ++sy)
                    for (int sx = 0; sx < ss; ++sx) sum += top[sy * rowBytes + (static_cast<std::size_t>(x) * ss + sx) * 3 + ch];
                *to++ = static_cast<std::uint8_t>((sum + n / 2) / n);
            }
    }
    return img;
}

}  // namespace kerb::rw
