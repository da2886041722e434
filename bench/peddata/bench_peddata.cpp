// Load and save of the four game text files, at the sample's stock size and at
// 100 and 1000 times as many records, beside a plain read of the same bytes
// (each load) and a plain copy of them (each save), and the load's reading of
// bytes already in memory. A save writes one edited
// record, as Apply does. Prints the ratios: 1000x vs 100x (linear is 10),
// load vs plain read, save vs copy.
// Run: bench_peddata --benchmark_repetitions=9 [benchmark flags]  (ratios of medians)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../startup/ratios.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"
#include "peddata/conventions.h"
#include "peddata/edits.h"
#include "peddata/linefields.h"
#include "peddata/pedbehavior.h"
#include "peddata/peddefault.h"
#include "peddata/pedgroup.h"
#include "peddata/pedstats.h"
#include "samplegame.h"
#include "support/folders.h"
#include "support/tempdir.h"

using kerb::testing::Folders;

namespace fs = std::filesystem;
using namespace kerb;

namespace {

// Each name here needs a copier in Copiers and loaders in OpsFor, and it becomes part of the
// benchmark names that the ratios are looked up by.
const std::vector<std::string> kFiles = {"pedstats.dat", "ped.dat", "pedgrp.dat", "default.ide"};

fs::path DataFile(const Folders& f, const std::string& name) { return f.game->Resolve("Data\\" + name); }

// One prepared installation and game. The root holds the subfolders "install" and "game", and
// folders must be built from that same root.
struct Game {
    fs::path root;
    Folders folders;
};
// Prepare fills this before any benchmark runs. The benchmarks index it with operator[], so a size
// that is not a key would quietly yield a Game with no paths.
std::map<std::string, Game> games;  // "stock", "100x"

// The two subfolder names must match those that Prepare writes to.
Folders FoldersOver(const fs::path& root) {
    return Folders::For((root / "install").string(), (root / "game").string());
}

// Commas count as separators along with blanks and tabs, and a line with no token gives an empty
// string.
std::string FirstWord(const std::string& line) {
    auto t = SplitTokens(line, " \t,");
    return t.empty() ? std::string() : t.front();
}

// Copy k (1..99) of a file's lines, its record names made unique so that every
// copy is loaded as records of its own.
using Copier = std::function<std::string(const std::string& line, int k)>;

// Starts with an underscore and holds no blank or comma, so the renamed word is still a single
// token to FirstWord: 7 gives "_7".
std::string Suffix(int k) {
    std::string s = "_";
    s += std::to_string(k);
    return s;
}

// Inserts the suffix straight after the word and keeps all other text and spacing, so "COP  x"
// with k = 7 becomes "COP_7  x". The word must occur in the line; the callers take it from
// FirstWord of the same line.
std::string RenameFirstWord(const std::string& line, const std::string& word, int k) {
    const auto at = line.find(word);
    return line.substr(0, at + word.size()) + Suffix(k) + line.substr(at + word.size());
}

std::map<std::string, Copier> Copiers(const std::set<std::string>& editableTypes) {
    return {
        {"pedstats.dat",
         [](const std::string& line, int k) {
             // The trimmed text only decides whether to skip, so an indented comment is skipped
             // too; the rename works on the untrimmed line.
             const std::string t = TrimSpaces(line);
             if (t.empty() || t[0] == '#') return std::string();
             return RenameFirstWord(line, FirstWord(line), k);
         }},
        {"ped.dat",
         [editableTypes](const std::string& line, int k) {
             // Only a line that opens with an editable type is renamed. Other lines come back
             // unchanged, so the lines that follow a type's opening line are repeated behind its
             // renamed copy.
             const std::string w = FirstWord(line);
             return editableTypes.count(w) ? RenameFirstWord(line, w, k) : line;
         }},
        {"pedgrp.dat",
         [](const std::string& line, int k) {
             // Only a "#" in the first column marks a line to skip here; one further along
             // introduces the group name.
             if (line.empty() || line[0] == '#') return std::string();
             return line + " " + std::to_string(k);  // the group name, after "# ", gets a number
         }},
        {"default.ide",
         [](const std::string& line, int k) {
             // Ped lines only: "id, name, ..." with the name made unique.
             if (line.empty() || line[0] == '#') return std::string();
             // Without the test for npos, adding 1 to it would wrap to 0 and the second search
             // would start again at the front of the line.
             const auto c1 = line.find(','), c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
             // atoi gives 0 for a line that does not start with a number, so the range test below
             // drops section words as well as ids outside 1 to 89. For "7, COP, COP" the commas
             // are at 1 and 6, and copy 2 reads "7, COP_2, COP"; the id itself stays the same.
             const int id = std::atoi(line.c_str());
             if (c2 == std::string::npos || id < 1 || id > 89) return std::string();
             return line.substr(0, c2) + Suffix(k) + line.substr(c2);
         }},
    };
}

const char* const kSizes[] = {"stock", "10x", "100x", "1000x"};
// default.ide at 1000x (4.9 MB) is beyond the 4 MiB bound of a text file and
// is refused unread; it is measured at 10x and 100x instead, the others at 100x and 1000x.
bool Measured(const std::string& file, const std::string& size) {
    return file == "default.ide" ? size != "1000x" : size != "10x";
}

// The game of a size: every record `times` times (names made unique), the other lines once.
void Scale(const Game& g, int times) {
    const fs::path lists = fs::path(g.folders.install.DataText());
    std::set<std::string> editable;
    std::string names = ReadFileBytes(lists / "threatavoid.kwf");
    for (const auto& n : SplitLines(names))
        if (n != "PLAYER1" && n != "PLAYER2" && n != "PLAYER3" && n != "PLAYER4" && n != "SPECIAL") editable.insert(n);
    // The list file names every renamed type, so each copy of a block can be edited.
    std::vector<std::string> allNames = SplitLines(names);
    for (int k = 1; k < times; ++k)
        for (const auto& n : editable) allNames.push_back(n + Suffix(k));
    std::ofstream(lists / "threatavoid.kwf", std::ios::binary) << JoinLinesCrLf(allNames);

    for (const auto& [file, copy] : Copiers(editable)) {
        const fs::path p = g.root / "game" / "data" / file;
        std::vector<std::string> lines = SplitLines(ReadFileBytes(p));
        std::vector<std::string> out = lines;
        for (int k = 1; k < times; ++k)
            for (const auto& l : lines)
                if (std::string c = copy(l, k); !c.empty()) out.push_back(c);
        std::ofstream(p, std::ios::binary) << JoinLinesCrLf(out);
    }
}

void Prepare() {
    const fs::path base = kerb::testing::UniqueTempPath("kerb-bench-peddata");
    fs::remove_all(base);
    for (const char* size : kSizes) {
        Game g;
        g.root = base / size;
        sample::WriteSampleGame(g.root / "game");
        sample::CopyInstallation(fs::path(KERB_SOURCE_DIR) / "data", g.root / "install");
        g.folders = FoldersOver(g.root);
        if (std::string(size) != "stock") Scale(g, std::atoi(size));
        games[size] = g;
    }
}

// One file's load and the save of one edited record, as Apply does it.
struct FileOps {
    std::function<std::size_t(const Folders&)> load;  // returns the record count
    // The same read of bytes already in memory (no file, no backup check).
    std::function<std::size_t(const std::string& bytes, const TextCollection& lists)> read;
    std::function<void(const Folders&)> loadKeep;     // load into the kept state
    std::function<void(const Folders&, int)> save;    // one record of the kept state changed, saved
    std::vector<std::string> files;                   // what the load reads: the data file, a list file
};

// The state that loadKeep fills and save writes out. It belongs to the benchmark function that
// runs the operations.
struct Kept {
    PedStatCollection stats;
    TextCollection typeNames, pedNames, walkStyles;
    PedBehaviorCollection behaviors;
    PedGroupCollection groups;
    PedDefaultCollection defaults;
    Problems problems;
};

// The record in the middle of the file, changed back and forth.
template <class R>
std::pair<std::string, R> Middle(const KeyedCollection<R>& c) {
    const std::size_t at = c.Count() / 2;
    return {c.KeyAt(at), c.At(at)};
}

FileOps OpsFor(const std::string& file, Kept& k) {
    if (file == "pedstats.dat")
        return {[](const Folders& f) { PedStatCollection c; Problems p; LoadPedStats(f.game, c, p); return c.Count(); },
                [](const std::string& bytes, const TextCollection&) {
                    PedStatCollection c; Problems p;
                    ReadPedStats(bytes, "pedstats.dat", c, p);
                    return c.Count();
                },
                [&k](const Folders& f) { LoadPedStats(f.game, k.stats, k.problems); },
                [&k](const Folders& f, int round) {
                    auto [key, r] = Middle(k.stats);
                    r.nFear = static_cast<std::int16_t>(round % 2 ? 7 : 93);
                    SavePedStat(f.game, k.stats, key, r);
                },
                {"Data\\pedstats.dat"}};
    if (file == "ped.dat")
        return {[](const Folders& f) {
                    TextCollection n; PedBehaviorCollection c; Problems p;
                    LoadPedBehaviors(f.install, f.game, n, c, p);
                    return c.Count();
                },
                [](const std::string& bytes, const TextCollection& typeNames) {
                    PedBehaviorCollection c; Problems p;
                    ReadPedBehaviors(bytes, "ped.dat", typeNames, c, p);
                    return c.Count();
                },
                [&k](const Folders& f) { LoadPedBehaviors(f.install, f.game, k.typeNames, k.behaviors, k.problems); },
                [&k](const Folders& f, int round) {
                    auto [key, r] = Middle(k.behaviors);
                    StorePedBehavior(r, {"GUN"}, round % 2 ? std::vector<std::string>{"COP"} : std::vector<std::string>{});
                    SavePedBehavior(f.game, k.behaviors, key, r);
                },
                {"Data\\ped.dat", "@threatavoid.kwf"}};
    if (file == "pedgrp.dat")
        return {[](const Folders& f) {
                    PedGroupCollection c; Problems p;
                    LoadPedGroupsFile(f.game, c, p);
                    return c.Count();
                },
                [](const std::string& bytes, const TextCollection&) {
                    PedGroupCollection c; Problems p;
                    ReadPedGroups(bytes, "pedgrp.dat", c, p);
                    return c.Count();
                },
                [&k](const Folders& f) { LoadPedGroups(f.install, f.game, k.pedNames, k.groups, k.problems); },
                [&k](const Folders& f, int round) {
                    auto [key, r] = Middle(k.groups);
                    r.sPeds[3] = round % 2 ? "male01" : "fatfemale02";
                    SavePedGroup(f.game, k.groups, key, r);
                },
                {"Data\\pedgrp.dat"}};
    return {[](const Folders& f) {
                TextCollection n; PedDefaultCollection c; Problems p;
                LoadPedDefaults(f.install, f.game, n, c, p);
                return c.Count();
            },
            [](const std::string& bytes, const TextCollection&) {
                PedDefaultCollection c; Problems p;
                ReadPedDefaults(bytes, "default.ide", c, p);
                return c.Count();
            },
            [&k](const Folders& f) { LoadPedDefaults(f.install, f.game, k.walkStyles, k.defaults, k.problems); },
            [&k](const Folders& f, int round) {
                auto [key, r] = Middle(k.defaults);
                r.sAnim = round % 2 ? "woman" : "oldwoman";
                SavePedDefault(f.game, k.defaults, key, r);
            },
            {"Data\\default.ide", "@WalkStyles.kwf"}};
}

// A file a load reads: "@name" lies in the installation's data folder.
fs::path ReadPath(const Folders& f, const std::string& file) {
    if (file[0] == '@') return f.install.DataFolder() / file.substr(1);
    return f.game->Resolve(file);
}

void Load(benchmark::State& state, std::string file, std::string size) {
    Kept kept;
    const FileOps ops = OpsFor(file, kept);
    const Folders& f = games[size].folders;
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = ops.load(f));
    // A file beyond the tool's size bound for text files is refused, not read.
    if (n == 0) state.SkipWithError("nothing loaded (the file is beyond the size bound for text files?)");
    state.counters["records"] = static_cast<double>(n);
    state.counters["bytes"] = static_cast<double>(fs::file_size(DataFile(f, file)));
}

