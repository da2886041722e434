// kerb-sample-game <folder> [--full-size] [--figures]: writes a sample game for
// the demo and for trying the tool by hand. --full-size fills models/gta3 with
// every record of the stock layout table (~163 MiB) instead of the small sample;
// --figures gives the catalogue's entries drawable models and textures.
#include <cstdio>
#include <exception>
#include <string>

#include "figures.h"
#include "samplegame.h"

int main(int argc, char** argv) {
    std::string folder;
    kerb::sample::Options options;
    bool fullSize = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--full-size") {
            fullSize = true;
        } else if (arg == "--figures") {
            options.recordContent = kerb::sample::FigureRecords();
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            folder = arg;
        } else {
            folder.clear();
            break;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: kerb-sample-game <folder> [--full-size] [--figures]\n");
        return 2;
    }
    try {
        if (fullSize) {
            const auto shared = kerb::sample::SharedDataFolder();
            if (shared.empty()) {
                std::fprintf(stderr, "kerb-sample-game: the layout table (shared/data) was not found\n");
                return 1;
            }
            options.fullSizeLayout = shared / "gta3-img-layout.tsv";
        }
        kerb::sample::WriteSampleGame(folder, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kerb-sample-game: %s\n", e.what());
        return 1;
    }
    std::printf("Sample game written to %s\n", folder.c_str());
    return 0;
}
