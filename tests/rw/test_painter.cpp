#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/textfile.h"
#include "rw/painter.h"
#include "rwwriter.h"

using namespace kerb::rw;
using namespace kerb::rwtest;

namespace {

struct Px {
    int r, g, b;
};
Px At(const RgbImage& img, int x, int y) {
    const std::uint8_t* p = img.At(x, y);
    return {p[0], p[1], p[2]};
}
bool Near(Px a, Px b, int tol = 6) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}
::testing::AssertionResult Is(const RgbImage& img, int x, int y, Px want) {
    const Px p = At(img, x, y);
    if (Near(p, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << "," << y << ") is " << p.r << "," << p.g << "," << p.b
                                         << ", not " << want.r << "," << want.g << "," << want.b;
}
const Px kWhite{255, 255, 255}, kRedPx{255, 0, 0}, kGreenPx{0, 255, 0}, kBluePx{0, 0, 255}, kYellowPx{255, 255, 0};

// Flat light, so colours come out as stored.
PaintOptions Flat() {
    PaintOptions o;
    o.ambient = 1;
    o.diffuse = 0;
    return o;
}

Model ModelOf(std::vector<GeometrySpec> geometries, std::vector<Frame> frames = {Frame{}}, std::vector<Atomic> atomics = {}) {
    ClumpSpec c;
    c.geometries = std::move(geometries);
    c.frames = std::move(frames);
    c.atomics = std::move(atomics);
    return ReadModel(WriteModel({c}));
}

Material Plain(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {{r, g, b, 255}, "", ""}; }

// 2 x 2: red, green over blue, yellow.
TextureDictionary Quadrants(std::uint8_t alphaOfGreen = 255) {
    const std::vector<std::uint8_t> px = {255, 0, 0, 255, 0, 255, 0, alphaOfGreen, 0, 0, 255, 255, 255, 255, 0, 255};
    return ReadTextureDictionary(WriteTextureDictionary({EncodeTexture("quadrants", kFormat8888, 2, 2, px)}));
}

// The rows and columns holding anything but the white ground.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Box Drawn(const RgbImage& img) {
    Box b;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (!Near(At(img, x, y), kWhite, 0)) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

}  // namespace

TEST(RwPainter, TexturedQuadShowsItsTextureTheRightWayRoundOnWhite) {
    const Model m = ModelOf({Quad({{255, 255, 255, 255}, "QUADRANTS", ""})});
    const RgbImage img = PaintPreview(m, Quadrants(), Flat());
    ASSERT_EQ(img.width, 75);
    ASSERT_EQ(img.height, 150);
    // The square is fitted to the width with a margin of 4 and centred in height.
    const Box b = Drawn(img);
    EXPECT_EQ(b.left, 4);
    EXPECT_EQ(b.right, 70);
    EXPECT_NEAR(b.top, 41, 1);
    EXPECT_NEAR(b.bottom, 108, 1);
    EXPECT_TRUE(Is(img, 20, 55, kRedPx));
    EXPECT_TRUE(Is(img, 55, 55, kGreenPx));
    EXPECT_TRUE(Is(img, 20, 95, kBluePx));
    EXPECT_TRUE(Is(img, 55, 95, kYellowPx));
    for (auto [x, y] : {std::pair{0, 0}, {74, 0}, {0, 149}, {74, 149}, {37, 20}, {37, 130}, {2, 75}})
        EXPECT_TRUE(Is(img, x, y, kWhite));
}

TEST(RwPainter, NearerSurfacesHideFartherOnesInEitherOrder) {
    const GeometrySpec back = Quad(Plain(255, 0, 0), 0.0f);
    const GeometrySpec front = Quad(Plain(0, 0, 255), 0.5f, 0.25f, 0.25f, 0.75f);
    for (bool frontFirst : {false, true}) {
        const Model m = frontFirst ? ModelOf({front, back}) : ModelOf({back, front});
        const RgbImage img = PaintPreview(m, {}, Flat());
        EXPECT_TRUE(Is(img, 37, 75, kBluePx)) << frontFirst;
        EXPECT_TRUE(Is(img, 8, 75, kRedPx)) << frontFirst;
        EXPECT_TRUE(Is(img, 37, 48, kRedPx)) << frontFirst;
    }
}

TEST(RwPainter, AlphaTestLetsWhatLiesBehindShowThrough) {
    // The textured quad in front, a blue one behind it: where the texture is see-through, blue.
    const GeometrySpec front = Quad({{255, 255, 255, 255}, "quadrants", ""}, 0.5f);
    const GeometrySpec back = Quad(Plain(0, 0, 255), 0.0f);
    const RgbImage img = PaintPreview(ModelOf({back, front}), Quadrants(0), Flat());
    EXPECT_TRUE(Is(img, 20, 55, kRedPx));
    EXPECT_TRUE(Is(img, 55, 55, kBluePx));
    // Alone, the see-through corner leaves the white ground.
    const RgbImage alone = PaintPreview(ModelOf({front}), Quadrants(0), Flat());
    EXPECT_TRUE(Is(alone, 55, 55, kWhite));
    EXPECT_TRUE(Is(alone, 55, 95, kYellowPx));
}

TEST(RwPainter, CubeShowsItsFrontFaceLitByTheLight) {
    // Faces +Y (front), -Y, +X, -X, +Z, -Z.
    const GeometrySpec cube = Cube({Plain(0, 200, 0), Plain(255, 0, 0), Plain(255, 0, 0), Plain(255, 0, 0),
                                    Plain(255, 0, 0), Plain(255, 0, 0)});
    const RgbImage img = PaintPreview(ModelOf({cube}), {});
    const Px c = At(img, 37, 75);
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.b, 0);
    // Lit but not beyond its colour, and darker than under full light.
    EXPECT_GT(c.g, 100);
    EXPECT_LT(c.g, 200);
    // Missing textures and untextured faces both draw in their colour; the flat light scale.
    const RgbImage flat = PaintPreview(ModelOf({cube}), {}, Flat());
    EXPECT_TRUE(Is(flat, 37, 75, {0, 200, 0}));
}