void Save(benchmark::State& state, std::string file, std::string size) {
    Kept kept;
    const FileOps ops = OpsFor(file, kept);
    const Folders& f = games[size].folders;
    ops.loadKeep(f);
    if (kept.stats.Empty() && kept.behaviors.Empty() && kept.groups.Empty() && kept.defaults.Empty()) {
        state.SkipWithError("nothing loaded (the file is beyond the size bound for text files?)");
        return;
    }
    int round = 0;
    for (auto _ : state) ops.save(f, ++round);
}

// The load's reading of the bytes alone: the file's bytes (and for ped.dat its
// list file's names) already in memory.
void ReadInMemory(benchmark::State& state, std::string file, std::string size) {
    Kept kept;
    const FileOps ops = OpsFor(file, kept);
    const Folders& f = games[size].folders;
    const std::string bytes = ReadFileBytes(DataFile(f, file));
    TextCollection typeNames;
    Problems problems;
    LoadListFile(f.install, ToolFile::ThreatAvoidList, typeNames, problems, "");
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = ops.read(bytes, typeNames));
    state.counters["records"] = static_cast<double>(n);
}

// A floor below any reader: the bytes already in memory, copied and cut into
// lines (TextLines), no field read.
void LinesOnly(benchmark::State& state, std::string file, std::string size) {
    const std::string bytes = ReadFileBytes(DataFile(games[size].folders, file));
    for (auto _ : state) {
        const TextLines text(bytes);
        benchmark::DoNotOptimize(text.Count());
    }
}

