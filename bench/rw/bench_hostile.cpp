// Files a hostile stranger makes, and files at the bounds: for each, the time
// and peak memory of the install check (CheckOwnFiles) and of a preview drawn
// from the files, each shape in a process of its own so its peak is its own.
// Run: bench_hostile            (every shape)
//      bench_hostile SHAPE      (one shape, by number)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "models/ownmodel.h"
#include "rw/budget.h"
#include "rw/preview.h"
#include "rwwriter.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kerb;

namespace {

// Forgets the peak so far (Linux), so that what follows has a peak of its own.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Takes the figure from the VmHWM line, which Linux gives in kB; atol skips the blanks before the
// number and stops at the unit. Where the file or the line is missing the result is 0.
long PeakKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

struct Shape {
    std::string name, model, textures;
};

std::vector<Shape> Shapes() {
    std::vector<Shape> out;
    for (const rwtest::HostileFiles& h : rwtest::HostileShapes()) out.push_back({h.name, h.model, h.textures});
    const std::string plain = rwtest::WriteTextureDictionary({rwtest::PedTexture("body", 128)});

    // At the bounds, read and drawn.
    rwtest::ClumpSpec shared;
    // The geometry is drawn once per atomic, so this share of the triangle bound brings both
    // bounds into play together: with the label's figures, 256 x 960 = 245,760 triangles. The
    // division rounds down, so the product cannot pass the bound.
    rwtest::GeometrySpec ped = rwtest::PedShape(static_cast<int>(rw::kMaxDrawnTriangles / rw::kMaxAtomics), "body");
    shared.geometries = {ped};
    shared.atomics.assign(rw::kMaxAtomics, rw::Atomic{0, 0});
    out.push_back({"at the bounds: 256 atomics sharing a geometry of 960 triangles", rwtest::WriteModel({shared}), plain});

    rwtest::ClumpSpec large;
    large.geometries = {rwtest::PedShape(100000, "body")};
    large.atomics.assign(2, rw::Atomic{0, 0});
    out.push_back({"at the bounds: 2 atomics x 100,000 triangles", rwtest::WriteModel({large}), plain});

    rwtest::ClumpSpec named;
    // The material names the last texture made below when the bound is the label's 1,024, since
    // the names run from t0 to t1023.
    named.geometries = {rwtest::PedShape(20000, "t1023")};
    std::vector<rwtest::TextureSpec> many;
    for (std::size_t i = 0; i < rw::kMaxTextures; ++i) many.push_back(rwtest::PedTexture("t" + std::to_string(i), 64));
    out.push_back({"at the bounds: 1,024 textures, 20,000 triangles", rwtest::WriteModel({named}),
                   rwtest::WriteTextureDictionary(many)});

    rwtest::ClumpSpec one;
    one.geometries = {rwtest::PedShape(2000, "body")};
    // DXT1 packs 4 x 4 pixels into 8 bytes, half a byte per pixel: 4096 x 4096 / 2 = 8,388,608
    // bytes here, against 64 MiB at four bytes per pixel once decoded.
    const std::string blocks(static_cast<std::size_t>(4096) * 4096 / 2, '\x55');
    out.push_back({"at the bounds: one 4096 x 4096 texture (64 MiB decoded)", rwtest::WriteModel({one}),
                   rwtest::WriteTextureDictionary({rwtest::DxtTexture("body", 1, 4096, 4096, blocks)})});

    // Large triangles over one another, up to the painter's bound of samples.
    rwtest::ClumpSpec layers;
    rwtest::GeometrySpec quad = rwtest::Quad(rw::Material{{255, 255, 255, 255}, "body", ""});
    // Counts one layer as 150 x 300 = 45,000 samples and rounds down, so that the added layers
    // together stay within the bound.
    const auto pictures = static_cast<std::size_t>(rw::kMaxPaintedSamples / (150 * 300));
    // Alternates between the first two triangles, so the quad must come with at least two.
    for (std::size_t i = 0; i < pictures; ++i) quad.triangles.push_back(quad.triangles[i % 2]);
    layers.geometries = {quad};
    out.push_back({"at the bounds: " + std::to_string(pictures) + " triangles, each over the whole picture",
                   rwtest::WriteModel({layers}), plain});
    return out;
}

// Keeps the first line only, and of that the last 150 characters: a line of 200 loses its first
// 50. Without a line break cut is npos and substr takes the whole text.
std::string Head(const std::string& text) {
    const std::size_t cut = text.find_first_of("\r\n");
    std::string s = text.substr(0, cut);
    return s.size() > 150 ? s.substr(s.size() - 150) : s;
}

// Builds the shapes again in this process, writes the chosen one to a folder of its own, and times
// the check and then the preview on those files. An index past the end gives 2.
int RunOne(std::size_t index) {
    std::vector<Shape> shapes = Shapes();
    if (index >= shapes.size()) return 2;
    const std::string name = shapes[index].name;
    const double mib = (shapes[index].model.size() + shapes[index].textures.size()) / 1048576.0;
    const fs::path root = fs::temp_directory_path() / ("kerb-bench-hostile-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    std::ofstream(root / "m.dff", std::ios::binary) << shapes[index].model;
    std::ofstream(root / "m.txd", std::ios::binary) << shapes[index].textures;
    // Must come before ResetPeak: the peak restarts from what is resident at that moment, so
    // shapes still held would count towards the figure.
    shapes = {};
    ResetPeak();

    auto t0 = Clock::now();
    const OwnFileCheck check = CheckOwnFiles(root / "m.dff", root / "m.txd");
    const double checkMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::string preview = "drawn";
    t0 = Clock::now();
    // A refused preview arrives as an exception; its message takes the place of "drawn", and the
    // time up to the refusal is still reported.
    try {
        rw::DrawPreviewFromFiles(root / "m.dff", root / "m.txd");
    } catch (const std::exception& e) {
        preview = Head(e.what());
    }
    const double drawMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // The peak is read after both steps, so it is the higher of the two, not one figure for each.
    std::printf("%s\n  files %.1f MiB; check %.1f ms (%s); preview %.1f ms (%s); peak resident %ld MiB\n", name.c_str(),
                mib, checkMs, check.Refused() ? ("refused: " + Head(check.Describe())).c_str() : "accepted", drawMs,
                preview.c_str(), PeakKiB() / 1024);
    // With an error code, a failed clean-up does not throw and the result stands.
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A negative number turns into a huge index, which RunOne turns down with 2.
    if (argc > 1) return RunOne(static_cast<std::size_t>(std::atoi(argv[1])));
    const std::size_t n = Shapes().size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string command = std::string("\"") + argv[0] + "\" " + std::to_string(i);
        // The child writes to the same output, so lines still buffered here have to go out first
        // to keep their order.
        std::fflush(stdout);
        if (std::system(command.c_str()) != 0) std::printf("shape %zu: the run failed\n", i);
    }
    return 0;
}
