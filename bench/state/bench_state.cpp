// The game's state, as ratios within one run:
// - status (ReadGameState with nothing remembered, as a fresh kerbwright-cli
//   status) on the full-size archive with 20 switched entries, against reading
//   both directories and the bytes of the live catalogue-named records once;
// - status on the same game after the game wrote its txd.img anew (its own
//   stamp, no filler, DXT1 decoded to 8888: every dictionary other bytes, told
//   by its textures), with what an earlier run learnt kept and without;
// - start-up (LoadAllData) with the state read against start-up without it.
// Run: bench_state [benchmark flags]   (needs ../shared/data/gta3-img-layout.tsv)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/extraction.h"
#include "core/gamefolder.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textfile.h"
#include "gameview.h"
#include "models/gamestate.h"
#include "models/switch.h"
#include "ratios.h"
#include "samplegame.h"
#include "session/appstate.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

struct Work {
    fs::path root, game, install;
    fs::path rewritten;  // the same game, its txd.img written anew by the game
    struct Range {
        fs::path img;
        std::int64_t offset, length;
    };
    std::vector<Range> live;  // the live record of every catalogue name, in both archives
};
Work work;

std::int32_t I32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

void Prepare() {
    work.root = kerb::testing::UniqueTempPath("kerb-bench-state");
    fs::remove_all(work.root);
    work.game = work.root / "game";
    work.install = work.root / "install";
    kerb::sample::Options o;
    o.fullSizeLayout = kerb::sample::SharedDataFolder() / "gta3-img-layout.tsv";
    kerb::sample::WriteSampleGame(work.game, o);
    kerb::sample::CopyInstallation(fs::path(KERB_SOURCE_DIR) / "data", work.install);
    const kerb::Installation install(work.install);
    const auto game = kerb::GameFolder::Open(work.game.string());
    kerb::RunExtraction(install, *game, {});
    // As every run after the first finds it: extracted a while ago (a digest is
    // kept only for a file whose time lies in the past).
    const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : fs::recursive_directory_iterator(work.install))
        if (e.is_regular_file()) fs::last_write_time(e.path(), earlier);

    kerb::ModelCollection models, heads;
    kerb::Problems problems;
    kerb::LoadModels(install, models, problems);
    kerb::LoadHeads(install, heads, problems);
    // 20 switched entries: the first 20 models each wear the next one's files.
    std::vector<const kerb::clsModel*> list;
    for (const auto& item : models) list.push_back(&item.value);
    kerb::RecordingPrompter quiet;
    for (std::size_t i = 0; i < 20 && i + 1 < list.size(); ++i)
        kerb::SwitchModel(*game, *list[i], *list[i + 1], false, quiet);

    work.rewritten = work.root / "rewritten";
    fs::copy(work.game, work.rewritten, fs::copy_options::recursive);
    kerb::gameview::RebuildTxdArchive(work.rewritten, kerb::gameview::Rebuild::WrittenAnewWithoutDxt);

    // The floor's byte ranges: the first live record of each catalogue name, txd then gta3.
    std::vector<std::string> names;
    for (const auto* c : {&models, &heads})
        for (const auto& item : *c) names.push_back(kerb::ToLower(item.value.sId));
    for (const char* base : {"txd", "gta3"}) {
        const fs::path dir = work.game / "models" / (std::string(base) + ".dir");
        const fs::path img = work.game / "models" / (std::string(base) + ".img");
        const std::string bytes = kerb::ReadFileBytes(dir);
        std::vector<std::string> seen;
        for (std::size_t i = 0; i + 32 <= bytes.size(); i += 32) {
            const auto* r = reinterpret_cast<const unsigned char*>(bytes.data() + i);
            std::string name(reinterpret_cast<const char*>(r + 8), 24);
            name = kerb::ToLower(name.substr(0, name.find('\0')));
            const auto dot = name.find('.');
            if (dot == std::string::npos || I32(r + 4) == 0) continue;
            const std::string ext = name.substr(dot + 1);
            if (ext != "dff" && ext != "txd") continue;
            if (std::find(names.begin(), names.end(), name.substr(0, dot)) == names.end()) continue;
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            work.live.push_back({img, std::int64_t(I32(r)) * 2048, std::int64_t(I32(r + 4)) * 2048});
        }
    }
}

kerb::MemorySettingsStore Store(const fs::path& game = work.game) {
    kerb::MemorySettingsStore store;
    store.Write(kerb::kAppName, kerb::kSection, kerb::kKeyGTA3Path, game.string() + "/");
    return store;
}