TEST(RwPainter, FramesPlaceTheAtomics) {
    // A red quad on the root, a blue one on a child frame 1 higher, and the red
    // one again 2 higher, turned a quarter about Z so it is edge-on from the front.
    Frame root, up, turned;
    up.parent = 0;
    up.position = {0, 0, 1};
    turned.parent = 0;
    turned.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    turned.position = {0, 0, 2};
    const Model m = ModelOf({Quad(Plain(255, 0, 0)), Quad(Plain(0, 0, 255))}, {root, up, turned},
                            {{0, 0}, {1, 1}, {2, 0}});
    const RgbImage img = PaintPreview(m, {}, Flat());
    // 1 wide and 3 high: fitted to the height; the edge-on quad counts for the fit but draws nothing.
    const Box b = Drawn(img);
    EXPECT_EQ(b.bottom, 145);
    EXPECT_NEAR(b.top, 51, 1);
    EXPECT_TRUE(Is(img, 37, 120, kRedPx));  // the root's, at the bottom
    EXPECT_TRUE(Is(img, 37, 75, kBluePx));  // the child's, above it
    EXPECT_TRUE(Is(img, 37, 30, kWhite));
}

TEST(RwPainter, PrelitColoursWithoutLightAndNothingToDraw) {
    GeometrySpec q = Quad(Plain(255, 255, 255));
    q.flags = kPositions;  // not lit
    q.normals.clear();
    q.prelit = {{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}};
    EXPECT_TRUE(Is(PaintPreview(ModelOf({q}), {}), 37, 75, kBluePx));

    GeometrySpec native = Quad(Plain(255, 0, 0));
    native.flags |= kNative;
    EXPECT_THROW(PaintPreview(ModelOf({native}), {}), CannotRead);
    EXPECT_THROW(PaintPreview(ModelOf({}), {}), CannotRead);
}

