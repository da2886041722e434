// Previews of all 110 catalogue entries (92 models, 18 heads), each a typical
// ped: about 2,000 triangles and a 128 x 128 palettised texture. Prints the
// time per entry to read and parse the two files, the time to read, parse and
// draw them, their ratio, and the memory the kept pictures take.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "models/entrypreview.h"
#include "rw/model.h"
#include "rw/preview.h"
#include "rw/texture.h"
#include "rwwriter.h"
#include "samplegame.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kerb;

namespace {

// Peak resident memory in KiB where the system tells it (Linux), else 0.
long PeakKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

double Best(int rounds, const auto& f) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path root = kerb::testing::UniqueTempPath("kerb-bench-rw");
    std::vector<std::string> ids = sample::CatalogueModelIds();
    for (const std::string& h : sample::CatalogueHeadIds()) ids.push_back(h);

    // Every entry its own files, as after the first-run extraction.
    std::size_t triangles = 0, bytes = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        rwtest::ClumpSpec clump;
        clump.geometries = {rwtest::PedShape(2000 + static_cast<int>(i % 7) * 10, ids[i])};
        triangles += clump.geometries[0].triangles.size();
        const std::string dff = rwtest::WriteModel({clump});
        const std::string txd = rwtest::WriteTextureDictionary({rwtest::PedTexture(ids[i], 128)});
        bytes += dff.size() + txd.size();
        fs::create_directories(root / ids[i]);
        std::ofstream(root / ids[i] / (ids[i] + ".dff"), std::ios::binary) << dff;
        std::ofstream(root / ids[i] / (ids[i] + ".txd"), std::ios::binary) << txd;
    }

    std::size_t sink = 0;
    const double parse = Best(rounds, [&] {
        for (const std::string& id : ids) {
            const auto m = rw::ReadModel(rw::ReadStreamFile(root / id / (id + ".dff")));
            const auto t = rw::ReadTextureDictionary(rw::ReadStreamFile(root / id / (id + ".txd")));
            sink += m.clumps.size() + t.textures.size();
        }
    });
    std::vector<rw::RgbImage> kept;
    const double draw = Best(rounds, [&] {
        kept.clear();
        for (const std::string& id : ids) kept.push_back(kerb::DrawEntryPreview(kerb::clsModel{(root / id).string(), "", "", id}));
    });
    std::size_t keptBytes = 0;
    for (const auto& img : kept) keptBytes += img.pixels.size();

    const double n = static_cast<double>(ids.size());
    std::printf("entries %zu, %zu triangles each on average, 128 x 128 texture, %.1f KiB of files each\n", ids.size(),
                triangles / ids.size(), bytes / n / 1024.0);
    std::printf("read + parse        %8.3f ms per entry\n", parse * 1000 / n);
    std::printf("read + parse + draw %8.3f ms per entry  (drawing alone %.3f ms)\n", draw * 1000 / n,
                (draw - parse) * 1000 / n);
    std::printf("ratio draw/parse    %8.2f\n", draw / parse);
    std::printf("pictures kept       %8.1f KiB for all entries; peak resident %ld KiB\n", keptBytes / 1024.0, PeakKiB());
    std::error_code ec;
    fs::remove_all(root, ec);
    return sink == 0;
}
