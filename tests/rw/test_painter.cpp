#include <gtest/gtest.h>

#include <cmath>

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
// FNV-1a of the picture's bytes: a picture that changes in any pixel changes it.
std::uint64_t PictureDigest(const RgbImage& img) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : img.pixels) h = (h ^ b) * 1099511628211ull;
    return h;
}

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
}  // namespace

TEST(RwPainter, ASegmentedPedIsDrawnAsBefore) {
    // The digest of the picture the painter drew before skinned models were posed.
    const RgbImage img = PaintPreview(SegmentedPed(), Quadrants());
    EXPECT_GT(Drawn(img).bottom - Drawn(img).top, 100);
    EXPECT_EQ(PictureDigest(img), 17832694677386974878ull);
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
