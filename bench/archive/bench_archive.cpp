// Archive costs on the full-size gta3.img layout, as ratios within one run:
// 1. The first-run extraction against the fastest plain copy of the same
//    byte ranges into the same kind of fresh folders (the goal: within 1.25x).
//    The copies are made three ways (copy_file_range, sendfile, pread+write);
//    the fastest of them is the baseline. The extraction flushes its files to
//    the disk before its marker; so the copy is also measured followed by the
//    same flush (one of the file system; and each file and folder, which the
//    extraction does where there is none). The extraction runs with the
//    caption log the command line uses, writing into a file, and without.
//    Before each run the file system is flushed (not timed).
// 2. A switch costs what it appends, not what the archive holds: a switch on
//    the full-size archive against one on a small archive.
// Every measurement is repeated in rounds; within a round the order rotates,
// so none always runs first or after another's writes. Median and minimum
// of the rounds are printed.
//   bench_archive [ROUNDS] [work folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/extraction.h"
#include "core/paths.h"
#include "core/platform.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/text.h"
#include "gameview.h"
#include "models/switch.h"
#include "samplegame.h"
#include "support/folders.h"
#include "support/tempdir.h"

using kerb::testing::Folders;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(const std::function<void()>& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Times {
    std::vector<double> runs;
    double Median() const {
        std::vector<double> v = runs;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double Min() const { return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end()); }
};

struct Range {
    std::string name;
    std::int64_t offset, length;
    fs::path folder;  // below the copy's root: the catalogue folder it goes to
};

// The ranges the extraction copies, worked out apart from it: for each
// catalogue folder (a model folder wins over a head folder of the same name)
// the .dff and .txd records the game itself would load.
std::vector<Range> CatalogueRanges(const fs::path& game, const Folders& folders) {
    std::map<std::string, fs::path> ids;  // heads first, so a model folder of the same name wins
    for (const char* root : {"heads", "models"})
        for (auto& e : fs::directory_iterator(fs::path(folders.install.DataText()) / root))
            ids[kerb::ToLower(e.path().filename().string())] = fs::path(root) / e.path().filename();
    // gta3.dir alone, as the extraction reads it.
    const fs::path only = game.parent_path() / (game.filename().string() + "-gta3-only");
    fs::remove_all(only);
    fs::create_directories(only / "models");
    for (const char* f : {"gta3.dir", "gta3.img"})
        fs::create_symlink(fs::canonical(game / "models" / f), only / "models" / f);
    const kerb::gameview::GameView view(only);
    std::vector<Range> out;
    for (const auto& [id, folder] : ids) {
        if (auto e = view.Dff(id)) out.push_back({id + ".dff", e->offset * 2048LL, e->size * 2048LL, folder});
        if (auto e = view.Txd(id)) out.push_back({id + ".txd", e->offset * 2048LL, e->size * 2048LL, folder});
    }
    fs::remove_all(only);
    return out;
}

void PlainCopy(const kerb::platform::RangeSource& img, const std::vector<Range>& ranges, const fs::path& to,
               kerb::platform::CopyWay way) {
    for (const auto& r : ranges)
        if (kerb::platform::CopyRangeToNewFile(img, r.offset, r.length, to / r.folder / r.name, way) !=
            kerb::platform::CopyResult::Done) {
            std::fprintf(stderr, "copy of %s failed\n", r.name.c_str());
            std::exit(1);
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

void Row(const char* what, const Times& t) {
    std::printf("  %-64s median %8.3f ms   min %8.3f ms\n", what, t.Median() * 1e3, t.Min() * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path layout = kerb::sample::SharedDataFolder() / "gta3-img-layout.tsv";
    if (!fs::exists(layout)) {
        std::fprintf(stderr, "The layout table %s is missing.\n", layout.string().c_str());
        return 1;
    }
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    const fs::path root = argc > 2 ? fs::path(argv[2]) : kerb::testing::UniqueTempPath("kerb-bench-archive");
    fs::remove_all(root);
    fs::create_directories(root);

    std::printf("Writing a full-size game and a small one under %s ...\n", root.string().c_str());
    kerb::sample::Options full;
    full.fullSizeLayout = layout;
    kerb::sample::WriteSampleGame(root / "full", full);
    kerb::sample::WriteSampleGame(root / "small");
    Folders fullFolders = Install(root / "a", root / "full");
    Folders smallFolders = Install(root / "b", root / "small");
    const fs::path img = fullFolders.game->Path(kerb::GameFile::ModelsImg);
    std::printf("full gta3.img: %.1f MiB, %ju directory records; small: %.1f MiB\n",
                double(fs::file_size(img)) / 1048576.0,
                std::uintmax_t(fs::file_size(fullFolders.game->Path(kerb::GameFile::ModelsDir)) / 32),
                double(fs::file_size(smallFolders.game->Path(kerb::GameFile::ModelsImg))) / 1048576.0);

    // 1. Extraction against plain copies of the same ranges, warm cache.
    const auto ranges = CatalogueRanges(root / "full", fullFolders);
    std::int64_t bytes = 0;
    for (const auto& r : ranges) bytes += r.length;
    // As on a first run, the files do not exist yet: each run starts from folders without them.
    auto clearCopy = [&] {
        fs::remove_all(root / "copy");
        for (const auto& r : ranges) fs::create_directories(root / "copy" / r.folder);
    };
    auto clearExtracted = [&] {
        std::vector<fs::path> extracted;
        for (const char* r : {"models", "heads"})
            for (auto& folder : fs::directory_iterator(fs::path(fullFolders.install.DataText()) / r))
                for (auto& f : fs::directory_iterator(folder.path())) {
                    const std::string ext = f.path().extension().string();
                    if (kerb::EqualsNoCase(ext, ".dff") || kerb::EqualsNoCase(ext, ".txd")) extracted.push_back(f.path());
                }
        for (const auto& f : extracted) fs::remove(f);
    };
    using kerb::platform::CopyWay;
    struct Contender {
        const char* name;
        std::function<void()> prepare, run;
        Times times{};
    };
    int written = 0;
    const kerb::platform::OpenFolder settle(root);
    std::ofstream captionFile(root / "captions.log", std::ios::binary | std::ios::trunc);
    std::vector<Contender> contenders;
    for (auto [name, way] : {std::pair{"plain copy, copy_file_range", CopyWay::CopyFileRange},
                             std::pair{"plain copy, sendfile", CopyWay::SendFile},
                             std::pair{"plain copy, pread+write", CopyWay::ReadWrite}})
        contenders.push_back({name, clearCopy, [&, way = way] {
                                  const kerb::platform::RangeSource source(img);
                                  PlainCopy(source, ranges, root / "copy", way);
                              }});
    // The extraction makes every file it writes durable before its marker:
    // the same copy followed by the same kind of flush, for comparison. The
    // folder is held open from before the copy, as the extraction's are.
    contenders.push_back({"plain copy, copy_file_range, then a flush of the file system", clearCopy, [&] {
                              const kerb::platform::RangeSource source(img);
                              const kerb::platform::OpenFolder folder(root / "copy");
                              PlainCopy(source, ranges, root / "copy", CopyWay::CopyFileRange);
                              if (auto ec = folder.FlushFileSystem()) {
                                  std::fprintf(stderr, "flush of the file system: %s\n", ec.message().c_str());
                                  std::exit(1);
                              }
                          }});
    // Where that flush cannot be had, the extraction flushes each file and
    // folder instead: the same copy followed by those flushes, as the
    // extraction makes them (each file's writeback started as it is done).
    contenders.push_back({"plain copy, copy_file_range, then each file and folder flushed", clearCopy, [&] {
                              const kerb::platform::RangeSource source(img);
                              std::map<fs::path, std::unique_ptr<kerb::platform::OpenFolder>> folders;
                              kerb::FlushTogether flush;
                              for (const auto& r : ranges) {
                                  auto& f = folders[r.folder];
                                  if (!f) f = std::make_unique<kerb::platform::OpenFolder>(root / "copy" / r.folder);
                                  if (f->CopyRangeToNewFile(source, r.offset, r.length, r.name, nullptr,
                                                            CopyWay::CopyFileRange) != kerb::platform::CopyResult::Done)
                                      std::exit(1);
                                  flush.Add(*f, r.name);
                              }
                              flush.Flush(kerb::FlushTogether::Way::EachFile);
                          }});
    contenders.push_back({"extraction, with the command line's captions", clearExtracted, [&] {
                              kerb::CaptionLog captions(captionFile);
                              written = kerb::RunExtraction(fullFolders.install, *fullFolders.game, std::ref(captions)).filesWritten;
                          }});
    contenders.push_back({"extraction, no captions", clearExtracted,
                          [&] { written = kerb::RunExtraction(fullFolders.install, *fullFolders.game, {}).filesWritten; }});
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            // Rotate, and reverse every other round.
            std::size_t i = (k + static_cast<std::size_t>(round)) % contenders.size();
            if (round % 2) i = contenders.size() - 1 - i;
            Contender& c = contenders[i];
            c.prepare();
            // What an earlier contender left unwritten is written now, so that
            // no flush pays for another's data.
            (void)settle.FlushFileSystem();
            c.times.runs.push_back(Seconds(c.run));
        }
    const Contender* fastest = &contenders[0];
    for (std::size_t i = 0; i < 3; ++i)
        if (contenders[i].times.Median() < fastest->times.Median()) fastest = &contenders[i];

    std::printf("\nFirst-run extraction: %d files, %.1f MiB; %zu byte ranges copied by the plain copies; %d rounds\n",
                written, double(bytes) / 1048576.0, ranges.size(), rounds);
    for (const auto& c : contenders) Row(c.name, c.times);
    std::printf("  baseline (fastest plain copy by median): %s\n", fastest->name);

    // Both catalogues need their files for the switch.
    kerb::RunExtraction(smallFolders.install, *smallFolders.game, {});

    // 2. One switch on each game (each switch appends two files), interleaved.
    kerb::RecordingPrompter prompter;
    auto switchOn = [&](const Folders& f) {
        return Seconds([&] {
            auto r = kerb::SwitchModel(*f.game, Model(f, "cop"), Model(f, "army"), true, prompter);
            if (!r.Complete()) std::fprintf(stderr, "switch: %s\n", r.Describe().c_str());
        });
    };
    Times switchFull, switchSmall;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            switchSmall.runs.push_back(switchOn(smallFolders));
            switchFull.runs.push_back(switchOn(fullFolders));
        } else {
            switchFull.runs.push_back(switchOn(fullFolders));
            switchSmall.runs.push_back(switchOn(smallFolders));
        }
    }
    std::printf("\nA head switch (cop -> army), %d rounds\n", rounds);
    Row("switch on the full-size archive", switchFull);
    Row("switch on the small archive", switchSmall);

    const Contender& synced = contenders[3];
    const Contender& eachFlushed = contenders[4];
    const Contender& withCaptions = contenders[5];
    const Contender& bare = contenders[6];
    std::printf("\nRatios (times of the same run)                                 median    min\n");
    auto ratio = [](const char* what, const Times& a, const Times& b) {
        std::printf("  %-60s %6.2f %6.2f\n", what, a.Median() / b.Median(), a.Min() / b.Min());
    };
    ratio("extraction with captions vs the fastest plain copy", withCaptions.times, fastest->times);
    ratio("extraction without captions vs the fastest plain copy", bare.times, fastest->times);
    ratio("extraction with captions vs the copy and the same flush", withCaptions.times, synced.times);
    ratio("extraction without captions vs the copy and the same flush", bare.times, synced.times);
    ratio("copy and the same flush vs the fastest plain copy", synced.times, fastest->times);
    ratio("copy, each file flushed vs the copy and one flush", eachFlushed.times, synced.times);
    ratio("copy_file_range copy vs pread+write copy", contenders[0].times, contenders[2].times);
    ratio("sendfile copy vs pread+write copy", contenders[1].times, contenders[2].times);
    ratio("switch, full-size archive vs small archive", switchFull, switchSmall);

    captionFile.close();
    fs::remove_all(root);
    return 0;
}
