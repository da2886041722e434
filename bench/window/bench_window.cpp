// The window's start-up against a bare Qt window, each in a fresh process:
// - "window": frmMain over a sample game whose catalogue is extracted, from
//   main() to the start-up sequence done (lists filled, window shown, the
//   game's state read) and its first paint;
// - "no state": the same window and start-up with the game's state never read
//   (data loaded, lists filled, window shown, first paint), the benchmark's
//   own copy of the sequence less the state, so the state's share is seen;
// - "bare": a QMainWindow of the same size showing one empty page, from main()
//   to its first paint.
// The three kinds run in rounds whose order turns; each child reports its own
// time and its peak resident memory, and the parent also times the whole
// process (start to exit). Prints each kind's median and the ratios of the
// window to the bare window and to the window without the state (medians, minima).
//   bench_window [rounds]        (QT_QPA_PLATFORM=offscreen works; the peak
//                                  memory is read from /proc, Linux only)
//   bench_window --setup DIR     the sample game and installation only
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QStackedWidget>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/extraction.h"
#include "core/paths.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/textfile.h"
#include "samplegame.h"
#include "session/appstate.h"
#include "support/tempdir.h"
#include "ui/browsedir.h"
#include "ui/frmmain.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Peak resident memory of this process in KiB, or -1 where /proc does not tell.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Lets the window system deliver the show and the first paint.
void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The window's start-up; without `readState`, the product's sequence for this
// game (first run done, folder stored, nothing to report) less the state: the
// data loaded, the lists filled, the window shown as ShowWindow shows it.
int RunWindow(const Clock::time_point start, int argc, char** argv, const std::string& game,
              const std::string& install, bool readState) {
    QApplication app(argc, argv);
    const Clock::time_point appMade = Clock::now();
    kerb::AppState state;
    state.install = kerb::Installation(fs::path(install));
    kerb::MemorySettingsStore store;
    store.Write(kerb::kAppName, kerb::kSection, kerb::kKeyGTA3Path, game);
    kerb::RecordingPrompter prompter;
    prompter.defaultAnswer = false;
    // No file is ever chosen: a start-up that asks for one fails the check below.
    const auto noFile = [](const std::string&, const std::string&, QWidget*, const kerb::ui::BrowsePlaces&) {
        return std::string();
    };
    kerb::ui::frmMain window(state, store, prompter, noFile);
    const Clock::time_point windowMade = Clock::now();
    if (readState) {
        if (!window.Load()) {
            std::fprintf(stderr, "bench_window: the window's start-up ended\n");
            return 1;
        }
    } else {
        kerb::LoadAllData(state, store);
        if (state.install.ExtractionNeeded() || !state.gameFolder || !state.problems.empty()) {
            std::fprintf(stderr, "bench_window: this game's start-up would do more than load and show\n");
            return 1;
        }
        window.FillLists();
        window.adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window.move(frame.topLeft());
        }
        window.show();
    }
    const Clock::time_point loaded = Clock::now();
    Settle();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    auto since = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    // A start-up that asked or said anything did other work than the one measured.
    if (!prompter.prompts.empty() || state.colModels.Empty() || state.game.models.empty() != !readState) {
        std::fprintf(stderr, "bench_window: the start-up was not the plain one (%zu prompts, %zu models)\n",
                     prompter.prompts.size(), state.colModels.Count());
        for (const auto& p : prompter.prompts) std::fprintf(stderr, "  %s: %s\n", p.title.c_str(), p.text.c_str());
        return 1;
    }
    std::printf("ms %.3f rss %ld size %d %d phases %.3f %.3f %.3f %.3f\n", ms, PeakResidentKiB(), window.width(),
                window.height(), since(start, appMade), since(appMade, windowMade), since(windowMade, loaded),
                ms - since(start, loaded));
    return 0;
}

int RunBare(const Clock::time_point start, int argc, char** argv, int width, int height) {
    QApplication app(argc, argv);
    const Clock::time_point appMade = Clock::now();
    QMainWindow window;
    auto* pages = new QStackedWidget(&window);
    pages->addWidget(new QLabel("page", pages));
    window.setCentralWidget(pages);
    window.resize(width, height);
    const Clock::time_point windowMade = Clock::now();
    window.show();
    Settle();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    auto since = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::printf("ms %.3f rss %ld size %d %d phases %.3f %.3f %.3f %.3f\n", ms, PeakResidentKiB(), window.width(),
                window.height(), since(start, appMade), since(appMade, windowMade), 0.0, ms - since(start, windowMade));
    return 0;
}

struct Sample {
    double ms = 0, wallMs = 0;
    double phases[4] = {};  // the application, the window built, its start-up sequence, the first paint
    long rssKiB = 0;
    int width = 0, height = 0;
};