namespace {
// A segmented ped as the game's own are: parts on frames of their own, turned
// and moved by them, textured and lit.
Model SegmentedPed() {
    Frame root, body, head, arm;
    body.parent = 0;
    body.position = {0, 0, 0.9f};
    head.parent = 1;
    head.position = {0, 0.05f, 0.7f};
    arm.parent = 1;
    arm.rotation = {0.8660254f, 0, 0.5f, 0, 1, 0, -0.5f, 0, 0.8660254f};
    arm.position = {0.45f, 0, 0.3f};
    GeometrySpec legs = PedShape(120, "quadrants"), torso = Cube({Plain(200, 40, 40), Plain(40, 200, 40),
                                                                  Plain(40, 40, 200), Plain(200, 200, 40),
                                                                  Plain(200, 40, 200), Plain(40, 200, 200)}),
                 face = Quad(Material{{255, 255, 255, 255}, "quadrants", ""}, 0.3f, 0.2f, 0, 0.4f);
    ClumpSpec c;
    c.frames = {root, body, head, arm};
    c.geometries = {legs, torso, face};
    c.atomics = {{0, 0}, {1, 1}, {2, 2}, {3, 1}};
    return ReadModel(WriteModel({c}));
}

// Sine and cosine by polynomials of + and * alone: the same floats on every
// platform, where the C library's may differ in the last place (and a picture
// compared within one level would with it).
float Sine(float a) {
    while (a > 3.14159265f) a -= 6.2831853f;
    while (a < -3.14159265f) a += 6.2831853f;
    const float a2 = a * a;
    return a * (1 - a2 / 6 * (1 - a2 / 20 * (1 - a2 / 42 * (1 - a2 / 72 * (1 - a2 / 110)))));
}
float Cosine(float a) { return Sine(a + 1.5707963f); }

// A stock-shaped ped as the benchmarks draw it (a tube of about `triangles`
// triangles, 1.8 high, narrow at the feet and neck), of portable floats.
GeometrySpec TubePed(int triangles, const std::string& texture) {
    const int around = 20, rows = std::max(1, triangles / (2 * around));
    GeometrySpec g;
    for (int r = 0; r <= rows; ++r) {
        const float z = 1.8f * static_cast<float>(r) / static_cast<float>(rows);
        const float radius = 0.12f + 0.15f * Sine(3.14159f * z / 1.8f);
        for (int k = 0; k <= around; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(around);
            g.vertices.push_back({radius * Cosine(a), radius * Sine(a), z});
            g.normals.push_back({Cosine(a), Sine(a), 0});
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

// The skinned ped with its body textured: texture coordinates from its height and side.
Model TexturedSkinnedPed() {
    ClumpSpec c = SkinnedPed(Material{{255, 255, 255, 255}, "cop", ""}, Plain(0, 0, 255));
    GeometrySpec& g = c.geometries[0];
    for (const Vec3& v : g.vertices) g.texCoords.push_back({v.x * 1.7f + 0.5f, 1.0f - v.z / 1.2f});
    return ReadModel(WriteModel({c}));
}

// Edges that fall between pixels and between samples: slanted slivers, a fan
// of thin triangles, triangles smaller than a sample, prelit colours without
// light and a see-through texture over a lit quad, on a picture of odd size
// whose fit leaves fractional offsets.
Model SubPixelEdges() {
    GeometrySpec fan;
    fan.flags = kPositions | kPrelit;  // shown as prelit, not lit
    const Vec3 hub{0.1f, 0.2f, 0.55f};
    for (int k = 0; k < 24; ++k) {
        const float a = 0.2617994f * static_cast<float>(k) + 0.05f, b = a + 0.17f;
        const float r = 0.45f + 0.013f * static_cast<float>(k);
        const auto base = static_cast<std::uint16_t>(fan.vertices.size());
        fan.vertices.push_back(hub);
        fan.vertices.push_back({hub.x + r * Cosine(a), hub.y, hub.z + r * Sine(a)});
        fan.vertices.push_back({hub.x + r * Cosine(b), hub.y, hub.z + r * Sine(b)});
        for (int i = 0; i < 3; ++i)
            fan.prelit.push_back({static_cast<std::uint8_t>(37 * k), static_cast<std::uint8_t>(255 - 9 * k),
                                  static_cast<std::uint8_t>(i * 120), 255});
        fan.triangles.push_back({{base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)}, 0});
    }
    // Specks a fraction of a sample across, each its own triangle.
    for (int k = 0; k < 40; ++k) {
        const float x = -0.6f + 0.031f * static_cast<float>(k), z = 0.05f + 0.023f * static_cast<float>(k);
        const auto base = static_cast<std::uint16_t>(fan.vertices.size());
        fan.vertices.push_back({x, 0.4f, z});
        fan.vertices.push_back({x - 0.004f, 0.4f, z + 0.003f});
        fan.vertices.push_back({x + 0.002f, 0.4f, z + 0.006f});
        for (int i = 0; i < 3; ++i) fan.prelit.push_back({0, 0, 0, 255});
        fan.triangles.push_back({{base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)}, 0});
    }
    fan.materials = {Plain(255, 255, 255)};
    const GeometrySpec sliver = Quad(Plain(250, 120, 10), 0.6f, 0.0071f, 0.013f, 1.07f, 0.33f);
    const GeometrySpec glass = Quad({{255, 255, 255, 255}, "quadrants", ""}, 0.3f, 0.3217f, 0.1f, 0.9f, -0.21f);
    const GeometrySpec back = Quad(Plain(90, 160, 220), -0.2f, 0.7f, 0.0f, 1.13f, 0.0f);
    return ModelOf({back, glass, fan, sliver});
}

// Pictures as binary PPM files (P6, 8 bits): any picture viewer opens them.
std::filesystem::path PictureFile(const std::string& name) {
    return std::filesystem::path(KERB_SOURCE_DIR) / "tests" / "rw" / "pictures" / (name + ".ppm");
}
std::string PpmOf(const RgbImage& img) {
    std::string out = "P6\n" + std::to_string(img.width) + " " + std::to_string(img.height) + "\n255\n";
    out.append(reinterpret_cast<const char*>(img.pixels.data()), img.pixels.size());
    return out;
}
RgbImage FromPpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    RgbImage img;
    int depth = 0;
    in >> magic >> img.width >> img.height >> depth;
    in.get();
    if (magic != "P6" || depth != 255 || img.width <= 0 || img.height <= 0) return {};
    const std::size_t at = static_cast<std::size_t>(in.tellg());
    img.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    if (img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * 3) return {};
    return img;
}

PaintOptions SizedFlat(int width, int height, int margin) {
    PaintOptions o = Flat();
    o.width = width;
    o.height = height;
    o.margin = margin;
    return o;
}
}  // namespace

