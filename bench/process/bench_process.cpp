// kerbwright-cli's commands as a user times them: each a whole process, from
// start to exit, interleaved round by round with its limit program
// (bench_process_limit: the same reads, bytes written and flushes, nothing
// else), over the full-size sample game; warm cache (one untimed run of each
// first). Prints each side's median and minimum and their ratios.
//   bench_process [ROUNDS [DIR]]   (needs ../shared/data/gta3-img-layout.tsv;
//                                   DIR is kept when given)
// Linux only (posix_spawn; the limit program's calls are Linux ones).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path bin;  // the folder of this program, kerbwright-cli and the limit program

// Runs argv as a process with its output thrown away; the time from spawn to exit, ms.
double Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "bench_process: cannot start %s\n", args[0]);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string& a : argv) line += a + " ";
        std::fprintf(stderr, "bench_process: failed (%d): %s\n", WEXITSTATUS(status), line.c_str());
        std::exit(1);
    }
    return ms;
}

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench_process: failed: %s\n", command.c_str());
        std::exit(1);
    }
}

struct Case {
    std::string what;
    std::function<std::vector<std::string>(int round)> product, limit;
    std::function<void()> reset = nullptr;  // before each run of either side (untimed)
    std::vector<double> productMs = {}, limitMs = {};
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void PrintRow(const std::string& what, const std::vector<double>& product, const std::vector<double>& limit) {
    std::printf("%-44s %8.2f %8.2f | %8.2f %8.2f | %6.2fx %6.2fx\n", what.c_str(), Median(product), Min(product),
                Median(limit), Min(limit), Median(product) / Median(limit), Min(product) / Min(limit));
    std::fflush(stdout);
}

// Warm once, then rounds whose order turns: the product first in even rounds.
void Measure(Case& c, int rounds) {
    auto once = [&c](bool product, int round, std::vector<double>* into) {
        if (c.reset) c.reset();
        const double ms = Run(product ? c.product(round) : c.limit(round));
        if (into) into->push_back(ms);
    };
    once(true, 0, nullptr);
    once(false, 0, nullptr);
    for (int r = 0; r < rounds; ++r) {
        const bool productFirst = r % 2 == 0;
        once(productFirst, r, productFirst ? &c.productMs : &c.limitMs);
        once(!productFirst, r, productFirst ? &c.limitMs : &c.productMs);
    }
    PrintRow(c.what, c.productMs, c.limitMs);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const bool keep = argc > 2;
    const fs::path root = keep ? fs::absolute(argv[2]) : fs::temp_directory_path() / ("kerb-bench-process-" + std::to_string(getpid()));
    bin = fs::canonical("/proc/self/exe").parent_path();
    const std::string cli = (bin / "kerbwright-cli").string(), limit = (bin / "bench_process_limit").string();
    const std::string r = root.string();
    // The product's settings stay in the benchmark's folder.
    setenv("HOME", (r + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (r + "/home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (r + "/home/.local/share").c_str(), 1);
    fs::create_directories(root / "home");

    // The product's game and installation in real/, the limit program's copy in limit/.
    Run({(bin / "bench_process_setup").string(), r + "/real"});
    Run({(bin / "bench_process_setup").string(), "--ped", r + "/ped.dff", r + "/ped.txd"});
    Shell("rm -rf '" + r + "/limit' '" + r + "/pristine' && cp -a '" + r + "/real' '" + r + "/limit' && cp -a '" + r +
          "/real/install' '" + r + "/pristine'");
    const std::string game = r + "/real/game", install = r + "/real/install";
    const std::string lgame = r + "/limit/game", linstall = r + "/limit/install";
    const std::vector<std::string> at = {cli, "--game", game, "--install", install};
    auto with = [&at](std::vector<std::string> tail) {
        std::vector<std::string> v = at;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };

    std::printf("%d rounds, whole processes, ms\n", rounds);
    std::printf("%-44s %8s %8s | %8s %8s | %15s\n", "", "product", "", "limit", "", "product / limit");
    std::printf("%-44s %8s %8s | %8s %8s | %7s %7s\n", "", "median", "min", "median", "min", "median", "min");

    // What every command pays before any work: the process itself.
    Case start{"start only: --version / a bare process",
               [&](int) { return std::vector<std::string>{cli, "--version"}; },
               [&](int) { return std::vector<std::string>{limit, "none"}; }};
    Measure(start, rounds);
    Case qt{"start only: a program linking Qt Core / bare",
            [&](int) { return std::vector<std::string>{(bin / "bench_process_qtcore").string()}; },
            [&](int) { return std::vector<std::string>{limit, "none"}; }};
    Measure(qt, rounds);

    Case extract{"first-run extraction (extract)",
                 [&](int) { return with({"extract"}); },
                 [&](int) { return std::vector<std::string>{limit, "extract", lgame, linstall}; },
                 [&] {
                     Shell("rm -rf '" + install + "' '" + linstall + "' && cp -a '" + r + "/pristine' '" + install +
                           "' && cp -a '" + r + "/pristine' '" + linstall + "' && rm -f '" + game + "'/data/*.old '" +
                           lgame + "'/data/*.old");
                 }};
    Measure(extract, rounds);
    extract.reset();
    Run(with({"extract"}));
    // As every run after the first finds it: extracted a while ago; the
    // preview's entry a real-shaped ped.
    Shell("cp '" + r + "/ped.dff' '" + install + "/data/models/cop/cop.DFF' && cp '" + r + "/ped.txd' '" + install +
          "/data/models/cop/COP.TXD' && find '" + r + "/real' '" + r + "/limit' -type f -exec touch -d '1 hour ago' {} +");

    Case status{"status, warm",
                [&](int) { return with({"status"}); },
                [&](int) { return std::vector<std::string>{limit, "status", lgame, linstall}; }};
    Measure(status, rounds);

    // switch and restore in turn, so every run finds the same state.
    bool switched = false;
    Case swap{"switch cop army / restore cop",
              [&](int) {
                  switched = !switched;
                  return switched ? with({"switch", "cop", "army"}) : with({"restore", "cop"});
              },
              [&](int) {
                  static bool limitSwitched = false;
                  limitSwitched = !limitSwitched;
                  return std::vector<std::string>{limit, "swap", lgame, "cop", limitSwitched ? "army" : "-", linstall};
              }};
    Measure(swap, rounds * 2);
    // Each side's warm-up was a switch: the measured runs are a restore, a switch, and so on.
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<double> p, l;
        for (std::size_t i = kind; i < swap.productMs.size(); i += 2) p.push_back(swap.productMs[i]);
        for (std::size_t i = kind; i < swap.limitMs.size(); i += 2) l.push_back(swap.limitMs[i]);
        PrintRow(kind == 0 ? "  of which restore cop" : "  of which switch cop army", p, l);
    }

    Run(with({"preview", "cop", r + "/cop.png"}));
    const std::string pngBytes = std::to_string(fs::file_size(r + "/cop.png"));
    Case preview{"preview cop FILE.png (a 2,000-triangle ped)",
                 [&](int) { return with({"preview", "cop", r + "/cop.png"}); },
                 [&](int) {
                     return std::vector<std::string>{limit, "preview", install + "/data/models/cop/cop.DFF",
                                                     install + "/data/models/cop/COP.TXD", r + "/limit.png", pngBytes};
                 }};
    Measure(preview, rounds);

    Case stats{"stats STAT_COP nFear=V (stock size)",
               [&](int) {
                   static int value = 20;
                   value = value == 20 ? 21 : 20;  // every run a change
                   return with({"stats", "STAT_COP", "nFear=" + std::to_string(value)});
               },
               [&](int) { return std::vector<std::string>{limit, "stats", lgame + "/data/pedstats.dat"}; }};
    Measure(stats, rounds);

    if (!keep) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return 0;
}
