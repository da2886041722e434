// Start-up costs, as ratios within one run:
// - reading the directory of the full-size gta3 archive (3,856 records) and of
//   ones 10, 100 and 1000 times as long, with and without the keyed
//   collection of entries: the read should grow with the records, no faster;
// - loading the catalogue (LoadModels, LoadHeads) against a plain read of its
//   files, from installations at two path depths: the cost should not depend
//   on the depth;
// - LoadAllData over a sample game with the shipped catalogue, against reading
//   the same input files plainly (what any start-up must at least do).
// Run: bench_startup [benchmark flags]   (needs ../shared/data/gta3-img-layout.tsv)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/dirrecord.h"
#include "models/catalogue.h"
#include "core/settings.h"
#include "core/textfile.h"
#include "ratios.h"
#include "samplegame.h"
#include "session/appstate.h"
#include "support/archives.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using kerb::testing::ReadArchive;

namespace {

struct Work {
    fs::path root;
    std::string stockBase, tenfoldBase, hundredfoldBase, thousandfoldBase;  // archive bases (without .dir/.img)
    fs::path game, install, shallowInstall, deepInstall;
    std::vector<fs::path> startupInputs;  // every file LoadAllData reads
    std::vector<fs::path> catalogueRoots;
};
Work work;

void Prepare() {
    work.root = kerb::testing::UniqueTempPath("kerb-bench-startup");
    fs::remove_all(work.root);
    fs::create_directories(work.root / "archive");

    const fs::path layout = kerb::sample::SharedDataFolder() / "gta3-img-layout.tsv";
    work.stockBase = (work.root / "archive" / "gta3").string();
    kerb::sample::WriteFullSizeArchive(work.stockBase, layout);
    // Ten times the records: the stock directory repeated (the read does not look at the data file).
    const std::string dir = kerb::ReadFileBytes(work.stockBase + ".dir");
    for (auto [base, times] : {std::pair{&work.tenfoldBase, 10}, std::pair{&work.hundredfoldBase, 100},
                               std::pair{&work.thousandfoldBase, 1000}}) {
        *base = (work.root / "archive" / ("gta3x" + std::to_string(times))).string();
        std::ofstream out(*base + ".dir", std::ios::binary);
        for (int i = 0; i < times; ++i) out << dir;
    }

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

    // The same installation 8 and 16 path components deep.
    for (auto [install, depth] : {std::pair{&work.shallowInstall, 8}, std::pair{&work.deepInstall, 16}}) {
        fs::path p = work.root;
        while (static_cast<int>(std::distance(p.begin(), p.end())) < depth - 1) p /= "level";
        *install = p / ("install" + std::to_string(depth));
        kerb::sample::CopyInstallation(fs::path(KERB_SOURCE_DIR) / "data", *install);
    }
}

void ReadDirectory(benchmark::State& state, const std::string* base) {
    kerb::modArchive archive;
    for (auto _ : state) {
        ReadArchive(archive, *base);
        benchmark::DoNotOptimize(archive.colDirEntries().Count());
    }
    state.counters["records"] = static_cast<double>(archive.colDirEntries().Count());
}

// The read alone, without the keyed collection of entries (which the archive
// builds only when asked for it).
void ReadRecords(benchmark::State& state, const std::string* base) {
    kerb::modArchive archive;
    for (auto _ : state) {
        ReadArchive(archive, *base);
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

// The catalogue alone, from an installation folder.
void LoadCatalogue(benchmark::State& state, const fs::path* install) {
    const kerb::Installation installation(*install);
    for (auto _ : state) {
        kerb::ModelCollection models, heads;
        kerb::Problems problems;
        kerb::LoadModels(installation, models, problems);
        kerb::LoadHeads(installation, heads, problems);
        benchmark::DoNotOptimize(models.Count() + heads.Count());
    }
}

// What loading the catalogue must at least do: list its two folders and read
// every entry's model.des.
void PlainReadOfCatalogue(benchmark::State& state, const fs::path* install) {
    for (auto _ : state) {
        std::size_t n = 0;
        for (const char* root : {"models", "heads"})
            for (const auto& e : fs::directory_iterator(*install / "data" / root))
                n += kerb::ReadFileBytes(e.path() / "model.des").size();
        benchmark::DoNotOptimize(n);
    }
}

// The directory and its collection built from bytes in memory: how the
// collection grows beyond what a .dir the game can read may hold (33.5 MB).
// One object loaded again and again, once before the timing: its memory is
// already touched, at every size alike.
void CollectionFromMemory(benchmark::State& state, const std::string* base) {
    const std::string bytes = kerb::ReadFileBytes(*base + ".dir");
    kerb::modArchive archive;
    archive.LoadDirectory(bytes);
    benchmark::DoNotOptimize(archive.colDirEntries().Count());
    for (auto _ : state) {
        archive.LoadDirectory(bytes);
        benchmark::DoNotOptimize(archive.colDirEntries().Count());
    }
    state.counters["records"] = static_cast<double>(archive.RecordCount());
}

// A floor for the two above: the records' numbers and padded names as plain
// texts in one reserved vector, no index, no entry objects. What it costs
// per record shows what memory alone adds as the sizes grow.
void PlainTextsFromMemory(benchmark::State& state, const std::string* base) {
    const std::string bytes = kerb::ReadFileBytes(*base + ".dir");
    const kerb::dir::View view(bytes);
    std::vector<std::pair<std::string, std::string>> texts;
    auto fill = [&] {
        texts.clear();
        texts.reserve(view.Count());
        for (std::size_t i = 0; i < view.Count(); ++i)
            texts.emplace_back(std::to_string(i), std::string(view.NameAt(i)));
    };
    fill();
    for (auto _ : state) {
        fill();
        benchmark::DoNotOptimize(texts.data());
    }
    state.counters["records"] = static_cast<double>(texts.size());
}

// The same as a start-up meets it: a new archive each time, so an iteration
// pays for the first touch of the memory the allocator takes from the system.
// The C library keeps blocks below a threshold it raises as it goes (up to 32
// MiB) for reuse, so the smaller sizes may find memory already touched.
void FreshCollectionFromMemory(benchmark::State& state, const std::string* base) {
    const std::string bytes = kerb::ReadFileBytes(*base + ".dir");
    std::size_t records = 0;
    for (auto _ : state) {
        kerb::modArchive archive;
        archive.LoadDirectory(bytes);
        records = archive.colDirEntries().Count();
        // One lookup, so that the collection's index is part of the cost.
        benchmark::DoNotOptimize(archive.colDirEntries().Find(std::to_string(records / 2)));
    }
    state.counters["records"] = static_cast<double>(records);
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
    using kerb::bench::WithMinimum;
    const std::pair<const char*, const std::string*> sizes[] = {
        {"stock", &work.stockBase}, {"10x", &work.tenfoldBase}, {"100x", &work.hundredfoldBase}, {"1000x", &work.thousandfoldBase}};
    for (const auto& [label, base] : sizes) {
        const std::string l = label;
        // A .dir of 100x the stock records is past what the game can read: the reader refuses it.
        if (l == "stock" || l == "10x") {
            WithMinimum(benchmark::RegisterBenchmark(("ReadDirectory/" + l).c_str(), ReadDirectory, base))
                ->Unit(benchmark::kMillisecond);
            WithMinimum(benchmark::RegisterBenchmark(("ReadDirectoryRecordsOnly/" + l).c_str(), ReadRecords, base))
                ->Unit(benchmark::kMillisecond);
        }
        WithMinimum(benchmark::RegisterBenchmark(("CollectionFromMemory/" + l).c_str(), CollectionFromMemory, base))
            ->Unit(benchmark::kMillisecond);
        WithMinimum(benchmark::RegisterBenchmark(("PlainTextsFromMemory/" + l).c_str(), PlainTextsFromMemory, base))
            ->Unit(benchmark::kMillisecond);
        WithMinimum(benchmark::RegisterBenchmark(("FreshCollectionFromMemory/" + l).c_str(), FreshCollectionFromMemory,
                                                 base))
            ->Unit(benchmark::kMillisecond);
    }
    WithMinimum(benchmark::RegisterBenchmark("Catalogue/Load/depth8", LoadCatalogue, &work.shallowInstall))
        ->Unit(benchmark::kMicrosecond);
    WithMinimum(benchmark::RegisterBenchmark("Catalogue/Load/depth16", LoadCatalogue, &work.deepInstall))
        ->Unit(benchmark::kMicrosecond);
    WithMinimum(benchmark::RegisterBenchmark("Catalogue/PlainRead/depth8", PlainReadOfCatalogue, &work.shallowInstall))
        ->Unit(benchmark::kMicrosecond);
    WithMinimum(benchmark::RegisterBenchmark("Catalogue/PlainRead/depth16", PlainReadOfCatalogue, &work.deepInstall))
        ->Unit(benchmark::kMicrosecond);
    WithMinimum(benchmark::RegisterBenchmark("Startup/LoadAllData", LoadAll))->Unit(benchmark::kMicrosecond);
    WithMinimum(benchmark::RegisterBenchmark("Startup/PlainReadOfItsInputs", PlainRead))->Unit(benchmark::kMicrosecond);
    const int rc = kerb::bench::RunWithRatios(
        argc, argv,
        {{"directory read with its collection, 10x records vs stock (ideal 10)", "ReadDirectory/10x", "ReadDirectory/stock"},
         {"directory with its collection from memory, 10x vs stock (ideal 10)", "CollectionFromMemory/10x",
          "CollectionFromMemory/stock"},
         {"directory with its collection from memory, 100x vs 10x (ideal 10)", "CollectionFromMemory/100x",
          "CollectionFromMemory/10x"},
         {"directory with its collection from memory, 1000x vs 100x (ideal 10)", "CollectionFromMemory/1000x",
          "CollectionFromMemory/100x"},
         {"plain texts of the records from memory, 100x vs 10x (ideal 10)", "PlainTextsFromMemory/100x",
          "PlainTextsFromMemory/10x"},
         {"plain texts of the records from memory, 1000x vs 100x (ideal 10)", "PlainTextsFromMemory/1000x",
          "PlainTextsFromMemory/100x"},
         {"directory with its collection vs plain texts, from memory, 100x", "CollectionFromMemory/100x",
          "PlainTextsFromMemory/100x"},
         {"directory with its collection vs plain texts, from memory, 1000x", "CollectionFromMemory/1000x",
          "PlainTextsFromMemory/1000x"},
         {"a new directory with its collection from memory, 10x vs stock (ideal 10)", "FreshCollectionFromMemory/10x",
          "FreshCollectionFromMemory/stock"},
         {"a new directory with its collection from memory, 100x vs 10x (ideal 10)", "FreshCollectionFromMemory/100x",
          "FreshCollectionFromMemory/10x"},
         {"a new directory with its collection from memory, 1000x vs 100x (ideal 10)", "FreshCollectionFromMemory/1000x",
          "FreshCollectionFromMemory/100x"},
         {"directory records only (no collection), 10x vs stock (ideal 10)", "ReadDirectoryRecordsOnly/10x",
          "ReadDirectoryRecordsOnly/stock"},
         {"catalogue load vs plain read of its files, 8 components deep", "Catalogue/Load/depth8",
          "Catalogue/PlainRead/depth8"},
         {"catalogue load vs plain read of its files, 16 components deep", "Catalogue/Load/depth16",
          "Catalogue/PlainRead/depth16"},
         {"catalogue load, 16 components deep vs 8 (ideal 1)", "Catalogue/Load/depth16", "Catalogue/Load/depth8"},
         {"plain read of the catalogue's files, 16 components deep vs 8", "Catalogue/PlainRead/depth16",
          "Catalogue/PlainRead/depth8"},
         {"start-up (LoadAllData) vs plain read of its input files", "Startup/LoadAllData",
          "Startup/PlainReadOfItsInputs"}});
    std::error_code ec;
    fs::remove_all(work.root, ec);
    return rc;
}
