// Two questions, answered in one run on the full-size gta3.img layout:
// 1. Does the first-run extraction cost about what copying the same byte
//    ranges into the same folders costs (the goal: within 1.3x)?
// 2. Does a switch cost what it appends, not what the archive holds (a switch
//    on the full-size archive against one on a small archive)?
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/extraction.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/text.h"
#include "models/switch.h"
#include "samplegame.h"
#include "support/folders.h"

using kerb::testing::Folders;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(const std::function<void()>& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Range {
    std::string name;
    std::int64_t offset, length;
    fs::path folder;  // below the copy's root: the catalogue folder it goes to
};

// The ranges the extraction copies, worked out independently of it.
std::vector<Range> CatalogueRanges(const fs::path& dir, const Folders& folders) {
    std::map<std::string, fs::path> ids;  // heads first, so a model folder of the same name wins
    for (const char* root : {"heads", "models"})
        for (auto& e : fs::directory_iterator(fs::path(folders.install.DataText()) / root))
            ids[kerb::ToLower(e.path().filename().string())] = fs::path(root) / e.path().filename();
    std::ifstream in(dir, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Range> out;
    for (std::size_t i = 0; i + 32 <= bytes.size(); i += 32) {
        auto u = [&](std::size_t at) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + i + at);
            return std::int64_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24);
        };
        std::string name = bytes.substr(i + 8, 24);
        name = name.substr(0, name.find('\0'));
        std::string lower = kerb::ToLower(name);
        if (lower.size() < 4) continue;
        std::string ext = lower.substr(lower.size() - 4);
        auto id = ids.find(lower.substr(0, lower.size() - 4));
        if ((ext == ".dff" || ext == ".txd") && id != ids.end()) out.push_back({name, u(0) * 2048, u(4) * 2048, id->second});
    }
    return out;
}

void PlainCopy(const fs::path& img, const std::vector<Range>& ranges, const fs::path& to) {
    std::ifstream in(img, std::ios::binary);
    std::vector<char> buf;
    for (const auto& r : ranges) {
        buf.resize(std::size_t(r.length));
        in.seekg(r.offset);
        in.read(buf.data(), r.length);
        std::ofstream out(to / r.folder / r.name, std::ios::binary | std::ios::trunc);
        out.write(buf.data(), r.length);
    }
}

kerb::clsModel Model(const Folders& f, const std::string& id) {
    kerb::clsModel m;
    m.sId = m.sName = id;
    m.sFullName = id + "   [" + id + "]";
    m.sPath = f.install.ModelsText() + kerb::Sep() + id + kerb::Sep();
    return m;
}

Folders Install(const fs::path& root, const fs::path& game) {
    kerb::sample::CopyInstallation(fs::path(KERB_SOURCE_DIR) / "data", root / "install");
    return Folders::For((root / "install").string(), game.string());
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path layout = kerb::sample::SharedDataFolder() / "gta3-img-layout.tsv";
    if (!fs::exists(layout)) {
        std::fprintf(stderr, "The layout table %s is missing.\n", layout.string().c_str());
        return 1;
    }
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kerb-bench-archive";
    fs::remove_all(root);
    fs::create_directories(root);

    std::printf("Writing a full-size game and a small one under %s ...\n", root.string().c_str());
    kerb::sample::Options full;
    full.fullSizeLayout = layout;
    kerb::sample::WriteSampleGame(root / "full", full);
    kerb::sample::WriteSampleGame(root / "small");
    Folders fullFolders = Install(root / "a", root / "full");
    Folders smallFolders = Install(root / "b", root / "small");
    std::printf("full gta3.img: %.1f MiB, small: %.1f MiB\n",
                double(fs::file_size(fullFolders.game->Path(kerb::GameFile::ModelsImg))) / 1048576.0,
                double(fs::file_size(smallFolders.game->Path(kerb::GameFile::ModelsImg))) / 1048576.0);

    // 1. Extraction against a plain copy of the same ranges, warm cache, best of several.
    const fs::path img = fullFolders.game->Path(kerb::GameFile::ModelsImg);
    const auto ranges = CatalogueRanges(fullFolders.game->Path(kerb::GameFile::ModelsDir), fullFolders);
    std::int64_t bytes = 0;
    for (const auto& r : ranges) bytes += r.length;
    const int runs = 15;
    double extract = 1e9, copy = 1e9;
    int written = 0;
    // As on a first run, the files do not exist yet: each run starts from folders without them.
    auto clear = [&] {
        fs::remove_all(root / "copy");
        for (const auto& r : ranges) fs::create_directories(root / "copy" / r.folder);
        std::vector<fs::path> extracted;
        for (const char* r : {"models", "heads"})
            for (auto& folder : fs::directory_iterator(fs::path(fullFolders.install.DataText()) / r))
                for (auto& f : fs::directory_iterator(folder.path())) {
                    const std::string ext = f.path().extension().string();
                    if (kerb::EqualsNoCase(ext, ".dff") || kerb::EqualsNoCase(ext, ".txd")) extracted.push_back(f.path());
                }
        for (const auto& f : extracted) fs::remove(f);
    };
    // What the extraction spends on finding files without regard to case: one listing per folder.
    std::set<fs::path> targets;
    for (const auto& r : ranges) targets.insert(fs::path(fullFolders.install.DataText()) / r.folder);
    double listing = 1e9;
    for (int i = 0; i < runs; ++i) {
        clear();
        auto copyOnce = [&] { copy = std::min(copy, Seconds([&] { PlainCopy(img, ranges, root / "copy"); })); };
        auto extractOnce = [&] {
            extract = std::min(extract, Seconds([&] { written = kerb::RunExtraction(fullFolders.install, *fullFolders.game, {}).filesWritten; }));
        };
        listing = std::min(listing, Seconds([&] {
            for (const auto& t : targets)
                for (auto it = fs::directory_iterator(t); it != fs::directory_iterator(); ++it) {
                }
        }));
        // Alternate which goes first, so neither always meets the other's write-back.
        if (i % 2) {
            copyOnce();
            extractOnce();
        } else {
            extractOnce();
            copyOnce();
        }
    }
    std::printf("extraction: %d files, %.1f MiB: %.2f ms; plain copy of the same %zu ranges: %.2f ms; ratio %.2f\n",
                written, double(bytes) / 1048576.0, extract * 1e3, ranges.size(), copy * 1e3, extract / copy);
    std::printf("  of which listing the %zu catalogue folders once (the case-insensitive file lookup): %.2f ms; "
                "ratio without it %.2f\n",
                targets.size(), listing * 1e3, (extract - listing) / copy);

    // Both catalogues need their files for the switch.
    kerb::RunExtraction(smallFolders.install, *smallFolders.game, {});

    // 2. One switch on each game, best of several (each switch appends two files).
    kerb::RecordingPrompter prompter;
    auto best = [&](const Folders& f) {
        double t = 1e9;
        for (int i = 0; i < 31; ++i)
            t = std::min(t, Seconds([&] {
                auto r = kerb::SwitchModel(*f.game, Model(f, "cop"), Model(f, "army"), true, prompter);
                if (!r.Complete()) std::fprintf(stderr, "switch: %s\n", r.Describe().c_str());
            }));
        return t;
    };
    const double switchFull = best(fullFolders), switchSmall = best(smallFolders);
    std::printf("switch on the full-size archive: %.3f ms; on the small one: %.3f ms; ratio %.2f\n", switchFull * 1e3,
                switchSmall * 1e3, switchFull / switchSmall);

    fs::remove_all(root);
    return 0;
}