// Each picture against the one the painter drew when it kept every sample's
// colour as floats and rounded only their average (tests/rw/pictures, made
// with KERB_WRITE_PICTURES=FOLDER). Which triangle covers each sample, its
// depth, texture coordinates and alpha test are reckoned as they were, so no
// sample changes hands; the samples' colours are now kept as 8-bit levels and
// averaged as such. Each level is within half a level of its float, so their
// average is within half a level of the float average, and rounding the two
// can land one level apart, never more: one level per channel is allowed.
TEST(RwPainter, PicturesAreThoseOfTheFloatPainterWithinOneLevel) {
    const TextureDictionary ped = ReadTextureDictionary(WriteTextureDictionary({PedTexture("cop", 128)}));
    ClumpSpec stock;
    stock.geometries = {TubePed(2000, "cop")};
    const struct {
        const char* name;
        Model model;
        TextureDictionary textures;
        PaintOptions options;
    } cases[] = {
        {"segmented-ped", SegmentedPed(), Quadrants(), {}},
        {"stock-ped", ReadModel(WriteModel({stock})), ped, {}},
        {"skinned-ped", ReadModel(WriteModel({SkinnedPed(Plain(255, 0, 0), Plain(0, 0, 255))})), {}, {}},
        {"skinned-ped-textured", TexturedSkinnedPed(), ped, {}},
        {"sub-pixel-edges", SubPixelEdges(), Quadrants(0), SizedFlat(61, 47, 3)},
        {"sub-pixel-edges-lit", SubPixelEdges(), Quadrants(0), [] {
             PaintOptions o;
             o.width = 53;
             o.height = 71;
             o.margin = 5;
             return o;
         }()},
    };
    const char* writeTo = std::getenv("KERB_WRITE_PICTURES");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbImage img = PaintPreview(c.model, c.textures, c.options);
        if (writeTo) {
            std::ofstream(std::filesystem::path(writeTo) / (std::string(c.name) + ".ppm"), std::ios::binary) << PpmOf(img);
            continue;
        }
        const RgbImage want = FromPpm(kerb::ReadFileBytes(PictureFile(c.name)));
        ASSERT_EQ(img.width, want.width);
        ASSERT_EQ(img.height, want.height);
        int off = 0, worst = 0;
        for (std::size_t i = 0; i < img.pixels.size(); ++i) {
            const int d = std::abs(img.pixels[i] - want.pixels[i]);
            off += d > 0 ? 1 : 0;
            if (d > worst) {
                worst = d;
                if (d > 1)
                    ADD_FAILURE() << "pixel (" << i / 3 % img.width << "," << i / 3 / img.width << ") channel " << i % 3
                                  << " is " << int{img.pixels[i]} << ", was " << int{want.pixels[i]};
            }
        }
        EXPECT_LE(worst, 1) << off << " channels differ";
        EXPECT_GT(Drawn(img).bottom - Drawn(img).top, img.height / 3);
    }
}

// A skinned ped whose root frame turns it as converted peds are: its preview
// stands upright, fills the picture's height, body below the head with the
// gap its head bone's rest makes between them.
TEST(RwPainter, ASkinnedPedStandsUprightInItsBindPose) {
    const RgbImage img = PaintPreview(ReadModel(WriteModel({SkinnedPed(Plain(255, 0, 0), Plain(0, 0, 255))})), {},
                                      Flat());
    const Box b = Drawn(img);
    EXPECT_LE(b.top, 5);
    EXPECT_EQ(b.bottom, 145);
    EXPECT_GT(b.bottom - b.top, 2 * (b.right - b.left));  // 1.8 high, 0.5 wide
    const int x = (b.left + b.right) / 2;
    auto rowOf = [&](float z) { return static_cast<int>(std::lround(145 - z / 1.8f * 141)); };
    EXPECT_TRUE(Is(img, x, rowOf(0.6f), kRedPx));
    EXPECT_TRUE(Is(img, x, rowOf(1.35f), kWhite));
    EXPECT_TRUE(Is(img, x, rowOf(1.65f), kBluePx));
}
