// Writes the full-size sample game (every record of the stock layout table)
// and a copy of the shipped catalogue, not yet extracted, into DIR/game and
// DIR/install, for the whole-process benchmark (run-process) to time over;
// with --ped, a ped-shaped model and its texture dictionary as stock peds are
// (about 2,000 triangles, one 128x128 PAL8 texture), for the preview.
//   bench_process_setup DIR
//   bench_process_setup --ped FILE.dff FILE.txd
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "rwwriter.h"
#include "samplegame.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--ped") {
        kerb::rwtest::ClumpSpec clump;
        clump.geometries = {kerb::rwtest::PedShape(2000, "cop")};
        std::ofstream(argv[2], std::ios::binary) << kerb::rwtest::WriteModel({clump});
        std::ofstream(argv[3], std::ios::binary)
            << kerb::rwtest::WriteTextureDictionary({kerb::rwtest::PedTexture("cop", 128)});
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_process_setup DIR\n");
        return 2;
    }
    if (kerb::sample::SharedDataFolder().empty()) {
        std::fprintf(stderr, "bench_process_setup: the layout table (shared/data) was not found\n");
        return 1;
    }
    const fs::path root(argv[1]);
    fs::remove_all(root / "game");
    fs::remove_all(root / "install");
    kerb::sample::Options o;
    o.fullSizeLayout = kerb::sample::SharedDataFolder() / "gta3-img-layout.tsv";
    kerb::sample::WriteSampleGame(root / "game", o);
    kerb::sample::CopyInstallation(fs::path(KERB_SOURCE_DIR) / "data", root / "install");
    return 0;
}