// The floor of a load: the same files read whole, with plain stdio.
void PlainRead(benchmark::State& state, std::string file, std::string size) {
    Kept kept;
    const FileOps ops = OpsFor(file, kept);
    const Folders& f = games[size].folders;
    std::vector<fs::path> paths;
    for (const auto& name : ops.files) paths.push_back(ReadPath(f, name));
    std::string buffer;
    for (auto _ : state) {
        std::size_t total = 0;
        for (const fs::path& p : paths) {
            std::FILE* in = std::fopen(p.string().c_str(), "rb");
            if (!in) {
                state.SkipWithError("cannot open a file");
                return;
            }
            std::fseek(in, 0, SEEK_END);
            buffer.resize(static_cast<std::size_t>(std::ftell(in)));
            std::fseek(in, 0, SEEK_SET);
            total += std::fread(buffer.data(), 1, buffer.size(), in);
            std::fclose(in);
        }
        benchmark::DoNotOptimize(total);
    }
}

// The floor of a save: the same bytes copied to another file.
void Copy(benchmark::State& state, std::string file, std::string size) {
    const Folders& f = games[size].folders;
    // The target lies in the same folder as the source, so the copy goes to the same place that a
    // save writes to.
    const fs::path from = DataFile(f, file), to = from.parent_path() / ("COPY" + file);
    // Without overwrite_existing the second iteration would throw, because the target is there
    // from the first.
    for (auto _ : state) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The same, flushed to the disk as a save flushes its work file.
void CopyAndSync(benchmark::State& state, std::string file, std::string size) {
    const Folders& f = games[size].folders;
    const fs::path from = DataFile(f, file), to = from.parent_path() / ("COPY" + file);
    for (auto _ : state) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        // The flush is inside the timed loop on purpose: it is the part that separates this floor
        // from the plain copy.
        platform::SyncFile(to);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Prepare();
    std::vector<bench::Ratio> ratios;
    for (const std::string& file : kFiles) {
        for (const char* size : kSizes) {
            const std::string s = size;
            if (!Measured(file, s)) continue;
            using Fn = void (*)(benchmark::State&, std::string, std::string);
            const std::pair<std::string, Fn> kinds[] = {{"Load/", Load},   {"ReadInMemory/", ReadInMemory},
                                                        {"PlainRead/", PlainRead}, {"Save/", Save},
                                                        {"Copy/", Copy},   {"CopyAndSync/", CopyAndSync}};
            for (const auto& [kind, fn] : kinds)
                benchmark::RegisterBenchmark((kind + file + "/" + s).c_str(), fn, file, s)->Unit(benchmark::kMicrosecond);
            if (s == "100x")
                benchmark::RegisterBenchmark(("LinesOnly/" + file + "/" + s).c_str(), LinesOnly, file, s)
                    ->Unit(benchmark::kMicrosecond);
        }
        // Ten times the records: 1000x vs 100x, or for default.ide 100x vs 10x.
        const bool ide = file == "default.ide";
        const std::string big = ide ? "100x" : "1000x", small = ide ? "10x" : "100x";
        for (const char* what : {"Load/", "ReadInMemory/", "Save/"}) {
            const std::string w = what, kind = w.substr(0, w.size() - 1);
            ratios.push_back({file + ": " + kind + ", " + big + " vs " + small + " (linear 10, goal <= 11)",
                              w + file + "/" + big, w + file + "/" + small});
            ratios.push_back({file + ": " + kind + ", 100x vs stock (linear 100)", w + file + "/100x",
                              w + file + "/stock"});
        }
        for (const char* size : kSizes) {
            const std::string s = size;
            if (!Measured(file, s)) continue;
            ratios.push_back({file + ": load vs plain read, " + s + (s == "100x" ? " (goal <= 5)" : ""),
                              "Load/" + file + "/" + s, "PlainRead/" + file + "/" + s});
        }
        ratios.push_back({file + ": read in memory vs plain read, 100x", "ReadInMemory/" + file + "/100x",
                          "PlainRead/" + file + "/100x"});
        ratios.push_back({file + ": lines only (copy, line ends) vs plain read, 100x", "LinesOnly/" + file + "/100x",
                          "PlainRead/" + file + "/100x"});
        ratios.push_back({file + ": save vs plain copy, 100x", "Save/" + file + "/100x", "Copy/" + file + "/100x"});
        ratios.push_back({file + ": save vs copy flushed to disk, 100x", "Save/" + file + "/100x",
                          "CopyAndSync/" + file + "/100x"});
    }
    const int rc = bench::RunWithRatios(argc, argv, ratios);
    std::error_code ec;
    for (const auto& [name, g] : games) fs::remove_all(g.root.parent_path(), ec);
    return rc;
}