// One child of this program; exits the benchmark when it fails.
Sample RunChild(const QString& self, const QStringList& args) {
    QProcess p;
    QElapsedTimer wall;
    wall.start();
    p.start(self, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_window: a child failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    Sample s;
    s.wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    std::istringstream out(p.readAllStandardOutput().toStdString());
    std::string word;
    while (out >> word) {
        if (word == "ms") out >> s.ms;
        if (word == "rss") out >> s.rssKiB;
        if (word == "size") out >> s.width >> s.height;
        if (word == "phases") out >> s.phases[0] >> s.phases[1] >> s.phases[2] >> s.phases[3];
    }
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point start = Clock::now();
    if (argc >= 5 && std::string(argv[1]) == "--child-window")
        return RunWindow(start, argc, argv, argv[2], argv[3], true);
    if (argc >= 5 && std::string(argv[1]) == "--child-window-nostate")
        return RunWindow(start, argc, argv, argv[2], argv[3], false);
    if (argc >= 5 && std::string(argv[1]) == "--child-bare")
        return RunBare(start, argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));

    // "--setup DIR": only the game and the installation, kept, for a profiler
    // to run one child over (bench_window --child-window DIR/game/ DIR/install -,
    // or --child-window-nostate).
    const bool setupOnly = argc >= 3 && std::string(argv[1]) == "--setup";
    const int rounds = argc > 1 && !setupOnly ? std::max(1, std::atoi(argv[1])) : 9;
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();

    // A sample game and an installation whose first run is done.
    const fs::path root = setupOnly ? fs::path(argv[2]) : kerb::testing::UniqueTempPath("kerb-bench-window");
    fs::create_directories(root);
    const fs::path game = root / "game", install = root / "install";
    kerb::sample::WriteSampleGame(game);
    kerb::sample::CopyInstallation(fs::path(KERB_SOURCE_DIR) / "data", install);
    const std::string gameText = kerb::WithTrailingSep(kerb::PathText(game));
    {
        const auto folder = kerb::GameFolder::Open(gameText);
        if (!folder) {
            std::fprintf(stderr, "bench_window: the sample game has no gta3.exe\n");
            return 1;
        }
        kerb::RunExtraction(kerb::Installation(install), *folder, [](const std::string&) {});
    }
    // As every start after the first finds it: extracted a while ago (the
    // catalogue's digests are kept only for files whose time lies in the past).
    const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : fs::recursive_directory_iterator(install))
        if (e.is_regular_file()) fs::last_write_time(e.path(), earlier);
    if (setupOnly) return 0;
    const QStringList windowArgs = {"--child-window", QString::fromStdString(gameText),
                                    QString::fromStdString(kerb::PathText(install)), "-"};
    // The first window's start-up makes the text files' backups; it also gives the size.
    const Sample first = RunChild(self, windowArgs);
    const QStringList bareArgs = {"--child-bare", QString::number(first.width), QString::number(first.height), "-"};

    QStringList noStateArgs = windowArgs;
    noStateArgs[0] = QStringLiteral("--child-window-nostate");

    // Every order of the three kinds in turn, so none always goes first.
    std::vector<Sample> window, noState, bare;
    std::vector<Sample>* kinds[] = {&window, &noState, &bare};
    const QStringList* kindArgs[] = {&windowArgs, &noStateArgs, &bareArgs};
    int order[] = {0, 1, 2};
    for (int r = 0; r < rounds; ++r) {
        for (int k : order) kinds[k]->push_back(RunChild(self, *kindArgs[k]));
        std::next_permutation(std::begin(order), std::end(order));
    }
    std::error_code ec;
    fs::remove_all(root, ec);

    auto column = [](const std::vector<Sample>& v, auto field) {
        std::vector<double> out;
        for (const Sample& s : v) out.push_back(static_cast<double>(s.*field));
        return out;
    };
    std::printf("window %dx%d, %d rounds (QT_QPA_PLATFORM=%s)\n", first.width, first.height, rounds,
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default" : qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("%-40s %9s %9s %9s | %-15s | %-15s\n", "", "window", "no state", "bare", "window / bare",
                "window / no st.");
    std::printf("%-40s %9s %9s %9s | %7s %7s | %7s %7s\n", "", "median", "median", "median", "median", "min",
                "median", "min");
    struct Row {
        const char* what;
        std::vector<double> w, n, b;
    };
    const Row rows[] = {
        {"main() to the first paint, ms", column(window, &Sample::ms), column(noState, &Sample::ms),
         column(bare, &Sample::ms)},
        {"whole process (start to exit), ms", column(window, &Sample::wallMs), column(noState, &Sample::wallMs),
         column(bare, &Sample::wallMs)},
        {"peak resident memory, MiB", column(window, &Sample::rssKiB), column(noState, &Sample::rssKiB),
         column(bare, &Sample::rssKiB)},
    };
    const char* phaseNames[] = {"  of which QApplication made, ms", "  of which the window built, ms",
                                "  of which its start-up sequence, ms", "  of which show and first paint, ms"};
    std::vector<Row> all(std::begin(rows), std::end(rows));
    for (int k = 0; k < 4; ++k) {
        Row r{phaseNames[k], {}, {}, {}};
        for (const Sample& x : window) r.w.push_back(x.phases[k]);
        for (const Sample& x : noState) r.n.push_back(x.phases[k]);
        for (const Sample& x : bare) r.b.push_back(x.phases[k]);
        all.insert(all.begin() + 1 + k, r);
    }
    for (Row row : all) {
        if (row.what[0] == 'p')
            for (auto* v : {&row.w, &row.n, &row.b})
                for (double& x : *v) x /= 1024;
        std::printf("%-40s %9.2f %9.2f %9.2f |", row.what, Median(row.w), Median(row.n), Median(row.b));
        // Ratios only of what both sides do.
        auto ratios = [&row](const std::vector<double>& other) {
            if (Median(other) > 0 && Median(row.w) > 0)
                std::printf(" %7.2f %7.2f |", Median(row.w) / Median(other), Min(row.w) / Min(other));
            else
                std::printf(" %7s %7s |", "", "");
        };
        ratios(row.b);
        ratios(row.n);
        std::printf("\n");
    }
    return 0;
}