// status as a fresh kerbwright-cli status: nothing in memory, the catalogue's
// digests (and what was learnt of textures) kept on disk by an earlier run
// (`kept`) or none at all; on the game as extracted or the one whose cache the
// game wrote anew.
void Status(benchmark::State& state, bool kept, bool rewritten) {
    kerb::MemorySettingsStore store = Store(rewritten ? work.rewritten : work.game);
    kerb::AppState app;
    app.install = kerb::Installation(work.install);
    kerb::LoadAllData(app, store);
    const fs::path file = kerb::CatalogueDigestsFile(app.install);
    if (kept) {
        kerb::CatalogueDigests earlierRun(file);
        kerb::ReadGameState(app.gameFolder, app.colModels, app.colHeads, &earlierRun);
    }
    std::size_t notOwn = 0;
    for (auto _ : state) {
        kerb::CatalogueDigests fresh(kept ? file : fs::path());
        const kerb::GameState s = kerb::ReadGameState(app.gameFolder, app.colModels, app.colHeads, &fresh);
        notOwn = s.NotOwn().size();
        benchmark::DoNotOptimize(notOwn);
    }
    state.counters["notOwn"] = static_cast<double>(notOwn);
}

// The floor: both directories and the live records' bytes, read once.
void PlainRead(benchmark::State& state) {
    std::vector<char> buffer;
    for (auto _ : state) {
        std::size_t n = kerb::ReadFileBytes(work.game / "models" / "txd.dir").size() +
                        kerb::ReadFileBytes(work.game / "models" / "gta3.dir").size();
        std::ifstream txd(work.game / "models" / "txd.img", std::ios::binary),
            gta3(work.game / "models" / "gta3.img", std::ios::binary);
        for (const auto& r : work.live) {
            std::ifstream& in = r.img.filename() == "txd.img" ? txd : gta3;
            buffer.resize(static_cast<std::size_t>(r.length));
            in.seekg(r.offset);
            in.read(buffer.data(), r.length);
            n += static_cast<std::size_t>(in.gcount());
        }
        benchmark::DoNotOptimize(n);
    }
}

void Startup(benchmark::State& state, bool withState) {
    kerb::MemorySettingsStore store = Store();
    kerb::AppState app;
    app.install = kerb::Installation(work.install);
    kerb::LoadAllData(app, store);  // the first start-up makes the backups
    for (auto _ : state) {
        kerb::AppState fresh;
        fresh.install = kerb::Installation(work.install);
        kerb::LoadAllData(fresh, store);
        if (withState) kerb::ReadState(fresh);
        benchmark::DoNotOptimize(fresh.colModels.Count());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (kerb::sample::SharedDataFolder().empty()) {
        std::fprintf(stderr, "bench_state: the layout table (shared/data) was not found\n");
        return 1;
    }
    Prepare();
    using kerb::bench::WithMinimum;
    WithMinimum(benchmark::RegisterBenchmark("Status/full-size, 20 switched", Status, true, false))->Unit(benchmark::kMillisecond);
    WithMinimum(benchmark::RegisterBenchmark("Status/no digests kept", Status, false, false))->Unit(benchmark::kMillisecond);
    WithMinimum(benchmark::RegisterBenchmark("Status/txd.img written anew", Status, true, true))->Unit(benchmark::kMillisecond);
    WithMinimum(benchmark::RegisterBenchmark("Status/txd.img written anew, nothing kept", Status, false, true))
        ->Unit(benchmark::kMillisecond);
    WithMinimum(benchmark::RegisterBenchmark("PlainRead/dirs and live records", PlainRead))->Unit(benchmark::kMillisecond);
    WithMinimum(benchmark::RegisterBenchmark("Startup/without state", Startup, false))->Unit(benchmark::kMillisecond);
    WithMinimum(benchmark::RegisterBenchmark("Startup/with state", Startup, true))->Unit(benchmark::kMillisecond);
    const int rc = kerb::bench::RunWithRatios(
        argc, argv,
        {{"status vs reading both directories and the live records once", "Status/full-size, 20 switched",
          "PlainRead/dirs and live records"},
         {"status, no digests kept, vs the same plain read", "Status/no digests kept",
          "PlainRead/dirs and live records"},
         {"status on txd.img written anew vs on the byte-identical game", "Status/txd.img written anew",
          "Status/full-size, 20 switched"},
         {"the same, nothing kept, vs the byte-identical game, nothing kept",
          "Status/txd.img written anew, nothing kept", "Status/no digests kept"},
         {"start-up with the state vs without it", "Startup/with state", "Startup/without state"}});
    std::error_code ec;
    fs::remove_all(work.root, ec);
    return rc;
}
