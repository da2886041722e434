// Start-up costs, as ratios within one run:
// - reading the directory of the full-size gta3 archive (3,856 records) and of
//   one ten times as long, with and without the keyed collection of entries:
//   the read should grow with the records, no faster;
// - LoadAllData over a sample game with the shipped catalogue, against reading
//   the same input files plainly (what any start-up must at least do).
// Run: bench_startup [benchmark flags]   (needs ../shared/data/gta3-img-layout.tsv)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "core/settings.h"
#include "core/textfile.h"
#include "ratios.h"
#include "samplegame.h"
#include "session/appstate.h"

namespace fs = std::filesystem;

namespace {

struct Work {
    fs::path root;
    std::string stockBase, tenfoldBase;  // archive bases (without .dir/.img)
    fs::path game, install;
    std::vector<fs::path> startupInputs;  // every file LoadAllData reads
    std::vector<fs::path> catalogueRoots;
};
Work work;

void Prepare() {
    std::string name = "kerb-bench-startup-";
    name += std::to_string(std::random_device{}());
    work.root = fs::temp_directory_path() / name;
    fs::remove_all(work.root);
    fs::create_directories(work.root / "archive");

    const fs::path layout = kerb::sample::SharedDataFolder() / "gta3-img-layout.tsv";
    work.stockBase = (work.root / "archive" / "gta3").string();
    kerb::sample::WriteFullSizeArchive(work.stockBase, layout);
    // Ten times the records: the stock directory repeated (the read does not look at the data file).
    work.tenfoldBase = (work.root / "archive" / "gta3x10").string();
    const std::string dir = kerb::ReadFileBytes(work.stockBase + ".dir");
    std::ofstream out(work.tenfoldBase + ".dir", std::ios::binary);
    for (int i = 0; i < 10; ++i) out << dir;
    out.close();

    work.game = work.root / "game";
    work.install = work.root / "install";
    kerb::sample::WriteSampleGame(work.game);
    kerb::sample::CopyInstallation(fs::path(KERB_SOURCE_DIR) / "data", work.install);

    const fs::path data = work.install / "data";
    for (const char* root : {"models", "heads"}) {
        work.catalogueRoots.push_back(data / root);
        for (const auto& e : fs::directory_iterator(data / root))
            if (fs::exists(e.path() / "model.des")) work.startupInputs.push_back(e.path() / "model.des");
    }
    for (const char* f : {"threatavoid.kwf", "WalkStyles.kwf"}) work.startupInputs.push_back(data / f);
    for (const char* f : {"pedstats.dat", "ped.dat", "pedgrp.dat", "default.ide"})
        work.startupInputs.push_back(work.game / "data" / f);
}

void ReadDirectory(benchmark::State& state, const std::string* base) {
    kerb::modArchive archive;
    for (auto _ : state) {
        archive.ReadDirectory(*base);
        benchmark::DoNotOptimize(archive.colDirEntries().Count());
    }
    state.counters["records"] = static_cast<double>(archive.colDirEntries().Count());
}

// The read alone, without the keyed collection of entries (which the archive
// builds only when asked for it).
void ReadRecords(benchmark::State& state, const std::string* base) {
    kerb::modArchive archive;
    for (auto _ : state) {
        archive.ReadDirectory(*base);
        benchmark::DoNotOptimize(archive.RecordCount());
    }
    state.counters["records"] = static_cast<double>(archive.RecordCount());
}

void LoadAll(benchmark::State& state) {
    kerb::MemorySettingsStore store;
    store.Write(kerb::kAppName, kerb::kSection, kerb::kKeyGTA3Path, work.game.string() + "/");
    kerb::AppState app;
    app.install = kerb::Installation(work.install);
    kerb::LoadAllData(app, store);  // the first start-up makes the backups; later ones are measured
    for (auto _ : state) {
        kerb::LoadAllData(app, store);
        benchmark::DoNotOptimize(app.colModels.Count());
    }
    state.counters["models"] = static_cast<double>(app.colModels.Count());
    state.counters["problems"] = static_cast<double>(app.problems.size());
}

// The floor: list the catalogue folders and read every input file once.
void PlainRead(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t n = 0;
        for (const auto& root : work.catalogueRoots)
            for (const auto& e : fs::directory_iterator(root)) n += e.path().native().size();
        for (const auto& f : work.startupInputs) n += kerb::ReadFileBytes(f).size();
        benchmark::DoNotOptimize(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (kerb::sample::SharedDataFolder().empty()) {
        std::fprintf(stderr, "bench_startup: the layout table (shared/data) was not found\n");
        return 1;
    }
    Prepare();
    benchmark::RegisterBenchmark("ReadDirectory/stock", ReadDirectory, &work.stockBase)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ReadDirectory/10x", ReadDirectory, &work.tenfoldBase)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ReadDirectoryRecordsOnly/stock", ReadRecords, &work.stockBase)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ReadDirectoryRecordsOnly/10x", ReadRecords, &work.tenfoldBase)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Startup/LoadAllData", LoadAll)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Startup/PlainReadOfItsInputs", PlainRead)->Unit(benchmark::kMicrosecond);
    const int rc = kerb::bench::RunWithRatios(
        argc, argv,
        {{"directory read, 10x records vs stock (ideal 10)", "ReadDirectory/10x", "ReadDirectory/stock"},
         {"directory records only (no collection), 10x vs stock (ideal 10)", "ReadDirectoryRecordsOnly/10x",
          "ReadDirectoryRecordsOnly/stock"},
         {"start-up (LoadAllData) vs plain read of its input files", "Startup/LoadAllData",
          "Startup/PlainReadOfItsInputs"},
         {"start-up vs stock directory read", "Startup/LoadAllData", "ReadDirectory/stock"}});
    std::error_code ec;
    fs::remove_all(work.root, ec);
    return rc;
}
